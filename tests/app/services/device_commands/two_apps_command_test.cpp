/*
 * Runs two complete Apps over one back end to follow commands from the computer that gives them to
 * the one that carries them out. The parent's App writes actions into the account's log, the
 * child's hub receives them, its processor changes the selection or the device record and marks
 * the entry, and the tests read the log from the server's side. One fixture leaves both Apps on
 * the back end's ordinary clients; the other signs each in as its own user under access rules.
 * Commands are spaced by moving the test clock, since the log is ordered by creation time.
 */
#include "app/main/globals_provider.h"
#include "app/services/action_service.h"
#include "app/services/device_commands/device_command_processor.h"
#include "app/services/device_commands/public_address_lookup.h"
#include "app/services/global_data_holder.h"
#include "app/services/localisation_service_new.h"
#include "app/services/session_stopper.h"
#include "app/services/sign_out_shell.h"
#include "app/utils/secure_platform.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/core/error_codes.h"
#include "server/rules/access_rules.h"
#include "server/rules/embedded_access_rules.h"
#include "tests/app/services/family_hub_fixture.h"
#include "tests/app/services/family_records.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::processEventsUntil;
namespace fr = family_records;

namespace {

// Notes dashboard visits and replaced routes. Going back to the first route is not logged here, so
// a change of mode leaves just "dashboard" in `steps`.
struct AppScreens : SignOutShell {
    void navigateToDashboard() override {
        steps.append(u"dashboard"_s);
        // Read while the dashboard is being opened, so the list gives the modes in the order in
        // which they took effect, with "-" for none.
        if (holder) modesShown.append(holder->profileId.currentValue().value_or(u"-"_s));
    }
    GlobalDataHolder* holder = nullptr;
    QStringList modesShown;
    void replaceTo(const QString& route) override { steps.append(u"replace:"_s + route); }
    QStringList steps;
};

// The stop completes at once, and a stop without a reason still leaves an entry, so an empty list
// means that no session was stopped.
struct AppSessions : SessionStopper {
    QCoro::Task<void> stopSession(std::optional<QString> reason) override {
        reasons.append(reason.value_or(u"(none)"_s));
        co_return;
    }
    QStringList reasons;
};

struct LoopbackAddress : PublicAddressLookup {
    QCoro::Task<platform::Expected<QString>> publicAddress() override { co_return u"127.0.0.1"_s; }
};

// Returns a fixed text that does not move with the test clock. The longer a time correction waits
// after the text was set, the smaller the offset it finds.
struct ServerClockAhead : AppTimeSource {
    QCoro::Task<platform::Expected<ValueMap>> getAppTime(QString, std::optional<QString>) override {
        co_return ValueMap{{u"clientTime"_s, Value(clientTime)}};
    }
    QString clientTime;
};

// The parent's computer and the child's, each its own App over the family's one back
// end: the parent's App gives commands, the child's carries out those addressed to it.
// The child's App is the world's container; the parent's a second one over `clients`.
class TwoAppsBase : public ::testing::Test {
protected:
    // The account's fields come from the caller because the signed-in tests also have to name the
    // managers. All three computers belong to the family, so a command for "other-mac" is a valid
    // one that merely has another target.
    void seedFamily(const ValueMap& account) {
        const QString acc = u"accounts/a"_s;
        ASSERT_TRUE(world_.put(acc, account));
        ASSERT_TRUE(world_.put(acc + u"/avatars/dad"_s, fr::avatar(u"Dad"_s, u"u-dad"_s, UserType::ACCOUNT_MANAGER)));
        ASSERT_TRUE(world_.put(acc + u"/avatars/kid"_s, fr::avatar(u"Kid"_s, u"u-kid"_s, UserType::CHILD)));
        for (const QString& mode : {u"school"_s, u"free"_s, u"homework"_s})
            ASSERT_TRUE(world_.put(acc + u"/profiles/"_s + mode, fr::mode(mode)));
        for (const QString& device : {u"parent-mac"_s, u"kid-mac"_s, u"other-mac"_s})
            ASSERT_TRUE(world_.put(u"devices/"_s + device, fr::device(device, u"a"_s)));
    }
    // The time sources and the recorders are attached before the hub starts, because commands may
    // be processed from its first list on.
    void startKid() {
        kid().setTimeCorrectionSources(&address_, &serverClock_);
        kidScreens_.holder = &world_.holder();
        world_.holder().setSignOutShell(&kidScreens_);
        world_.holder().setSessionStopper(&kidSessions_);
        start(world_.holder(), kid(), u"kid-mac"_s, u"kid"_s);
    }
    // The provider works on a reference to the texts, so these are made first; being declared
    // before `parent_`, they also outlive it. The recorders are attached before the hub starts, as
    // for the child.
    void startParent(const platform::BackendClients& clients) {
        parentTexts_ =
            std::make_unique<LocalisationServiceNew>(AppSharedPreferences::instance(), dir_.filePath(u"texts"_s));
        parent_ = std::make_unique<GlobalsProvider>(*parentTexts_, LogService::instance(), clients);
        parent_->globalDataHolder().setSignOutShell(&parentScreens_);
        parent_->globalDataHolder().setSessionStopper(&parentSessions_);
        start(parent_->globalDataHolder(), parent_->selectedDependenciesService(), u"parent-mac"_s, u"dad"_s);
    }
    // GoogleTest runs this even if SetUp stopped early, so the parent's App may not exist. Both
    // processors must be idle first, because the recorders are detached next and a command in
    // progress still needs them.
    void TearDown() override {
        if (parent_) {
            for (SelectedDependenciesService* hub : {&kid(), &parent_->selectedDependenciesService()})
                ASSERT_TRUE(processEventsUntil([&] { return !hub->commandProcessor().isProcessing(); }));
            parent_->globalDataHolder().setSignOutShell(nullptr);
            parent_->globalDataHolder().setSessionStopper(nullptr);
            // The parent's App goes while the world's back end, which it uses, is still there.
            parent_.reset();
        }
        world_.holder().setSignOutShell(nullptr);
        world_.holder().setSessionStopper(nullptr);
    }

    SelectedDependenciesService& kid() { return world_.hub(); }

    // The ids go in before the hub starts, and the wait ensures that the first values are there,
    // since the tests dereference the selected avatar and the modes without checking.
    static void start(GlobalDataHolder& holder, SelectedDependenciesService& hub, const QString& device,
                      const QString& avatar) {
        holder.deviceId.add(device);
        holder.accountId.add(u"a"_s);
        holder.avatarId.add(avatar);
        hub.init();
        ASSERT_TRUE(processEventsUntil([&] {
            return hub.selectedDevice.currentValue() && hub.selectedAvatar.currentValue() &&
                   hub.liveModes.currentValue() && hub.unhandledActions.currentValue();
        }));
    }

    // The account's log as the back end holds it, oldest first.
    std::vector<Action> log() {
        // A failed read gives an empty list. The tests poll for a size of 4, so they simply try
        // again.
        auto read = testing_support::run(world_.backend().serverFirestore()->collection(u"accounts/a/actions"_s).get());
        std::vector<Action> actions;
        if (read)
            for (const auto& document : read->docs())
                if (auto action = Action::fromDocumentSnapshot(document.id(), document.data()))
                    actions.push_back(*action);
        // Entries with equal creation times would come out in no defined order, and the tests
        // address entries by index. That is why the clock is moved by a second between commands.
        std::sort(actions.begin(), actions.end(),
                  [](const Action& a, const Action& b) { return a.createdAt < b.createdAt; });
        return actions;
    }
    // Reads the stored record without going through an App's client, for the tests in which the
    // rules judge such reads.
    std::optional<ValueMap> deviceAsServer(const QString& id) {
        auto read = testing_support::run(world_.backend().serverFirestore()->doc(u"devices/"_s + id).get());
        return read && read->exists() ? std::optional(read->data()) : std::nullopt;
    }

    // Returns a copy, which stays valid when a new list replaces the old one. An unknown id gives
    // a default Profile and no failure, so a misspelt id shows up only later, in the command built
    // from it.
    static Profile modeOf(SelectedDependenciesService& hub, const QString& id) {
        for (const Profile& m : *hub.liveModes.currentValue())
            if (m.id == id) return m;
        return {};
    }
    // Like `modeOf`, this needs a list that has already arrived and gives a default Avatar for an
    // unknown id.
    static Avatar avatarOf(SelectedDependenciesService& hub, const QString& id) {
        for (const Avatar& a : *hub.liveAvatars.currentValue())
            if (a.id == id) return a;
        return Avatar();
    }

    QTemporaryDir dir_;
    testing_support::FamilyHubWorld world_;
    std::unique_ptr<LocalisationServiceNew> parentTexts_;
    std::unique_ptr<GlobalsProvider> parent_;
    LoopbackAddress address_;
    ServerClockAhead serverClock_;
    AppScreens kidScreens_;
    AppScreens parentScreens_;
    AppSessions kidSessions_;
    AppSessions parentSessions_;
};

class TwoAppsTest : public TwoAppsBase {
protected:
    // The family is stored before either App starts, since `start` waits for the device, avatar
    // and modes to be found. Both Apps share the back end's own clients here, so nobody has to
    // sign in.
    void SetUp() override {
        SecurePlatform::setEdition(u"desktop"_s);
        ASSERT_TRUE(world_.ok());
        seedFamily({{u"name"_s, Value(u"Family"_s)}});
        startKid();
        startParent(world_.backend().clients());
    }
    Profile mode(const QString& id) { return modeOf(parent_->selectedDependenciesService(), id); }
};

// The log ends up as 0 change to school, 1 time correction, 2 sign-out for the third computer and
// 3 change to free; the checks below use these indexes.
TEST_F(TwoAppsTest, TheChildsComputerRunsEachCommandForItOnceInOrderAndNoneForAnother) {
    auto& parentHub = parent_->selectedDependenciesService();
    auto& actions = parent_->actionService();
    const Avatar dad = *parentHub.selectedAvatar.currentValue();
    Avatar kidAvatar;
    for (const Avatar& a : *parentHub.liveAvatars.currentValue())
        if (a.id == u"kid"_s) kidAvatar = a;
    // The text is fixed now, before the clock is moved, so the expected offset has to allow for
    // the seconds added below.
    serverClock_.clientTime = QLocale::c().toString(world_.clock().now().addSecs(30), u"M/dd/yyyy, hh:mm:ss AP"_s);

    actions.changeModeAction(dad, u"parent-mac"_s, kidAvatar, u"kid-mac"_s, mode(u"school"_s));
    // Gives the next command a later creation time; the event loop does not run between these
    // calls, so the commands pile up before the child's computer handles them.
    world_.clock().advance(std::chrono::seconds(1));
    actions.timeCorrectionAction(dad, u"parent-mac"_s, u"kid-mac"_s);
    world_.clock().advance(std::chrono::seconds(1));
    actions.avatarLogoutAction(dad, u"parent-mac"_s, u"other-mac"_s);
    world_.clock().advance(std::chrono::seconds(1));
    actions.changeModeAction(dad, u"parent-mac"_s, kidAvatar, u"kid-mac"_s, mode(u"free"_s));

    // Entry 2 is left out on purpose: nobody carries it out, and waiting for its mark would never
    // succeed.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto entries = log();
        return entries.size() == 4 && entries[0].doneAt && entries[1].doneAt && entries[3].doneAt;
    }));
    const auto entries = log();
    // Carried out once each, in the order given: the last mode asked for stays.
    EXPECT_EQ(kidScreens_.modesShown, (QStringList{u"school"_s, u"free"_s}));
    EXPECT_EQ(world_.holder().profileId.currentValue(), u"free"_s);
    ASSERT_TRUE(processEventsUntil([&] {
        auto device = testing_support::run(world_.store().doc(u"devices/kid-mac"_s).get());
        // The server's answer was taken 30 s ahead; the clock moved 3 s before it ran.
        return device && device->data().value(u"timeOffset") == Value(27);
    }));
    // The command for a third computer stays open; the parent's computer ran nothing.
    EXPECT_FALSE(entries[2].doneAt || entries[2].failedAt);
    // "parent-mac" is the sender of these commands, not their target. Its hub sees the same log
    // and must leave it alone.
    EXPECT_TRUE(parentScreens_.steps.isEmpty());
    EXPECT_TRUE(parentSessions_.reasons.isEmpty());
    EXPECT_EQ(parent_->globalDataHolder().avatarId.currentValue(), u"dad"_s);
}

// The same two computers with the store's access rules on: each App is signed in as
// its own user, on its own sign-in client, and every request is judged as that user's.
class TwoSignedInAppsTest : public TwoAppsBase {
protected:
    // The order is fixed by what each step needs: the users come first because the account names
    // the father's uid, the records are written before the rules are set up, and each App signs in
    // before its hub starts to read.
    void SetUp() override {
        SecurePlatform::setEdition(u"desktop"_s);
        ASSERT_TRUE(world_.ok());
        dadUid_ = member(u"dad@family.test"_s);
        kidUid_ = member(u"kid@family.test"_s);
        // Only the father manages the family.
        seedFamily({{u"name"_s, Value(u"Family"_s)}, {u"accountManagers"_s, Value(ValueList{Value(dadUid_)})}});
        ASSERT_TRUE(world_.put(u"users/"_s + dadUid_, fr::user(u"a"_s, dadUid_, u"dad"_s)));
        ASSERT_TRUE(world_.put(u"users/"_s + kidUid_, fr::user(u"a"_s, kidUid_, u"kid"_s)));
        rules_ = std::make_unique<server::EmbeddedAccessRules>(world_.backend());

        // The child's App signs in on the back end's own client.
        ASSERT_TRUE(
            testing_support::run(world_.backend().auth().signInWithEmailAndPassword(u"kid@family.test"_s, kPassword)));
        // The child's hub reads through the client that has just signed in, so starting it earlier
        // would have its first reads judged without a user.
        startKid();

        // The father's App: its own sign-in and a document client judged as its user.
        parentAuth_ =
            std::make_unique<platform::AuthClient>(world_.backend().authStore(), dir_.filePath(u"dad-session.json"_s));
        ASSERT_TRUE(testing_support::run(parentAuth_->signInWithEmailAndPassword(u"dad@family.test"_s, kPassword)));
        // Looks up the user and the stored record at each call instead of fixing them now, so a
        // sign-out or a disabled account changes the next answer. The captured pointers require
        // the sign-in client and the store to outlive the rules that hold this function.
        auto caller = [auth = parentAuth_.get(),
                       store = &world_.backend().authStore()]() -> std::optional<server::Caller> {
            const auto user = auth->currentUser();
            const auto record = user ? store->userByUid(user->uid) : std::nullopt;
            if (!record || record->disabled) return std::nullopt;
            return server::Caller::fromClaims(record->uid, record->customClaims);
        };
        parentDocuments_ = world_.backend().firestore()->clientWith(std::make_shared<server::AccessRules>(caller));
        // A copy of the back end's set in which only sign-in and documents are replaced; the
        // remaining clients are shared by both Apps.
        platform::BackendClients clients = world_.backend().clients();
        clients.auth = parentAuth_.get();
        clients.documents = parentDocuments_.get();
        startParent(clients);
    }
    // The base takes down the parent's App first, because that App holds plain pointers to the
    // document and sign-in clients. The document client follows, then the rules; the sign-in
    // client used by the caller function goes last, with the fixture's members.
    void TearDown() override {
        TwoAppsBase::TearDown();
        parentDocuments_.reset();
        rules_.reset();
    }

    // A user of the family "a" (by the claim the server gives members).
    QString member(const QString& email) {
        // GoogleTest's fatal assertions cannot be used in a function that returns a value, so a
        // failure is reported and an empty uid is returned.
        auto created = testing_support::run(world_.backend().authStore().createUser(email, kPassword));
        EXPECT_TRUE(created);
        if (!created) return {};
        // The claim is set before either App signs in, and the father's caller function passes it
        // on to the rules as part of his identity.
        EXPECT_TRUE(world_.backend().authStore().setCustomClaims(created->uid, {{u"account_id"_s, Value(u"a"_s)}}));
        return created->uid;
    }

    static inline const QString kPassword = u"Family-pass-1"_s;
    QString dadUid_;
    QString kidUid_;
    std::unique_ptr<server::EmbeddedAccessRules> rules_;
    std::unique_ptr<platform::AuthClient> parentAuth_;
    std::unique_ptr<platform::firestore::Firestore> parentDocuments_;
};

// Shows both sides of the rule: the child's own request never reaches the log, while the manager's
// commands travel the same path and are carried out.
TEST_F(TwoSignedInAppsTest, TheChildsComputerRunsTheManagersCommandsOnceAndNeverOneTheChildGaveItself) {
    auto& parentHub = parent_->selectedDependenciesService();
    const Avatar dad = *parentHub.selectedAvatar.currentValue();
    const Avatar kidAvatar = avatarOf(parentHub, u"kid"_s);
    serverClock_.clientTime = QLocale::c().toString(world_.clock().now().addSecs(30), u"M/dd/yyyy, hh:mm:ss AP"_s);

    // The child asks its own computer for the free mode: the store refuses it, whether
    // written through the action log or straight into the collection.
    world_.actions().changeModeAction(kidAvatar, u"kid-mac"_s, kidAvatar, u"kid-mac"_s, modeOf(kid(), u"free"_s));
    // Complete and correctly addressed, with all three targets filled in, so a refusal can only
    // come from who is asking and not from a missing field.
    const Action own(u"Change mode request"_s, TimeService::now(), u"kid-mac"_s, u"Free for me"_s, u"u-kid"_s,
                     u"u-kid"_s,
                     {.payload = Value(ValueMap{{u"targetUserId"_s, Value(u"u-kid"_s)},
                                                {u"targetAvatarId"_s, Value(u"kid"_s)},
                                                {u"targetModeId"_s, Value(u"free"_s)}}),
                      .targetDeviceId = u"kid-mac"_s});
    EXPECT_FALSE(testing_support::run(world_.actions().setAndWait(own)));
    // Goes past the action service and straight to the collection, so the refusal has to come from
    // the store; the error code separates it from, say, a lost connection.
    const auto written =
        testing_support::run(world_.store().collection(u"accounts/a/actions"_s).doc(u"forged"_s).set(own.forRequest()));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, QString(platform::errc::kPermissionDenied));

    // The father's commands: two changes of mode and a time correction for the child's
    // computer, a sign-out for another.
    auto& actions = parent_->actionService();
    // Here the clock is moved before the first command as well, which makes four steps in all
    // after the server's text was fixed.
    world_.clock().advance(std::chrono::seconds(1));
    actions.changeModeAction(dad, u"parent-mac"_s, kidAvatar, u"kid-mac"_s, modeOf(parentHub, u"school"_s));
    world_.clock().advance(std::chrono::seconds(1));
    actions.timeCorrectionAction(dad, u"parent-mac"_s, u"kid-mac"_s);
    world_.clock().advance(std::chrono::seconds(1));
    actions.avatarLogoutAction(dad, u"parent-mac"_s, u"other-mac"_s);
    world_.clock().advance(std::chrono::seconds(1));
    // The last mode is homework and not free, because free is what the child asked for: if that
    // request had slipped through, "free" would appear among the modes shown.
    actions.changeModeAction(dad, u"parent-mac"_s, kidAvatar, u"kid-mac"_s, modeOf(parentHub, u"homework"_s));

    ASSERT_TRUE(processEventsUntil([&] {
        const auto entries = log();
        return entries.size() == 4 && entries[0].doneAt && entries[1].doneAt && entries[3].doneAt;
    }));
    const auto entries = log();
    // Only the father's commands are in the log; each was carried out once, in order,
    // and marked by the child's computer.
    for (const Action& entry : entries) EXPECT_EQ(entry.userId, u"u-dad"_s);
    EXPECT_EQ(kidScreens_.modesShown, (QStringList{u"school"_s, u"homework"_s}));
    EXPECT_EQ(world_.holder().profileId.currentValue(), u"homework"_s);
    // A command can settle by failing too, so the absence of a failure mark is checked next to the
    // done marks.
    EXPECT_FALSE(entries[0].failedAt || entries[1].failedAt || entries[3].failedAt);
    ASSERT_TRUE(processEventsUntil([&] {
        const auto device = deviceAsServer(u"kid-mac"_s);
        // 30 s ahead when the text was fixed, less the 4 s by which the clock was moved before the
        // command ran.
        return device && device->value(u"timeOffset") == Value(26);
    }));
    // The command for a third computer stays open; the father's computer ran nothing.
    EXPECT_FALSE(entries[2].doneAt || entries[2].failedAt);
    // The father's App can read the commands it wrote, but none is addressed to its computer, so
    // its screens, session and selection stay as they were.
    EXPECT_TRUE(parentScreens_.steps.isEmpty());
    EXPECT_TRUE(parentSessions_.reasons.isEmpty());
    EXPECT_EQ(parent_->globalDataHolder().avatarId.currentValue(), u"dad"_s);
}

}  // namespace
