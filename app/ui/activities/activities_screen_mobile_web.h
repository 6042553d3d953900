#pragma once

#include "app/enum/toast_type.h"
#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/ui/activities/activities_screen_arguments.h"
#include "app/widget/activity_table/today_activities_table.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class MaterialTabsNew;
class NumberedOutlinedButtonNew;

// The parent's activities page: today's agenda, then the completed, scheduled and (for
// a manager) catalogue tabs. Ctrl+Tab walks the tabs.
class ActivitiesScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<Account> account;
        LiveSource<std::vector<Avatar>> avatars;
        std::function<std::optional<Avatar>()> selectedAvatar;  // the adult at the console
        std::function<bool()> isManager;
        // The agenda's live list, its writes and its table kit (its avatars are `avatars`).
        TodayActivitiesTable::Dependencies agenda;
        // The agenda of one member when the page is filtered in the database.
        std::function<TodayActivitiesTable::Dependencies(const QString& avatarId)> memberAgenda;
        std::function<void(const QString& text, ToastType type)> showToast;
        // The waiting-for-approval count after the "current" tab's label.
        std::function<QWidget*(QWidget* parent)> makeWaitingBadge;
        // The other tabs' pages; none shows an empty page.
        std::function<QWidget*(const ActivitiesScreenArguments&, QWidget* parent)> makeCompletedTab;
        std::function<QWidget*(const ActivitiesScreenArguments&, QWidget* parent)> makeScheduledTab;
        std::function<QWidget*(const ActivitiesScreenArguments&, QWidget* parent)> makeCatalogueTab;
    };

    ActivitiesScreenMobileWeb(Dependencies dependencies, ActivitiesScreenArguments arguments,
                              QWidget* parent = nullptr);
    ~ActivitiesScreenMobileWeb() override;

    MaterialTabsNew* tabs() const { return tabs_; }
    // The agenda's table while the "current" tab is shown.
    TodayActivitiesTable* agenda() const;
    const ActivitiesScreenArguments& arguments() const { return arguments_; }

    // The quick filters over the agenda's assigned column.
    enum class QuickFilter { kids, all, my };
    void applyQuickFilter(QuickFilter filter);
    bool isQuickFilterSelected(QuickFilter filter) const;
    // Approves every shown activity waiting for approval, then says how many.
    void approveAll();

private:
    void build();
    QWidget* makeAgenda(QWidget* parent);
    QWidget* makeQuickFilters(QWidget* parent);
    void refreshQuickFilters();
    QStringList chosenNames() const;

    Dependencies dependencies_;
    ActivitiesScreenArguments arguments_;
    SubscriptionBag subscriptions_;
    std::optional<Account> account_;
    std::vector<Avatar> avatars_;
    std::optional<bool> builtAsManager_;
    QWidget* spinner_ = nullptr;
    MaterialTabsNew* tabs_ = nullptr;
    QPointer<TodayActivitiesTable> agenda_;
    std::vector<std::pair<QuickFilter, QPointer<NumberedOutlinedButtonNew>>> quickButtons_;
};
