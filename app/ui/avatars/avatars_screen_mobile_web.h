#pragma once

#include "app/model/account.h"
#include "app/model/activity_reward.h"
#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

// The parent's page of the family's members: one table row per avatar with its role,
// its balance and the modes it can use. A row opens the member's settings; "add_user"
// starts the add-user wizard. Balances, modes and the currency are read from their live
// values whenever a row is drawn, so they change without rebuilding the table.
class AvatarsScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<std::pair<QString, ActivityReward>>> balances;  // avatar id → balance
        LiveSource<std::vector<Profile>> modes;
        LiveSource<Account> account;
        AdvancedTableWidget::Dependencies table;
        // The member's settings, on their first tab.
        std::function<void(QWidget* from, const QString& avatarId)> openMember;
        // The add-user wizard; the button is left out when empty.
        std::function<void(QWidget* from)> addUser;
    };

    explicit AvatarsScreenMobileWeb(Dependencies dependencies, QWidget* parent = nullptr);
    ~AvatarsScreenMobileWeb() override;

    AdvancedTableWidget* table() const { return table_; }

    // The cells' texts, as drawn: the three amounts (empty while none is known) and the
    // modes the member can use, "—" when none.
    QString balanceText(const QString& avatarId) const;
    std::array<QString, 3> balanceAmounts(const QString& avatarId) const;
    std::vector<Profile> modesOf(const QString& avatarId) const;
    QString modesText(const QString& avatarId) const;

private:
    AdvancedTableWidget::Settings tableSettings();
    void redraw();

    Dependencies dependencies_;
    std::vector<std::pair<QString, ActivityReward>> balances_;
    std::vector<Profile> modes_;
    std::optional<Account> account_;
    QVBoxLayout* cardLayout_ = nullptr;
    QPointer<AdvancedTableWidget> table_;
    SubscriptionBag subscriptions_;
};
