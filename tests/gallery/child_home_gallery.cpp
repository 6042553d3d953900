/*
 * Builds two gallery pages from fixed data: a child's dashboard in three states and a child's
 * activity history in three states. Activities with set statuses and ages reach the widgets
 * through feeds that deliver one value at once, and the clocks return one constant time, so
 * repeated runs show the same picture. Building a dashboard swaps callbacks in the shared Openers
 * for the length of the constructor and then puts the old ones back.
 */
#include "app/routing/openers.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_child_style_activities.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_child_style_dashboard.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_new_top_bar_balance.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "tests/gallery/gallery_registry.h"

#include <QLabel>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Set in UTC, so the instant doesn't depend on the machine's time zone. The ages of the activities
// count back from it.
const QDateTime kChildHomeGalleryNow(QDate(2026, 12, 18), QTime(17, 5), QTimeZone::utc());

template <typename T>
LiveSource<T> childHomeGalleryFeed(T value) {
    // The listener runs inside the subscribe call, before the caller has its Subscription, and
    // gets no second value. The lambda keeps its own copy, so the feed may outlive the data it was
    // made from.
    return [value](std::function<void(const std::optional<T>&)> listener) {
        listener(value);
        return platform::Subscription();
    };
}

// Tokens come before gems here, but ActivityReward takes gems second and tokens fourth: 5 and 1
// become ActivityReward(0, 1, 0, 5). minutesAgo moves the last change alone; the creation time
// stays at 15:05, two hours before the gallery clock.
Activity childHomeGalleryActivity(const QString& name, ActivityStatusEnum status, double tokens, double gems,
                                  qint64 minutesAgo = 120) {
    Activity activity;
    // The id comes from the name, so activities in one list need different names to have different
    // ids.
    activity.id = u"g-"_s + name;
    activity.instance.name = name;
    activity.status = status;
    activity.reward = ActivityReward(0, gems, 0, tokens);
    activity.belongSmartIds = {Avatar::getSmartId(u"mia"_s)};
    activity.createdAt = platform::Timestamp::fromDateTime(kChildHomeGalleryNow.addSecs(-120 * 60));
    activity.lastModifyAt = platform::Timestamp::fromDateTime(kChildHomeGalleryNow.addSecs(-minutesAgo * 60));
    return activity;
}

// A stand-in for the child's card, which has a gallery page of its own.
QWidget* childHomeGalleryCard(QWidget* parent) {
    auto* card = new QWidget(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(u"Today 1 h 20 min · Mode: Homework"_s, card);
    title->setFont(KitFonts::bold(16));
    column->addWidget(title);
    column->addWidget(new QLabel(u"Time left today: 40 min"_s, card));
    card->setMinimumHeight(80);
    return card;
}

// Counts the agenda from the same activities the dashboard lists, so numbers and cards agree. The
// list with seven statuses gives one for approval, one rejected and two completed, since approved
// and done share a counter. The id mia ties the family, the agenda, the activities and the
// dashboard together, so it has to change in each of them at once.
QWidget* childHomeGalleryDashboard(std::vector<Activity> activities, bool withGoals, bool goalsTab) {
    std::vector<Avatar> family{Avatar().copyWith({.id = u"mia"_s, .name = u"Mia"_s})};
    ActivitiesAgenda agenda{Avatar::getSmartId(u"mia"_s)};
    for (const Activity& a : activities) {
        if (a.status == ActivityStatusEnum::approval_required) ++agenda.forApproval;
        if (a.status == ActivityStatusEnum::rejected) ++agenda.rejected;
        if (a.isToDo()) ++agenda.outstanding;
        if (a.status == ActivityStatusEnum::approved || a.status == ActivityStatusEnum::done) ++agenda.completed;
    }
    std::vector<Goal> goals;
    if (withGoals) goals.emplace_back();
    MobileChildStyleDashboard::Dependencies d;
    d.avatars = childHomeGalleryFeed(family);
    d.account = childHomeGalleryFeed(Account());
    d.agendas = childHomeGalleryFeed(std::vector<ActivitiesAgenda>{agenda});
    // Moves the list away, so the counting loop has to stay above this line.
    d.todayActivities = childHomeGalleryFeed(std::move(activities));
    d.goals = childHomeGalleryFeed(goals);
    d.sessionStopped = childHomeGalleryFeed(false);
    // Long after the activities were made: no card shines in a still picture.
    d.now = [] { return platform::Timestamp::fromDateTime(kChildHomeGalleryNow); };
    d.familyNow = [] { return kChildHomeGalleryNow; };
    // Finishes at once with true. It captures nothing, which matters for a coroutine: captures
    // live in the lambda object, not in the coroutine frame.
    d.toggleSession = [](bool, std::optional<QString>) -> QCoro::Task<bool> { co_return true; };
    d.signOutAvatar = [] {};
    d.hideWindow = [] {};
    d.shutdownDevice = [] {};
    d.restartDevice = [] {};
    d.openHistory = [](QWidget*, const QString&) {};
    d.openExchange = [](QWidget*, const QString&) {};
    // The given id goes into the balance entry, the avatar and the strip itself, so the three
    // match whichever id the dashboard asks for.
    d.makeBalanceStrip = [](const QString& id, QWidget* parent) -> QWidget* {
        return new MobileNewTopBarBalance(
            {.balances = childHomeGalleryFeed(
                 std::vector<std::pair<QString, ActivityReward>>{{id, ActivityReward(0, 12, 9.5, 1250)}}),
             .account = childHomeGalleryFeed(Account()),
             .avatars = childHomeGalleryFeed(std::vector<Avatar>{Avatar().copyWith({.id = id, .name = u"Mia"_s})})},
            id, TopBarStyle::DESKTOP_CHILD, parent);
    };
    d.makeChildCard = [](const QString&, QWidget* parent) { return childHomeGalleryCard(parent); };
    d.makeGoalsPage = [](QWidget* parent) -> QWidget* {
        auto* page = new QLabel(u"The child's goals page"_s, parent);
        page->setAlignment(Qt::AlignCenter);
        page->setFont(KitFonts::bold(20));
        return page;
    };
    // The openers the program registers, for the controls that show only with them.
    Openers& openers = Openers::current();
    // A copy, not a reference: the assignments below overwrite the shared object, and this brings
    // back what was there, empty callbacks included.
    const Openers saved = openers;
    openers.chooseActivity = [](QWidget*, const QString&) -> QCoro::Task<std::optional<Openers::ChosenActivity>> {
        co_return std::nullopt;
    };
    openers.deviceDetail = [](QWidget*, const QString&) {};
    openers.switchUser = [](QWidget*) {};
    auto* dashboard = new MobileChildStyleDashboard(std::move(d), u"mia"_s);
    // Restored right after the constructor, so the temporary callbacks don't leak into pages built
    // later. The tab switch below already runs with the old ones.
    openers = saved;
    if (goalsTab) dashboard->selectTab(MobileChildStyleDashboard::Tab::goals);
    dashboard->setFixedSize(1260, 840);
    return dashboard;
}

QWidget* buildChildHomeGalleryPage() {
    using S = ActivityStatusEnum;
    std::vector<Activity> everyGroup{childHomeGalleryActivity(u"Tidy your room"_s, S::rejected, 5, 1),
                                     childHomeGalleryActivity(u"Practise piano"_s, S::nearly_done, 3, 0),
                                     childHomeGalleryActivity(u"Read a chapter"_s, S::in_progress, 2, 1),
                                     childHomeGalleryActivity(u"Walk the dog"_s, S::due, 4, 0),
                                     childHomeGalleryActivity(u"Wash the dishes"_s, S::approval_required, 3, 1),
                                     childHomeGalleryActivity(u"Make the bed"_s, S::approved, 1, 0),
                                     childHomeGalleryActivity(u"Water plants"_s, S::done, 1, 0)};
    return gallery::page({gallery::section(u"Child dashboard"_s,
                                           {{u"every group"_s, childHomeGalleryDashboard(everyGroup, true, false)}}),
                          gallery::section(u""_s, {{u"empty"_s, childHomeGalleryDashboard({}, false, false)}}),
                          gallery::section(u""_s, {{u"goals tab"_s, childHomeGalleryDashboard({}, true, true)}})});
}

QWidget* buildChildActivitiesGalleryPage() {
    using S = ActivityStatusEnum;
    // The ages spread the list over three dates: 30 and 300 minutes ago are 16:35 and 12:05 today,
    // 26 hours ago is 15:05 the day before, and five days ago is 17:05 on 13 December.
    std::vector<Activity> approved{childHomeGalleryActivity(u"Wash the dishes"_s, S::approved, 3, 1, 30),
                                   childHomeGalleryActivity(u"Walk the dog"_s, S::approved, 4, 0, 300),
                                   childHomeGalleryActivity(u"Make the bed"_s, S::approved, 0, 0, 26 * 60),
                                   childHomeGalleryActivity(u"Read a chapter"_s, S::approved, 2.5, 1, 5 * 24 * 60)};
    // Index 0 is the dishes, the newest entry. Reordering the list would move the multiplier and
    // the bonus to another activity.
    approved[0].instance.multiply = 2;
    approved[0].bonuses = ActivityBonuses(0, 1);
    // The optional chooses between three states: a filled list, an empty list that is still
    // delivered, and nullopt, where the listener is never called and the page goes on waiting.
    const auto dependencies = [](std::optional<std::vector<Activity>> shown) {
        MobileChildStyleActivities::Dependencies d;
        d.avatars = childHomeGalleryFeed(std::vector<Avatar>{Avatar().copyWith({.id = u"mia"_s, .name = u"Mia"_s})});
        d.now = [] { return platform::Timestamp::fromDateTime(kChildHomeGalleryNow); };
        d.dateTimeNow = [] { return kChildHomeGalleryNow; };
        // Ignores the child and the date range, so the same list answers for whatever period is
        // asked. It is captured by value because this callback outlives the call that made it.
        d.completedActivities = [shown](const QString&, const CustomDateRange&,
                                        MobileChildStyleActivities::OnActivities on) {
            if (shown) on(*shown);
            return std::optional<platform::Subscription>(platform::Subscription());
        };
        return d;
    };
    auto* full = new MobileChildStyleActivities(dependencies(approved), u"mia"_s);
    auto* empty = new MobileChildStyleActivities(dependencies(std::vector<Activity>{}), u"mia"_s);
    auto* loading = new MobileChildStyleActivities(dependencies(std::nullopt), u"mia"_s);
    for (QWidget* page : {static_cast<QWidget*>(full), static_cast<QWidget*>(empty), static_cast<QWidget*>(loading)})
        page->setFixedSize(600, 560);
    return gallery::page({gallery::section(u"Child's activity history"_s,
                                           {{u"days"_s, full}, {u"empty"_s, empty}, {u"loading"_s, loading}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(child_home, buildChildHomeGalleryPage)
KESTROVA_GALLERY_PAGE(child_activities, buildChildActivitiesGalleryPage)
