/*
 * Runs the sessions page, the session detail and the manual-session dialog against a family's
 * store. The fixture stores a child and a parent and selects the parent; the tests add sessions
 * with times relative to the fixture's clock. Pages come from the page table and dialogs mostly
 * from the openers, so their wiring is tested too. Work started in a dialog is followed by pumping
 * events until the store or the widget shows the result.
 */
#include "app/root/sessions_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/main_page_table.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/widget/table/table_enums.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/root/family_routes_fixture.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The sessions screens as the roots build them, over the store of a signed-in family
// with one child and the signed-in parent selected.
class SessionsRoutesTest : public FamilyRoutesFixture {
protected:
    void SetUp() override {
        FamilyRoutesFixture::SetUp();
        // A fatal failure in the base set-up returns from that function only, so it has to be
        // checked here before the store is used.
        if (HasFatalFailure()) return;
        storeAvatar(u"mia"_s, u"Mia"_s, UserType::CHILD);
        storeAvatar(u"ann"_s, u"Ann"_s, UserType::ACCOUNT_MANAGER);
        // Selected after both avatars are stored, so the chosen id already has a document behind
        // it.
        container().globalDataHolder().avatarId.add(u"ann"_s);
        fillOpeners(container());
    }
    void storeAvatar(const QString& id, const QString& name, UserType type) {
        Avatar avatar;
        avatar.id = id;
        avatar.name = name;
        avatar.userType = type;
        store(u"accounts/fam/avatars/"_s + id, *avatar.forRequest());
    }
    // The offset createdFromNow is in seconds and negative for the past: -600 puts the start ten
    // minutes before the fixture's clock, as now - 600,000 in milliseconds.
    void storeSession(const QString& id, const QString& avatarId, qint64 createdFromNow, bool finished) {
        const qint64 now = clock().micros() / 1000;
        Session s;
        s.id = id;
        s.avatarId = avatarId;
        s.deviceId = u"mac"_s;
        s.profileId = u"school"_s;
        s.createdAt = platform::Timestamp::fromMillisecondsSinceEpoch(now + createdFromNow * 1000);
        // The same five seconds ago for a session of any age, so a list that went by this field
        // could not tell yesterday's session from today's.
        s.updatedAt = platform::Timestamp::fromMillisecondsSinceEpoch(now - 5000);
        s.finished = finished;
        s.secondsOnline = 600;
        store(u"accounts/fam/sessions/"_s + id, *s.forRequest());
    }
    // Returns null, with a failure recorded, if the route gives another page type; callers assert
    // on the result. EXPECT is used since ASSERT cannot stand in a function that returns a value.
    SessionsScreenMobileWeb* showPage(const Value& arguments = Value()) {
        auto* page = MainPageTable::makePage(container(), {u"/sessions"_s, arguments}, std::nullopt, nullptr);
        page_ = page;
        // The page is made without a parent; adding it to the layout puts it under the window.
        window().layout()->addWidget(page);
        page->show();
        auto* typed = qobject_cast<SessionsScreenMobileWeb*>(page);
        EXPECT_NE(typed, nullptr);
        if (typed) EXPECT_TRUE(testing_support::processEventsUntil([typed] { return typed->table() != nullptr; }));
        return typed;
    }
    // Lists the row ids from top to bottom, so one comparison checks both which rows are there and
    // their order.
    static QStringList rowIds(AdvancedTableWidget* table) {
        QStringList ids;
        for (int row = 0; row < table->model().rowCount(); ++row)
            ids.append(table->model().index(row, 0).data(AdvancedTableModel::RowTestIdRole).toString());
        return ids;
    }
};

// The route's page reads today's sessions from the store, running first then newest; the
// per-child tab's pair filters them to the child.
TEST_F(SessionsRoutesTest, ThePageListsTodaysSessionsFromTheStore) {
    // Five sessions, three expected: "yesterday" is 24 hours old and "parent" belongs to the other
    // avatar. The offset of "older" has to fall on the same day as the clock, so the clock must
    // stand at least an hour past midnight.
    storeSession(u"older"_s, u"mia"_s, -3600, true);
    storeSession(u"newer"_s, u"mia"_s, -600, true);
    storeSession(u"running"_s, u"mia"_s, -1800, false);
    storeSession(u"parent"_s, u"ann"_s, -60, true);
    storeSession(u"yesterday"_s, u"mia"_s, -86'400, true);
    SessionsScreenMobileWeb* page = showPage();
    ASSERT_TRUE(page);
    AdvancedTableWidget* table = page->table();
    // The row count alone could match while a pass or a fill is still going on, so the ids are
    // read only after both have ended.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        return !table->engine().isPassRunning() && !table->model().isFilling() && table->model().rowCount() == 3;
    }));
    // "running" started 1800 s ago, before "newer" at 600 s, yet comes first because it is
    // unfinished. The finished two follow by start time.
    EXPECT_EQ(rowIds(table), (QStringList{u"tid_session_running"_s, u"tid_session_newer"_s, u"tid_session_older"_s}));
    delete page_.data();

    // The argument is a list of avatar id and filter type name. With "ann" it brings up the one
    // session that the first page left out.
    const Value pair(ValueList{Value(u"ann"_s), Value(enumName(DataFilterTypeEnum::DATA_GRID))});
    page = showPage(pair);
    ASSERT_TRUE(page);
    table = page->table();
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        return !table->engine().isPassRunning() && !table->model().isFilling() && table->model().rowCount() == 1;
    }));
    EXPECT_EQ(rowIds(table), QStringList{u"tid_session_parent"_s});
}

// Both openers are filled; the detail's stop stores the sign-out command for the
// session's device and then the finished session.
TEST_F(SessionsRoutesTest, StoppingFromTheDetailCommandsTheDeviceThenFinishesTheSession) {
    ASSERT_TRUE(Openers::current().sessionDetail);
    ASSERT_TRUE(Openers::current().addManualSession);
    storeSession(u"running"_s, u"mia"_s, -600, false);
    Openers::current().sessionDetail(opener(), u"running"_s);
    SessionDetailDialog* dialog = nullptr;
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        dialog = window().findChild<SessionDetailDialog*>();
        return dialog && dialog->stopButton();
    }));
    // Held until the test ends but not waited on; progress is read from the store while events are
    // pumped.
    auto stopping = dialog->stop();
    (void)stopping;
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto session = stored(u"accounts/fam/sessions/running"_s);
        return session && session->find(u"finished") && *session->find(u"finished") == Value(true);
    }));
    // Read without a further wait: the command is stored before the session is finished, and the
    // finished session has just been seen.
    auto actions = testing_support::run(backend().serverFirestore()->collection(u"accounts/fam/actions"_s).get());
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->docs().size(), 1u);
    const ValueMap command = actions->docs().front().data();
    EXPECT_EQ(*command.find(u"action"), Value(u"Avatar logout"_s));
    // The device id that storeSession gave the session, so the command goes to where the session
    // runs.
    EXPECT_EQ(*command.find(u"targetDeviceId"), Value(u"mac"_s));
    // The dialog drops its stop button once it has learned that the session is finished.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return dialog->stopButton() == nullptr; }));
}

// The manual dialog writes one finished session, stamped now, to the store.
TEST_F(SessionsRoutesTest, TheManualDialogWritesOneSession) {
    Profile school;
    school.id = u"school"_s;
    school.name = u"School"_s;
    // The link is "avat_" plus the avatar id, which ties this mode to the child the dialog is
    // opened for.
    school.linkedSmartIds = {u"avat_mia"_s};
    auto mode = school.forRequest();
    ASSERT_TRUE(mode);
    store(u"accounts/fam/profiles/school"_s, *mode);
    Openers::current().addManualSession(opener(), u"mia"_s);
    AddManualSessionDialog* dialog = nullptr;
    // On a time-out the message tells the cases apart: -1 for no dialog, 1 for one still waiting,
    // 0 for one that has loaded but offers no mode.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        dialog = window().findChild<AddManualSessionDialog*>();
        return dialog && !dialog->isWaiting() && !dialog->offeredModes().empty();
    })) << (dialog ? dialog->isWaiting() : -1);
    dialog->chooseMode(u"school"_s);
    dialog->setDuration(600);
    // The id exists before saving, which lets the test look for the exact document below.
    const QString id = dialog->sessionId();
    EXPECT_FALSE(id.isEmpty());
    auto saving = dialog->save();
    (void)saving;
    ASSERT_TRUE(
        testing_support::processEventsUntil([&] { return stored(u"accounts/fam/sessions/"_s + id).has_value(); }));
    const ValueMap session = *stored(u"accounts/fam/sessions/"_s + id);
    EXPECT_EQ(*session.find(u"avatarId"), Value(u"mia"_s));
    EXPECT_EQ(*session.find(u"finished"), Value(true));
    EXPECT_EQ(*session.find(u"deviceId"), Value(QString()));
    // Equal stamps show that one time was used for both fields.
    EXPECT_EQ(*session.find(u"createdAt"), *session.find(u"updatedAt"));
}

}  // namespace

namespace {

// A member who does not manage the family may not command a device: the refused
// command leaves the session running (not marked stopped while the child goes on), and
// the dialog says the stop failed.
TEST_F(SessionsRoutesTest, ARefusedCommandLeavesTheSessionRunning) {
    // The manager list no longer holds the signed-in user, which is what makes the back end refuse
    // the command.
    store(u"accounts/fam"_s, {{u"accountManagers"_s, Value(ValueList{Value(u"someone-else"_s)})}});
    // The session is the caller's own, so marking it finished alone would be allowed.
    Avatar own;
    own.id = u"own"_s;
    own.name = u"Own"_s;
    own.userId = uid_;
    store(u"accounts/fam/avatars/own"_s, *own.forRequest());
    storeSession(u"running"_s, u"own"_s, -600, false);
    // The route's own dependencies are used with just the toast replaced, so the stop takes its
    // real way and the outcome can be recorded.
    auto dependencies = SessionsRoutes::sessionDetail(container());
    std::vector<ToastType> toasts;
    dependencies.showToast = [&toasts](const QString&, ToastType type) { toasts.push_back(type); };
    auto* dialog = new SessionDetailDialog(u"running"_s, std::move(dependencies));
    window().layout()->addWidget(dialog);
    dialog->show();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return dialog->stopButton() != nullptr; }));
    auto stopping = dialog->stop();
    (void)stopping;
    // The toast marks the end of the attempt; reading the store earlier could pass before anything
    // had been tried.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts, std::vector<ToastType>{ToastType::ERROR});
    const auto session = stored(u"accounts/fam/sessions/running"_s);
    ASSERT_TRUE(session);
    EXPECT_EQ(*session->find(u"finished"), Value(false));
    auto actions = testing_support::run(backend().serverFirestore()->collection(u"accounts/fam/actions"_s).get());
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->docs().empty());
    // The toast callback holds a reference to the local vector, so the dialog has to go before the
    // vector does.
    delete dialog;
}

}  // namespace
