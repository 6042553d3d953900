#pragma once

#include "app/enum/toast_type.h"
#include "app/model/account.h"
#include "app/model/user.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QHBoxLayout;

// The staff's strip across the top of the web screens: which family they look at (its
// id, age, country, time zone and state, and a way to lift its suspension) in the family
// form, or the dashboard's title, and who is signed in with a sign-out. Only a view: the
// suspension is the service's to set and lift, and the store refuses anyone else.
class SuperAdminTopBar : public QWidget {
    Q_OBJECT
public:
    enum class Form { family, dashboard };

    struct Dependencies {
        LiveSource<User> loggedUser;
        LiveSource<Account> account;
        // Days from today to the day of a moment (positive later), in the family zone.
        std::function<qint64(const QDateTime& moment)> daysAgo;
        // The present time in the named zone as a clock time; none when it cannot be told.
        std::function<std::optional<QString>(const QString& zoneName)> localTimeIn;
        // Clears the family's suspension and waits for the write: true when written.
        std::function<QCoro::Task<bool>(QString accountId)> restoreAccess;
        std::function<void()> openFamilyList;
        std::function<void()> signOut;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    static constexpr int kHeight = 32;

    SuperAdminTopBar(Dependencies dependencies, Form form, QWidget* parent = nullptr);
    ~SuperAdminTopBar() override;

    Form form() const { return form_; }
    // The last part of a zone name with blanks for "_" ("America/New_York" → "New York").
    static QString zoneCity(const QString& zoneName);
    // The tool tip of the family's name.
    QString accountTooltip(const Account& account) const;

    // The restore flow: asks, then lifts the suspension and tells how it went.
    void showConfirmRestoreDialog(const Account& account);

private:
    void rebuild();
    void addFamilyItem();
    void addAccountSection();
    void addUserSection();
    void addDivider();

    Dependencies dependencies_;
    Form form_;
    std::optional<User> user_;
    std::optional<Account> account_;
    QHBoxLayout* row_ = nullptr;
    QWidget* content_ = nullptr;
    SubscriptionBag subscriptions_;
};
