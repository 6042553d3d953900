/*
 * Checks that per-process objects live in a current state that a scope can replace. A state makes
 * a piece on first request and keeps it; a nested scope starts with fresh pieces and hands the
 * outer ones back when it ends. The last test shows the app's singletons and static settings
 * following the same rule.
 */
#include "app/utils/process_state.h"
#include "app/constants/generated_environment.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"
#include "app/utils/loc_key.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Null means destructors record nothing, so pieces that die outside the ordering test never write
// to its local vector.
std::vector<int>* endings = nullptr;

template <int N>
struct Piece {
    int value = N;
    ~Piece() {
        if (endings) endings->push_back(N);
    }
};

TEST(ProcessState, AStateIsCurrentWhileItsScopeLivesAndScopesNest) {
    ProcessState& outer = ProcessState::current();
    outer.get<Piece<1>>().value = 10;
    {
        ScopedProcessState inner;
        EXPECT_EQ(&ProcessState::current(), &inner.state());
        EXPECT_EQ(ProcessState::current().get<Piece<1>>().value, 1);  // fresh
        EXPECT_EQ(&ProcessState::current().get<Piece<1>>(), &inner.state().get<Piece<1>>());
    }
    EXPECT_EQ(&ProcessState::current(), &outer);
    EXPECT_EQ(outer.get<Piece<1>>().value, 10);
}

TEST(ProcessState, PiecesGoInTheReverseOrderOfMaking) {
    std::vector<int> ended;
    endings = &ended;
    {
        ProcessState state;
        state.get<Piece<2>>();
        state.get<Piece<3>>();
        // Asking again must not move the piece to the end: the order of first making is 2, 3, so
        // the pieces end as 3, 2.
        state.get<Piece<2>>();  // made once
        EXPECT_TRUE(ended.empty());
    }
    endings = nullptr;
    EXPECT_EQ(ended, (std::vector<int>{3, 2}));
}

TEST(ProcessState, TheAppsStaticsArePiecesOfTheCurrentState) {
    ScopedProcessState first;
    LogService& log = LogService::instance();
    AppSharedPreferences& preferences = AppSharedPreferences::instance();
    AppTimeZone::set(QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
    GeneratedEnvironment::set({{u"buildType"_s, u"prod"_s}});
    LocalisationTables::selectedLanguage() = LangEnum::DE;
    // The clock source gives microseconds, so 42000 reads as 42 in nowMillis once the inner scope
    // has ended.
    DeviceClock::use([] { return qint64(42'000); });
    {
        ScopedProcessState second;
        EXPECT_NE(&LogService::instance(), &log);
        EXPECT_NE(&AppSharedPreferences::instance(), &preferences);
        EXPECT_TRUE(AppTimeZone::isUtc());
        EXPECT_TRUE(GeneratedEnvironment::environment().isEmpty());
        EXPECT_EQ(LocalisationTables::selectedLanguage(), LangEnum::EN);
        EXPECT_NE(DeviceClock::nowMicros(), 42'000);
    }
    EXPECT_EQ(&LogService::instance(), &log);
    EXPECT_EQ(AppTimeZone::zone().id(), QByteArrayLiteral("Asia/Tokyo"));
    EXPECT_EQ(DeviceClock::nowMillis(), 42);
}

}  // namespace
