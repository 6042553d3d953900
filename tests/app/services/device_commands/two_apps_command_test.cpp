#include "app/main/globals_provider.h"
#include "app/services/action_service.h"
#include "app/services/device_commands/device_command_processor.h"
#include "app/services/device_commands/public_address_lookup.h"
#include "app/services/global_data_holder.h"
#include "app/services/localisation_service_new.h"
#include "app/services/session_stopper.h"
#include "app/services/sign_out_shell.h"
#include "app/utils/secure_platform.h"
#include "tests/app/services/family_hub_fixture.h"
#include "tests/app/services/family_records.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;
namespace fr = family_records;

namespace {

struct AppScreens : SignOutShell {
    void navigateToDashboard() override {
        steps.append(u"dashboard"_s);
        if (holder) modesShown.append(holder->profileId.currentValue().value_or(u"-"_s));
    }
    GlobalDataHolder* holder = nullptr;
    QStringList modesShown;
    void replaceTo(const QString& route) override { steps.append(u"replace:"_s + route); }
    QStringList steps;
};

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

struct ServerClockAhead : AppTimeSource {
    QCoro::Task<platform::Expected<ValueMap>> getAppTime(QString, std::optional<QString>) override {
        co_return ValueMap{{u"clientTime"_s, Value(clientTime)}};
    }
    QString clientTime;
};

// The parent's computer and the child's, each its own App over the family's one back
// end: the parent's App gives commands, the child's carries out those addressed to it.
class TwoAppsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SecurePlatform::setEdition(u"desktop"_s);
        ASSERT_TRUE(world_.ok());
        const QString acc = u"accounts/a"_s;
        ASSERT_TRUE(world_.put(acc, {{u"name"_s, Value(u"Family"_s)}}));
        ASSERT_TRUE(world_.put(acc + u"/avatars/dad"_s, fr::avatar(u"Dad"_s, u"u-dad"_s, UserType::ACCOUNT_MANAGER)));
        ASSERT_TRUE(world_.put(acc + u"/avatars/kid"_s, fr::avatar(u"Kid"_s, u"u-kid"_s, UserType::CHILD)));
        ASSERT_TRUE(world_.put(acc + u"/profiles/school"_s, fr::mode(u"School"_s)));
        ASSERT_TRUE(world_.put(acc + u"/profiles/free"_s, fr::mode(u"Free"_s)));
        for (const QString& device : {u"parent-mac"_s, u"kid-mac"_s, u"other-mac"_s})
            ASSERT_TRUE(world_.put(u"devices/"_s + device, fr::device(device, u"a"_s)));

        // The child's App: the world's container.
        kid().setTimeCorrectionSources(&address_, &serverClock_);
        kidScreens_.holder = &world_.holder();
        world_.holder().setSignOutShell(&kidScreens_);
        world_.holder().setSessionStopper(&kidSessions_);
        start(world_.holder(), kid(), u"kid-mac"_s, u"kid"_s);

        // The parent's App, a second container over the same back end.
        parentTexts_ =
            std::make_unique<LocalisationServiceNew>(AppSharedPreferences::instance(), dir_.filePath(u"texts"_s));
        parent_ = std::make_unique<GlobalsProvider>(*parentTexts_, LogService::instance(), world_.backend().clients());
        parent_->globalDataHolder().setSignOutShell(&parentScreens_);
        parent_->globalDataHolder().setSessionStopper(&parentSessions_);
        start(parent_->globalDataHolder(), parent_->selectedDependenciesService(), u"parent-mac"_s, u"dad"_s);
    }
    void TearDown() override {
        for (SelectedDependenciesService* hub : {&kid(), &parent_->selectedDependenciesService()})
            ASSERT_TRUE(processEventsUntil([&] { return !hub->commandProcessor().isProcessing(); }));
        parent_->globalDataHolder().setSignOutShell(nullptr);
        parent_->globalDataHolder().setSessionStopper(nullptr);
        parent_.reset();
        world_.holder().setSignOutShell(nullptr);
        world_.holder().setSessionStopper(nullptr);
    }

    SelectedDependenciesService& kid() { return world_.hub(); }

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

    std::vector<Action> log() {
        auto read = testing_support::run(world_.store().collection(u"accounts/a/actions"_s).get());
        std::vector<Action> actions;
        if (read)
            for (const auto& document : read->docs())
                if (auto action = Action::fromDocumentSnapshot(document.id(), document.data()))
                    actions.push_back(*action);
        std::sort(actions.begin(), actions.end(),
                  [](const Action& a, const Action& b) { return a.createdAt < b.createdAt; });
        return actions;
    }

    Profile mode(const QString& id) {
        for (const Profile& m : *parent_->selectedDependenciesService().liveModes.currentValue())
            if (m.id == id) return m;
        return {};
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

TEST_F(TwoAppsTest, TheChildsComputerRunsEachCommandForItOnceInOrderAndNoneForAnother) {
    auto& parentHub = parent_->selectedDependenciesService();
    auto& actions = parent_->actionService();
    const Avatar dad = *parentHub.selectedAvatar.currentValue();
    Avatar kidAvatar;
    for (const Avatar& a : *parentHub.liveAvatars.currentValue())
        if (a.id == u"kid"_s) kidAvatar = a;
    serverClock_.clientTime = QLocale::c().toString(world_.clock().now().addSecs(30), u"M/dd/yyyy, hh:mm:ss AP"_s);

    actions.changeModeAction(dad, u"parent-mac"_s, kidAvatar, u"kid-mac"_s, mode(u"school"_s));
    world_.clock().advance(std::chrono::seconds(1));
    actions.timeCorrectionAction(dad, u"parent-mac"_s, u"kid-mac"_s);
    world_.clock().advance(std::chrono::seconds(1));
    actions.avatarLogoutAction(dad, u"parent-mac"_s, u"other-mac"_s);
    world_.clock().advance(std::chrono::seconds(1));
    actions.changeModeAction(dad, u"parent-mac"_s, kidAvatar, u"kid-mac"_s, mode(u"free"_s));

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
    EXPECT_TRUE(parentScreens_.steps.isEmpty());
    EXPECT_TRUE(parentSessions_.reasons.isEmpty());
    EXPECT_EQ(parent_->globalDataHolder().avatarId.currentValue(), u"dad"_s);
}

}  // namespace
