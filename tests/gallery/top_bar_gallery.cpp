/*
 * Builds four gallery pages around the app's bars: the dashboard top bar, the same bar with its
 * member card open, the floating actions and the staff bar. The helpers share one pattern: create
 * a feeds object, add sample values to its streams, construct the widget on live sources made from
 * those streams, then make the feeds a child of the widget. Actions passed in are stubs that do
 * nothing or report success, so a click in the gallery changes no real session, device or account.
 */
#include "app/routing/openers.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_card_overlay.h"
#include "app/ui/mobile_main/dashboard_screen/dashboard_floating_actions.h"
#include "app/ui/mobile_main/dashboard_screen/dashboard_top_bar.h"
#include "app/ui/mobile_main/super_admin_top_bar.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/kit_motion.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "tests/gallery/gallery_registry.h"
#include "tests/gallery/gallery_window.h"

#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The live values one gallery bar follows, gone with its page.
struct TopBarGalleryFeeds : QObject {
    // One struct serves three kinds of widget, and each helper fills only the streams its widget
    // is given: the dashboard bar uses avatars, stopped, balances and account, the floating
    // actions use account alone, and the staff bar uses user and account. Only stopped starts with
    // a value.
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<bool> stopped{false};
    ValueStreamController<std::vector<std::pair<QString, ActivityReward>>> balances;
    ValueStreamController<Account> account;
    ValueStreamController<User> user;
};

// Every dialog the bars link to "exists", so each control is drawn tappable.
void topBarGalleryOpeners() {
    // This is a reference to the shared openers, so the assignments outlast the call and apply to
    // whatever is built later. Calling the function again just replaces empty handlers with equal
    // ones, which is why the helpers can each call it.
    Openers& openers = Openers::current();
    openers.switchMode = [](QWidget*, const Openers::SwitchMode&) {};
    openers.switchUser = [](QWidget*) {};
    openers.avatarSettings = [](QWidget*, const QString&, int) {};
    openers.deviceDetail = [](QWidget*, const QString&) {};
    openers.exchange = [](QWidget*, const std::optional<QString>&) {};
    openers.changeBalance = [](QWidget*, const Openers::ChangeBalance&) {};
    openers.createActivity = [](QWidget*, const std::optional<QString>&) {};
    openers.addManualSession = [](QWidget*, const std::optional<QString>&) {};
    openers.playQuiz = [](QWidget*, const Openers::PlayQuiz&) {};
}

// Stands in for the real card through makeAvatarCard. The id argument is ignored, so the text is
// about Anna whichever member the bar asks for.
QWidget* topBarGalleryCard(const QString&, QWidget* parent) {
    auto* card = new QWidget(parent);
    auto* column = new QVBoxLayout(card);
    auto* title = new QLabel(u"Anna — today 1 h 20 min"_s, card);
    title->setFont(KitFonts::bold(16));
    column->addWidget(title);
    column->addWidget(new QLabel(u"Mode: Work · Study Mac"_s, card));
    column->addWidget(new QLabel(u"Last active: now"_s, card));
    card->setMinimumHeight(160);
    return card;
}

DashboardTopBar* topBarGalleryBar(bool stopped) {
    topBarGalleryOpeners();
    // Allocated on the heap because the bar keeps following these streams after this function has
    // returned.
    auto* feeds = new TopBarGalleryFeeds;
    AvatarFields fields;
    fields.id = u"mom"_s;
    fields.name = u"Anna Berg"_s;
    fields.userType = UserType::ACCOUNT_MANAGER;
    feeds->avatars.add(std::vector<Avatar>{Avatar(fields)});
    feeds->stopped.add(stopped);
    // The key "mom" must match the id of the avatar above and the id passed as the bar's last
    // argument, otherwise the balance would belong to a member the bar does not show.
    feeds->balances.add(std::vector<std::pair<QString, ActivityReward>>{{u"mom"_s, ActivityReward(0, 12, 4.5, 36)}});
    feeds->account.add(Account());
    auto* bar = new DashboardTopBar(
        {.avatars = liveSourceOf(feeds->avatars),
         .sessionStopped = liveSourceOf(feeds->stopped),
         .toggleSession = [](bool, std::optional<QString>) -> QCoro::Task<bool> { co_return true; },
         .thisDeviceId = [] { return std::optional<QString>(u"mac1"_s); },
         .navigateHome = [] {},
         .signOutAvatar = [] {},
         .hideWindow = [] {},
         .shutdownDevice = [] {},
         .restartDevice = [] {},
         .balance = {.balances = liveSourceOf(feeds->balances),
                     .account = liveSourceOf(feeds->account),
                     .avatars = liveSourceOf(feeds->avatars)},
         .makeAvatarCard = topBarGalleryCard},
        u"mom"_s);
    // Ties the streams' lifetime to the bar. Qt deletes children in the base class destructor,
    // after the bar's own members are gone, so the sources held there never outlive the streams
    // they came from.
    feeds->setParent(bar);
    bar->setFixedWidth(1240);
    return bar;
}

QWidget* buildTopBarGalleryPage() {
    return gallery::page({gallery::section(u"Session running"_s, {{u"stop, hide window"_s, topBarGalleryBar(false)}}),
                          gallery::section(u"Session stopped"_s, {{u"start"_s, topBarGalleryBar(true)}})});
}

// The member card opened under its toggle, over a grey page.
QWidget* buildTopBarCardGalleryPage() {
    auto* page = new QWidget;
    // A plain child widget is transparent by default; the flag makes it paint the grey Window
    // colour.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, KitColors::kSurfaceGrey);
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 12, 0, 0);
    DashboardTopBar* bar = topBarGalleryBar(false);
    column->addWidget(bar);
    // The stretch takes up the height left over in the 420 pixel window, which keeps the bar at
    // the top and leaves room for the card below it.
    column->addStretch(1);
    const gallery::LayeredWindow window = gallery::layeredWindow(QSize(1240, 420), page);
    // Comes after the page has been put into the layered window, so the card opens with the final
    // window already around the bar.
    bar->toggleAvatarCard();
    return window.frame;
}

DashboardFloatingActions* topBarGalleryActions(const QString& pageName, bool open) {
    topBarGalleryOpeners();
    // A static setting, made before the widget exists so that it already applies when toggle opens
    // the menu below. Nothing here sets it back.
    KitMotion::setReduced(true);
    auto* feeds = new TopBarGalleryFeeds;
    Account family;
    family.featuresEnabled = {u"quizzes"_s};
    feeds->account.add(family);
    auto* actions = new DashboardFloatingActions({.account = liveSourceOf(feeds->account),
                                                  .thisDeviceId = [] { return std::optional<QString>(u"mac1"_s); },
                                                  .makeHelpButton = [](QWidget* parent) -> QWidget* {
                                                      auto* help = new QPushButton(u"Help"_s, parent);
                                                      help->setObjectName(u"fab_ai_help"_s);
                                                      return help;
                                                  }},
                                                 u"mom"_s, pageName);
    feeds->setParent(actions);
    actions->setFixedSize(420, 420);
    // The widget is toggled at most once from its starting state, so open = false leaves it
    // exactly as constructed.
    if (open) actions->toggle();
    return actions;
}

QWidget* buildFloatingActionsGalleryPage() {
    return gallery::page({gallery::section(
        u"Floating actions"_s, {{u"home, open"_s, topBarGalleryActions(u"/main"_s, true)},
                                {u"home, closed"_s, topBarGalleryActions(u"/main"_s, false)},
                                {u"another page: help only"_s, topBarGalleryActions(u"/devices"_s, false)}})});
}

// Nine o'clock UTC on the given day, so the instant does not depend on the time zone of the
// machine: (2023, 5, 2) gives 2 May 2023, 09:00 UTC.
platform::Timestamp staffGalleryDay(int year, int month, int day) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(
        QDateTime(QDate(year, month, day), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch());
}

// The state callback adjusts the sample account for one variant and may be empty. With withAccount
// false the callback is not run at all.
QWidget* staffGalleryBar(SuperAdminTopBar::Form form, std::function<void(Account&)> state, bool withAccount = true) {
    auto* feeds = new TopBarGalleryFeeds;
    User staff = User::getInstance(u"u9"_s, UserType::ACCOUNT_MANAGER);
    staff.name = u"Sam Staff"_s;
    staff.email = u"sam@service.test"_s;
    feeds->user.add(staff);
    // For the "no account" variant nothing is added, so the account stream stays without a value,
    // which differs from holding a default Account.
    if (withAccount) {
        Account family;
        family.accountId = u"fam"_s;
        family.name = u"Berg family"_s;
        family.country = u"Austria"_s;
        family.timezone = u"Europe/Vienna"_s;
        family.createdAt = staffGalleryDay(2023, 5, 2);
        // Runs after the defaults and before the add, so it can override any of them and the
        // stream receives only the finished account.
        if (state) state(family);
        feeds->account.add(family);
    }
    // The day count and the local time are constants that ignore their arguments; the bar's text
    // therefore stays the same on whatever day the gallery runs.
    auto* bar = new SuperAdminTopBar({.loggedUser = liveSourceOf(feeds->user),
                                      .account = liveSourceOf(feeds->account),
                                      .daysAgo = [](const QDateTime&) -> qint64 { return -12; },
                                      .localTimeIn = [](const QString&) { return std::optional<QString>(u"3:15pm"_s); },
                                      .restoreAccess = [](QString) -> QCoro::Task<bool> { co_return true; },
                                      .openFamilyList = [] {},
                                      .signOut = [] {},
                                      .showToast = [](const QString&, ToastType) {}},
                                     form);
    feeds->setParent(bar);
    bar->setFixedWidth(1100);
    return bar;
}

QWidget* buildStaffBarGalleryPage() {
    using Form = SuperAdminTopBar::Form;
    // One bar a row: each is as wide as the window.
    return gallery::page(
        {gallery::section(u"Family form"_s, {{u"active"_s, staffGalleryBar(Form::family, {})}}),
         gallery::section(
             {}, {{u"onboarding"_s, staffGalleryBar(Form::family, [](Account& a) { a.autoGenerated = true; })}}),
         gallery::section(
             {}, {{u"suspended"_s,
                   staffGalleryBar(Form::family, [](Account& a) { a.suspendedAt = staffGalleryDay(2024, 2, 1); })}}),
         gallery::section(
             {}, {{u"soft deleted"_s,
                   staffGalleryBar(Form::family, [](Account& a) { a.softDeletedAt = staffGalleryDay(2024, 2, 1); })}}),
         gallery::section({}, {{u"no account"_s, staffGalleryBar(Form::family, {}, false)}}),
         gallery::section(u"Dashboard form"_s, {{u"title"_s, staffGalleryBar(Form::dashboard, {})}})});
}

}  // namespace

// The builders have internal linkage, so their registrations have to stay in this file, below the
// definitions.
KESTROVA_GALLERY_PAGE(top_bar, buildTopBarGalleryPage)
KESTROVA_GALLERY_PAGE(top_bar_card, buildTopBarCardGalleryPage)
KESTROVA_GALLERY_PAGE(floating_actions, buildFloatingActionsGalleryPage)
KESTROVA_GALLERY_PAGE(staff_bar, buildStaffBarGalleryPage)
