/*
 * Tests the staff's top bar from two sides. The widget tests feed the bar from the fixture's own
 * user and account streams and answer its actions with recorders, so a test pushes a value, finds
 * the visible widgets by object name and compares texts, counters and toasts. The write tests
 * leave the widget out: they sign a user in to the test back end, run the restore action that the
 * app's routes supply and read the stored account again. Day counts are measured from one fixed
 * date, 1 March 2024, so the expected numbers do not move with the real clock.
 */
#include "app/ui/mobile_main/super_admin_top_bar.h"
#include "app/root/top_bar_routes.h"
#include "app/services/selected_dependencies_service.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/overlay/blurred_popup.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/auth/auth_types.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"

#include <QAbstractButton>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

// Days from today to a moment, as the family's clock would count them: a whole day per
// 86,400 s from 2024-03-01 12:00 UTC, the test's start.
qint64 staffBarDaysAgo(const QDateTime& moment) {
    // daysTo counts changes of date, not elapsed hours, and is positive for a later moment: 4
    // March 09:00 gives 3, 1 March 09:00 gives 0 and 20 February gives -10. The badge texts depend
    // on this sign.
    return QDateTime(QDate(2024, 3, 1), QTime(0, 0), QTimeZone::utc()).daysTo(moment);
}

// Gives 09:00 UTC on a day of March 2024. Earlier months have to be built by hand, as two of the
// cases below do.
Timestamp staffBarDay(int dayOfMarch) {
    return Timestamp::fromMillisecondsSinceEpoch(
        QDateTime(QDate(2024, 3, dayOfMarch), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch());
}

// Sets no dates, country or timezone, so a test adds just the field it is about. The name is also
// part of the restore button's object name, which ends in "Berg".
Account staffBarFamily() {
    Account family;
    family.accountId = u"fam"_s;
    family.name = u"Berg"_s;
    return family;
}

// Keeps the streams, the switches and the records of one test. The bar's callbacks capture this
// fixture and write straight into its fields.
class StaffBarTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window().resize(1240, 300);
        // The window owns the host through Qt's parent link. It is named after PopupStack's
        // constant and starts hidden, so it covers nothing while no popup is open.
        auto* host = new QWidget(&window());
        host->setObjectName(QString::fromUtf16(PopupStack::kOverlayHostName));
        host->setGeometry(window().rect());
        host->hide();
    }

    // Builds the bar's inputs afresh for each call, but they all point at the same streams and
    // records of the fixture.
    SuperAdminTopBar::Dependencies dependencies() {
        return {
            .loggedUser = liveSourceOf(user),
            .account = liveSourceOf(account),
            .daysAgo = staffBarDaysAgo,
            .localTimeIn = [](const QString& zone) -> std::optional<QString> {
                // One made-up zone stands for a zone whose time cannot be told; any other zone
                // gets the same fixed time, which keeps the tooltip text predictable.
                if (zone == u"Mars/Base"_s) return std::nullopt;
                return u"3:15pm"_s;
            },
            .restoreAccess = [this](QString accountId) -> QCoro::Task<bool> {
                // The call is recorded before the answer is given, so a refused write shows up in
                // the list as well. The id is taken by value and thus lives in the coroutine's own
                // frame.
                restored.append(accountId);
                co_return writeStored;
            },
            .openFamilyList = [this] { ++familyListOpened; },
            .signOut = [this] { ++signOuts; },
            .showToast =
                [this](const QString& text, ToastType type) {
                    toasts.push_back({text, type});
                },
        };
    }

    // May be called before or after values are added to the streams. The case tests add the
    // account first and so rely on the source handing its latest value to a new listener.
    SuperAdminTopBar* showBar(SuperAdminTopBar::Form form = SuperAdminTopBar::Form::family) {
        return show(new SuperAdminTopBar(dependencies(), form));
    }

    // The visible widget of that name, or null.
    QWidget* shown(const QString& tid) {
        // Hidden widgets can carry the same object name, so the search goes on until one is
        // visible. Since isVisible also needs visible parents, a widget inside a hidden section
        // counts as not shown.
        for (QWidget* widget : window().findChildren<QWidget*>(tid))
            if (widget->isVisible()) return widget;
        return nullptr;
    }

    // Fixes the wording the tests compare against, with {} as the place for the number or the
    // name. The success toast and the Resume label are not among these texts.
    testing_support::ScopedTexts texts{u"page_accounts"_s,
                                       {{u"soft_deleted_days"_s, u"Soft deleted {} days ago"_s},
                                        {u"will_pause_days"_s, u"Access pauses in {} days"_s},
                                        {u"paused_days"_s, u"Access paused {} days ago"_s},
                                        {u"resume_failed"_s, u"The access for {} could not be restored."_s}}};
    ValueStreamController<User> user;
    ValueStreamController<Account> account;
    QStringList restored;
    // The answer of the recorded restore call. It is read when the call runs, so a test must set
    // it before clicking.
    bool writeStored = true;
    int familyListOpened = 0;
    int signOuts = 0;
    std::vector<std::pair<QString, ToastType>> toasts;
};

// One account state and what the bar must show for it. The function changes a fresh copy of the
// Berg family, so cases cannot affect one another.
struct StaffBarCase {
    const char* name;
    std::function<void(Account&)> family;
    QStringList badges;    // shown badge ids, in order
    QString badgeTooltip;  // of the last badge
    bool restoreButton;
    QString nameTooltip;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct. It must stay in the same namespace as the
// struct.
void PrintTo(const StaffBarCase& c, std::ostream* os) { *os << c.name; }

class StaffBarCases : public StaffBarTest, public ::testing::WithParamInterface<StaffBarCase> {};

TEST_P(StaffBarCases, ShowsTheFamilysStateAsItsBadges) {
    const StaffBarCase& c = GetParam();
    Account family = staffBarFamily();
    c.family(family);
    account.add(family);
    showBar();
    QStringList badges;
    // The found ids are gathered in the order of this list, so a case that expects several badges
    // must name them in the same order.
    for (const QString& id : {u"tid_super_admin_badge_onboarding"_s, u"tid_super_admin_badge_soft_deleted"_s,
                              u"tid_super_admin_badge_suspended"_s})
        if (shown(id)) badges.append(id);
    EXPECT_EQ(badges, c.badges);
    // A case without badges has no tooltip to compare, so its badgeTooltip is not looked at.
    if (!c.badges.isEmpty()) EXPECT_EQ(shown(c.badges.last())->toolTip(), c.badgeTooltip);
    EXPECT_EQ(shown(u"tid_super_admin_resume_account_Berg"_s) != nullptr, c.restoreButton);
    EXPECT_EQ(shown(u"tid_super_admin_account_name"_s)->toolTip(), c.nameTooltip);
}

// The name's tooltip when createdAt is unset: both the date and the duration fall back to a dash.
const QString kStaffBarNoDates = u"ID: fam • Created: — • Duration: — days"_s;

// A suspension counts from the day it is set, not from the day it takes effect: 4 March gives
// "pauses in 3 days" and already offers the restore button. On the day itself the text changes to
// "paused 0 days ago".
INSTANTIATE_TEST_SUITE_P(
    Badges, StaffBarCases,
    ::testing::Values(
        StaffBarCase{"Active", [](Account&) {}, {}, {}, false, kStaffBarNoDates},
        StaffBarCase{"Onboarding",
                     [](Account& a) { a.autoGenerated = true; },
                     {u"tid_super_admin_badge_onboarding"_s},
                     u"ONBOARDING"_s,
                     false,
                     kStaffBarNoDates},
        StaffBarCase{"SuspensionAhead",
                     [](Account& a) { a.suspendedAt = staffBarDay(4); },
                     {u"tid_super_admin_badge_suspended"_s},
                     u"Access pauses in 3 days"_s,
                     true,
                     kStaffBarNoDates},
        StaffBarCase{"SuspensionBegun",
                     [](Account& a) { a.suspendedAt = staffBarDay(1); },
                     {u"tid_super_admin_badge_suspended"_s},
                     u"Access paused 0 days ago"_s,
                     true,
                     kStaffBarNoDates},
        StaffBarCase{"SoftDeletedAndSuspended",
                     [](Account& a) {
                         // 2024 is a leap year, so 20 February lies nine days before the 29th and
                         // ten before 1 March; the negative count is shown as "10 days ago".
                         a.softDeletedAt = Timestamp::fromMillisecondsSinceEpoch(
                             QDateTime(QDate(2024, 2, 20), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch());
                         // A suspension that alone would show its badge and button, as in
                         // SuspensionAhead. Soft deletion wins: only its own badge is left and
                         // access cannot be restored from here.
                         a.suspendedAt = staffBarDay(4);
                     },
                     {u"tid_super_admin_badge_soft_deleted"_s},
                     u"Soft deleted 10 days ago"_s,
                     false,
                     kStaffBarNoDates},
        StaffBarCase{"Created",
                     [](Account& a) {
                         // From 1 February it is 28 days to the 29th and one more to 1 March,
                         // hence the duration of 29 days.
                         a.createdAt = Timestamp::fromMillisecondsSinceEpoch(
                             QDateTime(QDate(2024, 2, 1), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch());
                     },
                     {},
                     {},
                     false,
                     u"ID: fam • Created: 1 Feb • Duration: 29 days"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StaffBarTest, FollowsTheUserAndTheFamilyAndNamesTheirPlace) {
    SuperAdminTopBar* bar = showBar();
    EXPECT_TRUE(shown(u"tid_super_admin_no_account"_s)) << "No account selected";
    EXPECT_FALSE(shown(u"tid_super_admin_logout"_s)) << "no user section before the user is known";
    User staff = User::getInstance(u"u9"_s, UserType::ACCOUNT_MANAGER);
    staff.name = u"Sam"_s;
    // The email is first left empty, then filled and pushed again, which proves that the open bar
    // follows later values and not just the first.
    staff.email = QString();
    user.add(staff);
    EXPECT_TRUE(shown(u"tid_super_admin_logout"_s));
    EXPECT_FALSE(shown(u"tid_super_admin_user_email"_s)) << "an empty address is left out";
    staff.email = u"sam@service.test"_s;
    user.add(staff);
    ASSERT_TRUE(shown(u"tid_super_admin_user_email"_s));

    Account family = staffBarFamily();
    family.country = u"Austria"_s;
    family.timezone = u"America/New_York"_s;
    account.add(family);
    EXPECT_FALSE(shown(u"tid_super_admin_no_account"_s));
    EXPECT_EQ(shown(u"tid_super_admin_country"_s)->accessibleName(), u"Austria"_s);
    // The label keeps the part after the slash and turns the underscore into a space, while the
    // tooltip shows the zone's full name.
    EXPECT_EQ(shown(u"tid_super_admin_timezone"_s)->accessibleName(), u"New York"_s);
    EXPECT_EQ(shown(u"tid_super_admin_timezone"_s)->toolTip(), u"Timezone: America/New_York\nCurrent time: 3:15pm"_s);
    // The zone for which localTimeIn has no answer, so the tooltip must end in N/A rather than in
    // a time.
    family.timezone = u"Mars/Base"_s;
    account.add(family);
    EXPECT_TRUE(shown(u"tid_super_admin_timezone"_s)->toolTip().endsWith(u"Current time: N/A"_s));
    // Without a slash the whole name is kept and only the underscore is replaced.
    EXPECT_EQ(SuperAdminTopBar::zoneCity(u"Etc_Universal"_s), u"Etc Universal"_s);

    click(*shown(u"tid_super_admin_accounts_list"_s));
    EXPECT_EQ(familyListOpened, 1);
    EXPECT_EQ(shown(u"tid_super_admin_accounts_list"_s)->toolTip(), u"Go to family list"_s);
    click(*shown(u"tid_super_admin_logout"_s));
    EXPECT_EQ(signOuts, 1);
    grab(*bar, u"super_admin_top_bar_family"_s);
}

TEST_F(StaffBarTest, TheDashboardFormShowsItsTitleInsteadOfTheFamily) {
    // The family is known here, so its name is absent because of the form and not for lack of an
    // account.
    account.add(staffBarFamily());
    showBar(SuperAdminTopBar::Form::dashboard);
    EXPECT_TRUE(shown(u"tid_super_admin_dashboard_title"_s));
    EXPECT_FALSE(shown(u"tid_super_admin_accounts_list"_s));
    EXPECT_FALSE(shown(u"tid_super_admin_account_name"_s));
}

// One answer to the restore dialog: which button is pressed, what the write returns, which account
// ids must have been written and which toasts must follow.
struct StaffBarRestoreCase {
    const char* name;
    bool confirm;
    bool stored;
    QStringList written;
    std::vector<std::pair<QString, ToastType>> toasts;
};

void PrintTo(const StaffBarRestoreCase& c, std::ostream* os) { *os << c.name; }

class StaffBarRestore : public StaffBarTest, public ::testing::WithParamInterface<StaffBarRestoreCase> {};

// The toast follows the write: a refused write is never reported as done.
TEST_P(StaffBarRestore, TellsWhatTheWriteDidOnlyOnceItIsDone) {
    const StaffBarRestoreCase& c = GetParam();
    writeStored = c.stored;
    Account family = staffBarFamily();
    // The restore button is offered only for a suspended account, so the family needs a date
    // before the bar is shown.
    family.suspendedAt = staffBarDay(1);
    account.add(family);
    showBar();
    click(*shown(u"tid_super_admin_resume_account_Berg"_s));
    auto* answer = shown(c.confirm ? u"tid_dialog_submit"_s : u"tid_dialog_cancel"_s);
    ASSERT_TRUE(answer);
    // When cancelling, the text is compared with itself, so only the confirming button's label is
    // really checked.
    EXPECT_EQ(static_cast<QAbstractButton*>(answer)->text(),
              c.confirm ? u"Resume"_s : static_cast<QAbstractButton*>(answer)->text());
    click(*answer);
    // Cancelled: until the dialog has gone; confirmed: until the write has been answered.
    EXPECT_TRUE(waitUntil([&] { return c.toasts.empty() ? !shown(u"tid_dialog_cancel"_s) : !toasts.empty(); }));
    // Runs what is still queued, so that a surplus write or toast would be recorded before the
    // lists are compared.
    testing_support::drainEvents();
    EXPECT_EQ(restored, c.written);
    EXPECT_EQ(toasts, c.toasts);
}

// Cancelled would get a successful answer, yet expects no write at all: closing the dialog must
// not reach the restore call. Refused does write, and only its toast differs from Stored.
INSTANTIATE_TEST_SUITE_P(
    Answers, StaffBarRestore,
    ::testing::Values(
        StaffBarRestoreCase{"Cancelled", false, true, {}, {}},
        StaffBarRestoreCase{
            "Stored", true, true, {u"fam"_s}, {{u"The access for Berg has been restored."_s, ToastType::SUCCESS}}},
        StaffBarRestoreCase{
            "Refused", true, false, {u"fam"_s}, {{u"The access for Berg could not be restored."_s, ToastType::ERROR}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The restore write as the program makes it: the store lets the service's staff lift a
// suspension and refuses a member of the family itself.
class StaffBarRestoreWrite : public testing_support::ScreenTest,
                             public ::testing::WithParamInterface<std::pair<const char*, bool>> {
protected:
    // The back end's own server judges the App's writes by the access rules.
    void SetUp() override {
        ScreenTest::SetUp();
        // Needs the back end that the base class's SetUp prepares, so it comes second. The member
        // keeps the server alive for the whole test.
        server_ = std::make_unique<server::Server>(backend());
    }
    std::unique_ptr<server::Server> server_;
};

TEST_P(StaffBarRestoreWrite, OnlyStaffMayLiftASuspension) {
    const bool staff = GetParam().second;
    // The account is stored through the server's own Firestore access, so preparing it does not
    // depend on the user whose rights are tested.
    ASSERT_TRUE(testing_support::run(backend()
                                         .serverFirestore()
                                         ->doc(u"accounts/fam"_s)
                                         .set({{u"name"_s, u"Berg"_s}, {u"suspendedAt"_s, staffBarDay(1)}})));
    const QString email = staff ? u"sam@service.test"_s : u"anna@family.test"_s;
    auto created = testing_support::run(backend().authStore().createUser(email, u"Secret-pass-1"_s));
    ASSERT_TRUE(created);
    // The family member belongs to this very account, so a refusal cannot come from being a
    // stranger to it. Staff get the staff claim instead and no account id.
    platform::ValueMap claims{{u"account_id"_s, u"fam"_s}};
    if (staff) claims = platform::ValueMap{{QString::fromUtf16(platform::kStaffClaim), true}};
    // The claims are set before signing in, so the session starts with them.
    ASSERT_TRUE(backend().authStore().setCustomClaims(created->uid, claims));
    ASSERT_TRUE(testing_support::run(clients().auth->signInWithEmailAndPassword(email, u"Secret-pass-1"_s)));

    auto restoring = TopBarRoutes::superAdminTopBar(container()).restoreAccess(u"fam"_s);
    EXPECT_EQ(testing_support::run(std::move(restoring)), staff);
    // Reads the account again through the server, so the test does not rest on the returned flag
    // alone.
    auto reading = backend().serverFirestore()->doc(u"accounts/fam"_s).get();
    const auto stored = testing_support::run(std::move(reading));
    ASSERT_TRUE(stored);
    const platform::Value* suspended = stored->data().find(u"suspendedAt"_s);
    ASSERT_TRUE(suspended);
    // Lifting a suspension leaves the field in place with a null value; after a refusal the date
    // must still be there.
    EXPECT_EQ(suspended->isNull(), staff);
}

INSTANTIATE_TEST_SUITE_P(Who, StaffBarRestoreWrite,
                         ::testing::Values(std::pair<const char*, bool>{"Staff", true},
                                           std::pair<const char*, bool>{"FamilyMember", false}),
                         [](const auto& info) { return std::string(info.param.first); });

}  // namespace
