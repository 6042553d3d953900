#pragma once

#include "app/enum/activity_status_enum.h"
#include "app/enum/toast_type.h"
#include "app/model/account.h"
#include "app/model/activities_agenda.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/goal.h"
#include "app/ui/mobile_main/dashboard_screen/session_toggle_buttons.h"
#include "app/utils/pin_set.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class HighlightGridView;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class WaitingScreen;

// The child's home on this computer while its time is tracked: a blue header (home and
// goals tabs when the family has goals, the session's start or stop, hide, this
// computer's settings behind a parent's PIN, log out, the power menu), the child's
// picture, name and balances, the card asking for more tokens, today's activities in
// three groups with their counts as filters, and the goals tab. It starts the session
// once as it opens and never stops it itself. Everything it writes goes through the
// callbacks it is given; the screens it opens come through the opener registry.
class MobileChildStyleDashboard : public QWidget {
    Q_OBJECT
public:
    using Undo = std::function<QCoro::Task<std::optional<QString>>(Activity activity, std::optional<Avatar> avatar)>;

    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<Account> account;
        LiveSource<std::vector<ActivitiesAgenda>> agendas;  // today's counts per member
        LiveSource<std::vector<Activity>> todayActivities;  // the family's, today
        LiveSource<std::vector<Goal>> goals;                // the tabs show while there is one
        LiveSource<bool> sessionStopped;                    // the tracking engine's flag
        std::function<platform::Timestamp()> now;           // the corrected present
        std::function<QDateTime()> familyNow;               // the same in the family's zone
        std::function<bool()> isManager;                    // the signed-in user manages the family
        // Starts this computer's session (its own tries, nobody waits); none where nothing is tracked.
        std::function<void()> startSession;
        SessionToggleButtons::Toggle toggleSession;
        std::function<std::optional<QString>()> thisDeviceId;
        // The PINs of the family's parents, only to check a typed one against.
        std::function<PinSet()> adminPins;
        // Signs the child out of this computer, which stops the session.
        std::function<void()> signOutAvatar;
        // The host's window and power actions; none where there is no host to ask.
        std::function<void()> hideWindow;
        std::function<void()> shutdownDevice;
        std::function<void()> restartDevice;
        // Puts a completion waiting for approval back to do; none once stored, else why not.
        Undo undoActivity;
        std::function<void(const QString& text, ToastType type)> showToast;
        // The child's exchange of tokens, gems and money; none leaves the strip untappable.
        std::function<void(QWidget* from, const QString& avatarId)> openExchange;
        // The child's approved activities of the last days, in a sheet.
        std::function<void(QWidget* from, const QString& avatarId)> openHistory;
        std::function<QWidget*(const QString& avatarId, QWidget* parent)> makeBalanceStrip;
        // The child's card (what runs now, the time left), in its dashboard form.
        std::function<QWidget*(const QString& avatarId, QWidget* parent)> makeChildCard;
        // The child's goals, shown as the goals tab; none leaves the tabs out.
        std::function<QWidget*(QWidget* parent)> makeGoalsPage;
        // The notice of a newer version over the bottom-right corner; none leaves it out.
        std::function<QWidget*(QWidget* parent)> makeUpdateAvailable;
        // The waiting screen's way out.
        std::function<void()> signOut;
    };

    enum class Tab { home, goals };

    static constexpr int kGridColumns = 6;
    static constexpr int kGridSpacing = 24;
    static constexpr int kCellHeight = 301;
    static constexpr int kHeaderHeight = 72;
    static inline const QString kPage = QStringLiteral("activity_mobile_widget");

    MobileChildStyleDashboard(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~MobileChildStyleDashboard() override;

    const QString& avatarId() const { return avatarId_; }
    bool isWaiting() const;
    Tab tab() const { return tab_; }
    void selectTab(Tab tab);
    std::optional<ActivityStatusEnum> filter() const { return filter_; }
    void setFilter(std::optional<ActivityStatusEnum> filter);
    bool showsTabs() const { return hasGoals_ && bool(dependencies_.makeGoalsPage); }

    // Today's activities of the child in the grid's order (no `done`), and those the
    // filter leaves in the grid.
    const std::vector<Activity>& todayActivities() const { return today_; }
    std::vector<Activity> gridActivities() const;
    HighlightGridView* grid() const { return grid_; }
    bool showsEmptyView() const;

    // Today's activities of `avatarId` among the family's, in the order the grid shows
    // them: rejected, nearly done, in progress, due, waiting for approval, approved; ties
    // by consequence, time slot end and name.
    static std::vector<Activity> childActivities(const std::vector<Activity>& family, const QString& avatarId);
    // The groups the filter keeps, in that order.
    static std::vector<Activity> filtered(const std::vector<Activity>& sorted,
                                          std::optional<ActivityStatusEnum> filter);

    // The card actions (what a card's buttons do).
    QCoro::Task<void> completeActivity(Activity activity);
    QCoro::Task<void> undoActivity(Activity activity);
    void openActivity(const Activity& activity);
    void askForMoreActivities();
    void openDeviceSettings();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeUpdateNotice();
    void buildHeader(QVBoxLayout* page);
    QWidget* buildHome();
    QWidget* buildTopBar(QWidget* parent);
    QWidget* buildMoreTokensCard(QWidget* parent);
    QWidget* buildEmptyView(QWidget* parent);
    void refreshTabs();
    void refreshCounts();
    void refreshGrid();
    void refreshWaiting();
    void setAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void toast(const QString& text, ToastType type);

    Dependencies dependencies_;
    QString avatarId_;
    std::optional<Avatar> avatar_;
    std::optional<Account> account_;
    std::optional<ActivitiesAgenda> agenda_;
    std::vector<Activity> today_;
    std::vector<Activity> shown_;  // what the grid shows
    bool hasGoals_ = false;
    Tab tab_ = Tab::home;
    std::optional<ActivityStatusEnum> filter_;
    SessionToggleButtons session_{false};

    QStackedWidget* screens_ = nullptr;  // waiting or the page
    WaitingScreen* waiting_ = nullptr;
    QWidget* pageWidget_ = nullptr;
    QWidget* tabsBox_ = nullptr;
    QWidget* homeTab_ = nullptr;
    QWidget* goalsTab_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* home_ = nullptr;
    QPointer<QWidget> goalsPage_;
    QHBoxLayout* pictureHolder_ = nullptr;
    QWidget* picture_ = nullptr;
    QLabel* name_ = nullptr;
    QHBoxLayout* countsRow_ = nullptr;
    QStackedWidget* gridOrEmpty_ = nullptr;
    HighlightGridView* grid_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QPointer<QWidget> updateAvailable_;
    SubscriptionBag subscriptions_;
};
