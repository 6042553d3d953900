/*
 * Builds one gallery page with the staff screens: the dashboard, the family, report and user
 * tables, the account dialogs and the file explorer. Each widget gets made-up data through its
 * dependency callbacks, and the times come from one fixed instant. Data reaches the widgets by
 * live sources, direct callbacks or coroutines, so the helpers whose widgets load data run the
 * event loop for a while before they return. Live state created here has to be kept alive for as
 * long as the widget that reads it.
 */
#include "app/dialogs/account/account_dialog.h"
#include "app/dialogs/account/suspend_account_dialog.h"
#include "app/ui/accounts/accounts_view.h"
#include "app/ui/super_admin/account_tools/account_report_view.h"
#include "app/ui/super_admin/account_tools/account_tools_view.h"
#include "app/ui/super_admin/super_admin_dashboard_view.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fire_files_explorer/fire_files_edit_table.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimeZone>

#include <memory>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The page's idea of now. Clocks and document dates below are derived from it, so ages and date
// filters do not drift with the real date.
const QDateTime kBackOfficeGalleryNow(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

// Gives the fixed instant moved by a number of days, negative for the past: -40 is noon UTC on 29
// January 2026.
Timestamp backOfficeGalleryAt(int days) {
    return Timestamp::fromMillisecondsSinceEpoch(kBackOfficeGalleryNow.addDays(days).toMSecsSinceEpoch());
}

// Lets a table's first pass land before the page is drawn.
void backOfficeGallerySettle() {
    // Keeps the event loop turning for 300 ms. It waits the full time even if the data arrives
    // earlier, because it has no signal to tell that a widget is ready.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300) QCoreApplication::processEvents();
}

QWidget* backOfficeGalleryDashboard(bool collapsed) {
    // The controllers are shared pointers because the dashboard gets only live sources made from
    // them, and these locals would otherwise end with the function.
    auto route = std::make_shared<ValueStreamController<QString>>(u"/accounts"_s);
    auto drawer = std::make_shared<ValueStreamController<std::map<QString, bool>>>(
        std::map<QString, bool>{{u"main_drawer"_s, collapsed}});
    auto staff = std::make_shared<ValueStreamController<bool>>(true);
    auto account = std::make_shared<ValueStreamController<QString>>(u"staff"_s);
    auto* dashboard =
        new SuperAdminDashboardView({.sideBar = {.entries = {{u"/accounts"_s, u"families_title"_s, 0xea21},
                                                             {u"/account_tools"_s, u"account_tools_title"_s, 0xe26b},
                                                             {u"/localisation"_s, u"localisation_title"_s, 0xe894},
                                                             {u"/releases"_s, u"releases_title"_s, 0xe031},
                                                             {u"/testing"_s, u"testing_title"_s, 0xe6b1},
                                                             {u"/dev_tools"_s, u"dev_tools_title"_s, 0xe1b0},
                                                             {u"/quizzes_super"_s, u"quizzes"_s, 0xf04c}},
                                                 .routePath = liveSourceOf(*route),
                                                 .drawerState = liveSourceOf(*drawer),
                                                 .publishDrawerState = {},
                                                 .replaceTo = {}},
                                     .accountId = liveSourceOf(*account),
                                     .isStaff = liveSourceOf(*staff),
                                     .makePage = [](const QString&, QWidget* parent) -> QWidget* {
                                         // The page is created with the given parent, which owns
                                         // it and deletes it.
                                         auto* page = new QLabel(u"Families table"_s, parent);
                                         page->setAlignment(Qt::AlignCenter);
                                         return page;
                                     },
                                     .makeTopBar = {},
                                     .buildType = u"debug"_s,
                                     .version = u"3.4.0"_s});
    // The empty lambda exists for its captures. The connection holds a reference to the four
    // controllers until the dashboard is destroyed, and dropping the connection then releases
    // them. Without it they would be gone as soon as this function returned.
    QObject::connect(dashboard, &QObject::destroyed, [route, drawer, staff, account] {});
    // The collapsed drawer needs less room, so that variant is 300 pixels narrower at the same
    // height.
    dashboard->setFixedSize(collapsed ? 700 : 1000, 420);
    return dashboard;
}

// Makes an account by way of a stored document, so the example passes through the same parsing as
// a real snapshot. The base holds empty collections next to a few plain values, and the caller's
// extra fields are added to it.
Account backOfficeGalleryAccount(const QString& id, const QString& name, ValueMap fields) {
    ValueMap document{
        {u"accountManagers"_s, ValueList{}},
        {u"activityTemplatesMap"_s, ValueMap{}},
        {u"featuresEnabled"_s, ValueList{}},
        {u"googleIds"_s, ValueList{}},
        {u"groupsMap"_s, ValueMap{}},
        {u"releaseGroup"_s, ValueList{}},
        {u"verified"_s, true},
        {u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, qint64(3)}, {u"gemsIntoOneMoney"_s, qint64(10)}}},
        {u"name"_s, name},
        {u"createdAt"_s, Value(backOfficeGalleryAt(-40))},
        {u"country"_s, u"Finland"_s}};
    // Extras go in after the base. The callers here pass only tags and surname, and neither key is
    // in the base.
    for (const auto& [key, value] : fields) document.insert(key, value);
    return Account::fromDocumentSnapshot(id, document);
}

QWidget* backOfficeGalleryFamilies() {
    // Three families, of which only the first has a tag. The stream lambda below captures this
    // pointer, so the view's own dependencies keep the controller alive and no connection to
    // destroyed is needed.
    auto accounts = std::make_shared<ValueStreamController<std::vector<Account>>>(std::vector<Account>{
        backOfficeGalleryAccount(u"a"_s, u"Lee family"_s, {{u"tags"_s, ValueList{Value(u"beta"_s)}}}),
        backOfficeGalleryAccount(u"b"_s, u"Kim family"_s, {}), backOfficeGalleryAccount(u"c"_s, u"AT 1042"_s, {})});
    auto* view = new AccountsView(
        {.accountsStream =
             [accounts](std::function<void(std::vector<Account>)> onAccounts) {
                 // The controller reports an optional, and an absent value is skipped, so the view
                 // is told only about real lists.
                 return accounts->subscribe([onAccounts](const std::optional<std::vector<Account>>& all) {
                     if (all) onAccounts(*all);
                 });
             },
         .allUsers = []() -> QCoro::Task<std::optional<std::vector<User>>> {
             User parent(u"u1"_s, {}, {}, {});
             parent.email = u"mia.lee@example.com"_s;
             // The key is the id of the Lee family, so this user is linked to that family. The
             // other two families have no user.
             parent.accountsMap = ValueMap{{u"a"_s, u""_s}};
             co_return std::vector<User>{parent};
         },
         .now = [] { return Timestamp::fromMillisecondsSinceEpoch(kBackOfficeGalleryNow.toMSecsSinceEpoch()); },
         .update = {},
         .remove = {},
         .openFamily = {},
         .editAccount = {},
         .askSuspension = {},
         .showToast = {},
         .table = {.dateTimeNow = [] { return kBackOfficeGalleryNow; }}});
    view->setFixedSize(1100, 320);
    // The size is set first and the loop is run afterwards, so the first pass already works with
    // the final width.
    backOfficeGallerySettle();
    return view;
}

QWidget* backOfficeGalleryReport() {
    auto* view = new AccountReportView(
        {.reports =
             [](std::optional<Timestamp>, std::optional<Timestamp>,
                std::function<void(std::vector<AccountReport>)> onReports) -> std::optional<platform::Subscription> {
             // The two date bounds are ignored: the same three reports come back whatever range is
             // asked for.
             std::vector<AccountReport> reports;
             // The figures vary with the row so that sorting and totals have something to show:
             // transactions are 10, 11 and 12, sessions are 20, 40 and 60. The reports are dated
             // one day before the fixed now, which fits the caption of the section.
             for (int i = 0; i < 3; ++i) {
                 AccountReport report =
                     AccountReport::fromDocumentSnapshot(u"r%1"_s.arg(i),
                                                         {{u"accountName"_s, u"Family %1"_s.arg(i + 1)},
                                                          {u"accountId"_s, u"a%1"_s.arg(i)},
                                                          {u"createdAt"_s, Value(backOfficeGalleryAt(-1))},
                                                          {u"numberOfTransactions"_s, qint64(10 + i)},
                                                          {u"usedDevices"_s, qint64(2)},
                                                          {u"activeAvatars"_s, qint64(3)},
                                                          {u"totalSessions"_s, qint64(20 * (i + 1))},
                                                          {u"activitiesCreated"_s, qint64(5)},
                                                          {u"activitiesCompleted"_s, qint64(4)},
                                                          {u"tokenEarned"_s, qint64(100)},
                                                          {u"gemsEarned"_s, qint64(7)}},
                                                         backOfficeGalleryAt(0));
                 reports.push_back(report);
             }
             // The callback runs before the subscription is returned. No second delivery follows,
             // so the subscription can be an empty one.
             onReports(reports);
             return platform::Subscription();
         },
         .now = [] { return Timestamp::fromMillisecondsSinceEpoch(kBackOfficeGalleryNow.toMSecsSinceEpoch()); },
         .table = {.dateTimeNow = [] { return kBackOfficeGalleryNow; }}});
    view->setFixedSize(1200, 300);
    backOfficeGallerySettle();
    return view;
}

QWidget* backOfficeGalleryFindUser() {
    auto* view =
        new FindUserTable({.accounts = []() -> QCoro::Task<std::optional<std::vector<Account>>> {
                               co_return std::vector<Account>{backOfficeGalleryAccount(u"a"_s, u"Lee family"_s, {})};
                           },
                           .usersWithEmails =
                               [](std::function<void(std::vector<User>)> onUsers) {
                                   User one(u"u1"_s, {}, {}, {});
                                   one.name = u"Mia"_s;
                                   one.email = u"mia.lee@example.com"_s;
                                   // The user is linked to two accounts, but the list above
                                   // contains only a. The key gone matches no account, which
                                   // covers a link whose family cannot be found.
                                   one.accountsMap = ValueMap{{u"a"_s, u""_s}, {u"gone"_s, u""_s}};
                                   onUsers({one});
                                   return platform::Subscription();
                               },
                           .openLink = {},
                           .table = {.dateTimeNow = [] { return kBackOfficeGalleryNow; }}});
    view->setFixedSize(1000, 240);
    backOfficeGallerySettle();
    return view;
}

// Makes an explorer in one of three states: at the root, inside a folder, or still waiting for its
// first listing.
QWidget* backOfficeGalleryFiles(bool inFolder, bool busy) {
    auto* explorer = new FireFilesEditTable(
        {.listAll =
             [busy](std::optional<QString> folder) -> QCoro::Task<platform::Expected<std::vector<FireFilesEntry>>> {
            // One hour is far longer than the settling time, so the listing is still pending when
            // the page is drawn. The captured flag is read before the coroutine first suspends;
            // after the wait only the folder is used, and as a by-value parameter it lives in the
            // coroutine's own frame.
            if (busy) co_await QCoro::sleepFor(std::chrono::hours(1));
            // A folder means a listing below it, with paths built from its own: activity gives
            // activity/2026 and activity/readme.txt. No folder means the root.
            if (folder)
                co_return std::vector<FireFilesEntry>{{u"2026"_s, *folder + u"/2026"_s, true, false},
                                                      {u"readme.txt"_s, *folder + u"/readme.txt"_s, false, false}};
            co_return std::vector<FireFilesEntry>{{u"activity"_s, u"activity"_s, true, false},
                                                  {u"distribution"_s, u"distribution"_s, true, false},
                                                  {u"terms.html"_s, u"terms.html"_s, false, false}};
        }});
    explorer->setFixedSize(520, 220);
    backOfficeGallerySettle();
    // The root listing has to land before a folder is opened, and the folder's own listing then
    // needs a second wait. The entry passed in repeats the first one of the root.
    if (inFolder) {
        explorer->openEntry(FireFilesEntry{u"activity"_s, u"activity"_s, true, false});
        backOfficeGallerySettle();
    }
    return explorer;
}

QWidget* buildBackOfficeGalleryPage() {
    // The account under edit has the same id as the single one in the list, so the dialog finds
    // its own account there and no other.
    auto* edit = new AccountDialog(
        {.accounts = []() -> QCoro::Task<std::optional<std::vector<Account>>> {
             co_return std::vector<Account>{
                 backOfficeGalleryAccount(u"a"_s, u"Lee family"_s, {{u"tags"_s, ValueList{Value(u"beta"_s)}}})};
         },
         .update = {},
         .showToast = {}},
        backOfficeGalleryAccount(u"a"_s, u"Lee family"_s,
                                 {{u"surname"_s, u"Lee"_s}, {u"tags"_s, ValueList{Value(u"beta"_s)}}}));
    auto* suspend = new SuspendAccountDialog({.now = [] { return kBackOfficeGalleryNow; }},
                                             backOfficeGalleryAccount(u"a"_s, u"Lee family"_s, {}));
    // One wait serves both dialogs, since both have been created by now.
    backOfficeGallerySettle();
    // The table and file helpers wait on their own while this list is being built. Together with
    // the wait above that makes eight waits of 300 ms, so building the page takes at least 2.4
    // seconds.
    return gallery::page({
        gallery::section(u"Dashboard"_s, {{u"expanded"_s, backOfficeGalleryDashboard(false)}}),
        gallery::section(u"Dashboard, collapsed"_s, {{u"collapsed"_s, backOfficeGalleryDashboard(true)}}),
        gallery::section(u"Families"_s, {{u"active filter"_s, backOfficeGalleryFamilies()}}),
        gallery::section(u"Account dialogs"_s, {{u"edit"_s, edit}, {u"suspend"_s, suspend}}),
        gallery::section(u"Summary report"_s, {{u"yesterday"_s, backOfficeGalleryReport()}}),
        gallery::section(u"Find a user"_s, {{u"links"_s, backOfficeGalleryFindUser()}}),
        gallery::section(u"Files"_s, {{u"root"_s, backOfficeGalleryFiles(false, false)},
                                      {u"folder"_s, backOfficeGalleryFiles(true, false)},
                                      {u"busy"_s, backOfficeGalleryFiles(false, true)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(back_office, buildBackOfficeGalleryPage)
