/*
 * Lays out gallery pages of a parent's view of one child: its tabs, a running session, a web
 * variant, three rule states with the action menu open, and the summary with and without data. A
 * case struct describes a variant, and one builder turns it into openers, dependencies and a
 * widget of fixed size; the summary has a builder of its own. Feeds answer at once and the clock
 * stands at noon. Both builders process pending events before they return, so the application
 * object must exist by then.
 */
#include "app/model/calendar/calendar.h"
#include "app/routing/openers.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_details_tabs.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_parent_selected_user_dashboard.h"
#include "app/ui/mobile_main/dashboard_screen/page_placeholder.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

const QSize kChildPageGallerySize(1280, 720);

// Callers wrap their value in std::optional themselves, since T can't be deduced through the
// implicit conversion from a plain value. The listener is called once, inside the subscribe call,
// and would be handed nullopt as it is.
template <typename T>
LiveSource<T> childPageGalleryValue(std::optional<T> value) {
    return [value](std::function<void(const std::optional<T>&)> listener) {
        listener(value);
        return platform::Subscription();
    };
}

QDateTime childPageGalleryNow() { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); }

// A rule of the kind the block and pass dialogs make, in force all of today.
ModeRule childPageGalleryRule(bool block) {
    ModeRule rule;
    // The flag picks the id, name and type together, so a rule is either a block or a pass in
    // full.
    rule.id = block ? u"b1"_s : u"p1"_s;
    rule.name = block ? TemporaryRules::kBlockRuleName : TemporaryRules::kAccessPassRuleName;
    rule.ruleType = block ? ModeRuleType::RESTRICTED : ModeRuleType::ALLOWED;
    const auto stamp = [](const QDateTime& at) {
        return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
    };
    // The stamps are 11:00 and 14:00, one hour before and two hours after the noon clock, so now
    // falls between them. They move with the clock, which should stay far enough from midnight to
    // keep both on one day.
    rule.calendars = {Calendar::instanceDaily(stamp(childPageGalleryNow().addSecs(-3600)),
                                              stamp(childPageGalleryNow().addSecs(7200)))};
    return rule;
}

// A plain child widget doesn't paint a background of its own, so filling is switched on and the
// Window role, the one the fill uses, gets the surface colour. Returning the same widget lets the
// factories wrap a new one in place.
QWidget* childPageGalleryWhite(QWidget* page) {
    page->setAutoFillBackground(true);
    QPalette white = page->palette();
    white.setColor(QPalette::Window, KitColors::kSurface);
    page->setPalette(white);
    return page;
}

// The defaults describe the plainest case: first tab, session stopped, no rules, actions closed,
// desktop. Callers name the fields that differ, and C++ wants those in declaration order, so
// reordering the fields can break calls that name two.
struct ChildPageGalleryCase {
    int tab = 0;
    bool running = false;
    std::vector<ModeRule> rules;
    bool openActions = false;
    bool web = false;
};

AvatarDetailsTabs* childPageGalleryPage(const ChildPageGalleryCase& c) {
    Openers& openers = Openers::current();
    const auto none = [](QWidget*, const QString&) {};
    const auto forMember = [](QWidget*, const std::optional<QString>&) {};
    const auto overRule = [](QWidget*, const QString&, const ModeRule&) {};
    // Registered before the page is made, so its constructor already finds them. They stay in the
    // shared object after this function returns.
    openers.blockDialog = none;
    openers.accessPassDialog = none;
    openers.editBlockDialog = overRule;
    openers.editAccessPassDialog = overRule;
    openers.createActivity = forMember;
    openers.addManualSession = forMember;
    openers.exchange = forMember;

    AvatarDetailsTabs::Dependencies d;
    // The web flag changes two things together: the viewer becomes a super admin and, further
    // down, desktop turns false.
    d.facts.isSuperAdmin = childPageGalleryValue(std::optional(c.web));
    d.facts.isManager = childPageGalleryValue(std::optional(true));
    d.facts.accountId = childPageGalleryValue(std::optional(u"fam"_s));
    AvatarFields fields;
    // The page's constructor below is given the same id, so keep the two equal.
    fields.id = u"av-mia"_s;
    fields.name = u"Mia"_s;
    fields.userType = UserType::CHILD;
    d.avatars = childPageGalleryValue(std::optional(std::vector<Avatar>{Avatar(fields)}));
    d.modeRules = childPageGalleryValue(std::optional(c.rules));
    d.now = [] { return childPageGalleryNow(); };
    d.desktop = !c.web;
    d.sessionStopped = childPageGalleryValue(std::optional(!c.running));
    d.toggleSession = [](bool, std::optional<QString>) -> QCoro::Task<bool> { co_return true; };
    d.signOut = [] {};
    d.hideWindow = [] {};
    d.shutdownDevice = [] {};
    d.restartDevice = [] {};
    d.makeSummary = [](const QString& avatarId, std::function<void(int)>, QWidget* parent) -> QWidget* {
        return childPageGalleryWhite(new PagePlaceholder(u"summary"_s, platform::Value(avatarId), parent));
    };
    d.makeTabPage = [](int tab, const QString& avatarId, QWidget* parent) -> QWidget* {
        // The tab number indexes this list directly, so it must stay within 0 to 4, and a sixth
        // tab needs a sixth entry. Tab 3, for example, gives /avatar_profiles.
        static const QStringList routes = {u""_s, u"/activities"_s, u"/transactions"_s, u"/avatar_profiles"_s,
                                           u"/sessions"_s};
        return childPageGalleryWhite(new PagePlaceholder(
            routes[tab],
            platform::Value(platform::ValueList{platform::Value(avatarId), platform::Value(u"DATA_GRID"_s)}), parent));
    };
    d.makeHelpButton = [](HelpTargetScreen, QWidget* parent) -> QWidget* {
        auto* help = new QLabel(u"?"_s, parent);
        help->setAlignment(Qt::AlignCenter);
        help->setFixedSize(48, 48);
        return childPageGalleryWhite(help);
    };
    d.makeStaffBar = [](QWidget* parent) -> QWidget* {
        auto* bar = new QLabel(u"staff bar"_s, parent);
        bar->setFixedHeight(AvatarDetailsTabs::kStaffBarHeight);
        bar->setAlignment(Qt::AlignCenter);
        return bar;
    };
    auto* page = new AvatarDetailsTabs(std::move(d), u"av-mia"_s);
    page->setFixedSize(kChildPageGallerySize);
    // Delivers events posted while the page was built, before a tab is chosen. Events that one
    // pass causes get another chance in the next.
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    page->selectTab(c.tab);
    // The page may have no action button; the request to open it is then skipped. Progress goes to
    // 1 after toggle(), so the picture shows the end of the opening and not its first frame.
    if (c.openActions && page->floatingActions()) {
        page->floatingActions()->toggle();
        page->floatingActions()->setProgress(1);
    }
    return page;
}

QWidget* buildChildPageTabsGalleryPage() {
    std::vector<QWidget*> sections;
    static const QStringList names = {u"summary"_s, u"activities"_s, u"transactions"_s, u"modes"_s, u"sessions"_s};
    // The names above are indexed by tab without a check, so they need an entry for each tab up to
    // kTabCount.
    for (int tab = 0; tab < AvatarDetailsTabs::kTabCount; ++tab)
        sections.push_back(gallery::section(
            u"Per-child page"_s, {{names[tab] + u", session stopped"_s, childPageGalleryPage({.tab = tab})}}));
    sections.push_back(
        gallery::section(u"Per-child page"_s, {{u"session running"_s, childPageGalleryPage({.running = true})}}));
    sections.push_back(gallery::section(u"Per-child page"_s, {{u"web, staff"_s, childPageGalleryPage({.web = true})}}));
    return gallery::page(sections);
}

// The three cases differ in the rule alone. The actions are open in each, so the effect of a block
// or a pass on them can be compared.
QWidget* buildChildPageRulesGalleryPage() {
    return gallery::page(
        {gallery::section(u"Per-child page"_s, {{u"no rule"_s, childPageGalleryPage({.openActions = true})}}),
         gallery::section(
             u"Per-child page"_s,
             {{u"blocked"_s, childPageGalleryPage({.rules = {childPageGalleryRule(true)}, .openActions = true})}}),
         gallery::section(u"Per-child page"_s,
                          {{u"access pass"_s,
                            childPageGalleryPage({.rules = {childPageGalleryRule(false)}, .openActions = true})}})});
}

// Today's open activities of the gallery's member, one of each kind a parent acts on.
std::vector<Activity> childPageGalleryActivities() {
    const auto stamp = [](const QDateTime& at) {
        return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
    };
    // The three time stamps are set whatever the status: created 9:00, completed 11:30, rejected
    // 11:45. Slots count in seconds of the day and start at 8:00, which is 28800; without a
    // slotEnd the activity has no slot.
    const auto make = [&](const QString& name, ActivityStatusEnum status, std::optional<qint64> slotEnd,
                          QStringList tags, bool noRewards, double tokens, bool byChild) {
        ActivityFields fields;
        fields.id = u"act-"_s + name;
        fields.instance.name = name;
        fields.status = status;
        fields.tags = std::move(tags);
        // Written out by hand and equal to the agenda's avatarId in the summary builder, so the
        // two must change together.
        fields.belongSmartIds = {u"avat_av-mia"_s};
        fields.createdAt = stamp(childPageGalleryNow().addSecs(-3 * 3600));
        fields.completedAt = stamp(childPageGalleryNow().addSecs(-1800));
        fields.rejectedAt = stamp(childPageGalleryNow().addSecs(-900));
        fields.reward = ActivityReward(0, 1, 0, tokens);
        if (slotEnd) fields.timeSlot = CalendarTimeSlot(std::nullopt, 8 * 3600, *slotEnd);
        if (noRewards) fields.consequencesNoRewards = true;
        if (byChild) fields.createdBy = u"av-mia"_s;
        // Keyed on the name, so renaming this entry in the list below also drops its schedule.
        if (name == u"Feed the cat"_s) fields.parentScheduleId = u"schedule"_s;
        return Activity(std::move(fields));
    };
    // Measured against the noon clock, the two due activities differ: feeding the cat has until
    // 13:00, while the slot for reading ended at 11:00, an hour ago. Homework has no slot at all.
    return {make(u"Tidy the room"_s, ActivityStatusEnum::approval_required, 18 * 3600, {u"chore"_s}, false, 20, true),
            make(u"Homework"_s, ActivityStatusEnum::rejected, std::nullopt, {}, false, 30, false),
            make(u"Feed the cat"_s, ActivityStatusEnum::due, 13 * 3600, {u"pets"_s, u"daily"_s}, true, 10, false),
            make(u"Read a book"_s, ActivityStatusEnum::due, 11 * 3600, {}, false, 15, false)};
}

// The summary tab: a stand-in for the member's card, the counters, the tile and the
// table of today's open activities.
QWidget* childPageGallerySummary(bool withAgenda) {
    Openers::current().createActivity = [](QWidget*, const std::optional<QString>&) {};
    Openers::current().chooseBonuses = [](QWidget*, const Activity&, bool) -> QCoro::Task<std::optional<Activity>> {
        co_return std::nullopt;
    };
    MobileParentSelectedUserDashboard::Dependencies d;
    d.facts.isManager = childPageGalleryValue(std::optional(true));
    d.facts.accountId = childPageGalleryValue(std::optional(u"fam"_s));
    std::vector<ActivitiesAgenda> agendas;
    // Without data the agenda list is empty, not a row of zeros. With data the counts are fixed
    // here and not taken from the activities, so editing the table's entries leaves the counters
    // as they are.
    if (withAgenda)
        agendas.push_back(ActivitiesAgenda{
            .avatarId = u"avat_av-mia"_s, .forApproval = 2, .rejected = 1, .outstanding = 3, .completed = 5});
    d.agendas = childPageGalleryValue(std::optional(agendas));
    d.makeChildCard = [](const QString&, bool, QWidget* parent) -> QWidget* {
        auto* card = new QLabel(u"the member's card"_s, parent);
        card->setAlignment(Qt::AlignCenter);
        card->setMinimumHeight(160);
        return card;
    };
    d.activities.activities =
        childPageGalleryValue(std::optional(withAgenda ? childPageGalleryActivities() : std::vector<Activity>()));
    d.activities.avatars = childPageGalleryValue(std::optional(std::vector<Avatar>{
        Avatar().copyWith({.id = u"av-mia"_s, .groupId = u"g"_s, .name = u"Mia"_s, .userId = u"u-mia"_s})}));
    d.activities.table.dateTimeNow = [] { return childPageGalleryNow(); };
    auto* summary = new MobileParentSelectedUserDashboard(std::move(d), u"av-mia"_s, [](int) {});
    summary->setFixedSize(1240, 640);
    // Runs after the size is set, so the pending layout events are handled at the final size.
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    return summary;
}

QWidget* buildChildSummaryGalleryPage() {
    return gallery::page(
        {gallery::section(u"Summary tab"_s, {{u"counters, tile and table"_s, childPageGallerySummary(true)}}),
         gallery::section(u"Summary tab"_s, {{u"nothing open today"_s, childPageGallerySummary(false)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(child_summary, buildChildSummaryGalleryPage)
KESTROVA_GALLERY_PAGE(child_page_tabs, buildChildPageTabsGalleryPage)
KESTROVA_GALLERY_PAGE(child_page_rules, buildChildPageRulesGalleryPage)
