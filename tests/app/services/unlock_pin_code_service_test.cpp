/*
 * Checks the entry of the unlock PIN: which entries are accepted, how wrong ones are counted, and
 * the lock-out that follows too many. The count and the lock-out are kept in preferences, so a
 * second service on the same stored data must carry on where the first stopped. Time comes from
 * the fixture's fake clock, which the tests move by hand to reach the exact second at which a
 * lock-out ends.
 */
#include "app/services/unlock_pin_code_service.h"

#include "app/services/time_service.h"
#include "platform/preferences/async_preferences.h"
#include "platform/preferences/preference_file.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using family_testing::FamilyServicesTest;
using testing_support::run;

namespace {

class UnlockPinTest : public FamilyServicesTest {
protected:
    UnlockPinCodeService& pins() { return provider->unlockPinCodeService(); }
    // Takes the service as a parameter so that a test can also ask a second one, built on the same
    // stored state. No expected value means that no PIN is stored.
    bool compare(UnlockPinCodeService& service, const QString& entered, std::optional<QString> expected) {
        return run(service.compareUnlockPin(entered, std::move(expected)));
    }
    // Leaves the service locked from the clock's present moment, from which the tests count their
    // 180 seconds.
    void lockOut(UnlockPinCodeService& service) {
        for (int i = 0; i < UnlockPinCodeService::kMaxWrongTries; ++i)
            EXPECT_FALSE(compare(service, u"0000"_s, u"1234"_s));
    }
};

TEST_F(UnlockPinTest, ARightPinClearsTheWrongTries) {
    EXPECT_FALSE(compare(pins(), u"1111"_s, u"1234"_s));
    EXPECT_FALSE(compare(pins(), u"2222"_s, u"1234"_s));
    EXPECT_TRUE(compare(pins(), u"1234"_s, u"1234"_s));
    EXPECT_EQ(pins().wrongTries(), 0);
    // Two more wrong ones do not lock: the count started again.
    EXPECT_FALSE(compare(pins(), u"1111"_s, u"1234"_s));
    EXPECT_FALSE(compare(pins(), u"1111"_s, u"1234"_s));
    // If the first two wrong entries still counted, there would be four by now and this right PIN
    // would be refused.
    EXPECT_TRUE(compare(pins(), u"1234"_s, u"1234"_s));
}

TEST_F(UnlockPinTest, ThreeWrongPinsLockEntryForThreeMinutesWhateverIsTyped) {
    lockOut(pins());
    EXPECT_TRUE(pins().isLockedOut());
    EXPECT_EQ(pins().lastTimePinEntered()->toMSecsSinceEpoch(), clock.now().toMSecsSinceEpoch());
    // The right PIN is refused as well, and such an attempt does not start the wait afresh: the
    // lock-out still ends 180 s after it began.
    EXPECT_FALSE(compare(pins(), u"1234"_s, u"1234"_s));
    EXPECT_FALSE(compare(pins(), u"anything"_s, std::nullopt));  // even without a stored PIN
    clock.advance(179s);
    EXPECT_FALSE(compare(pins(), u"1234"_s, u"1234"_s));
    // At exactly 180 s entry is open again, so the last second of the lock-out is the 179th.
    clock.advance(1s);
    EXPECT_TRUE(compare(pins(), u"1234"_s, u"1234"_s));
    EXPECT_FALSE(pins().lastTimePinEntered());
}

// An absent PIN and an empty one differ: the first accepts whatever is typed, the second is
// compared like any other PIN.
TEST_F(UnlockPinTest, WithoutAStoredPinAnyEntryButWithAnEmptyOneOnlyAnEmptyEntry) {
    EXPECT_TRUE(compare(pins(), u"9999"_s, std::nullopt));
    EXPECT_FALSE(compare(pins(), u"9999"_s, u""_s));
    EXPECT_TRUE(compare(pins(), u""_s, u""_s));
}

TEST_F(UnlockPinTest, ALockOutOutlivesARestartOfTheProgram) {
    lockOut(pins());
    // Pending work runs first so that the lock-out reaches the preference file object; the flush
    // then puts it on disk, where the second reader looks.
    testing_support::drainEvents();
    ASSERT_TRUE(backend.preferenceFile().flush());
    clock.advance(60s);

    // The next program reads the same file from the data folder.
    platform::AsyncPreferences restarted(
        std::make_shared<platform::PreferenceFile>(dir.filePath(u"preferences.json"_s)));
    // Shares the clock but not the preferences object, so what it knows of the lock-out can only
    // come from the file. It is refused at 60 s and accepted at 60 + 120 = 180 s.
    UnlockPinCodeService next(provider->timeService(), clock, restarted);
    EXPECT_FALSE(compare(next, u"1234"_s, u"1234"_s));
    clock.advance(120s);
    EXPECT_TRUE(compare(next, u"1234"_s, u"1234"_s));
}

struct UnlockPinClockCase {
    const char* name;
    std::chrono::seconds step;  // the computer's clock is set by this much during the lock-out
};

// Adds only the parameter; the helpers and the clock come from UnlockPinTest.
class UnlockPinClockTest : public UnlockPinTest, public ::testing::WithParamInterface<UnlockPinClockCase> {};

TEST_P(UnlockPinClockTest, SettingTheClockNeitherEndsNorStretchesALockOut) {
    lockOut(pins());
    clock.advance(60s);
    // advance lets time pass, while this changes what the clock shows without any passing. The
    // lock-out must follow the first: 60 + 119 = 179 s is still locked, and one second more opens
    // it, whatever the step.
    clock.stepWall(GetParam().step);
    EXPECT_FALSE(compare(pins(), u"1234"_s, u"1234"_s));
    EXPECT_TRUE(pins().isLockedOut());
    clock.advance(119s);
    EXPECT_FALSE(compare(pins(), u"1234"_s, u"1234"_s));
    clock.advance(1s);
    EXPECT_TRUE(compare(pins(), u"1234"_s, u"1234"_s));
}

// Going back a day would stretch a lock-out measured by the shown time, and going ahead by three
// minutes or more would end it at once.
INSTANTIATE_TEST_SUITE_P(Cases, UnlockPinClockTest,
                         ::testing::Values(UnlockPinClockCase{"BackADay", -24h},
                                           UnlockPinClockCase{"AheadThreeMinutes", 3min},
                                           UnlockPinClockCase{"AheadADay", 24h}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnlockPinTest, UnreadableKeptStateCountsAsNone) {
    auto& store = backend.asyncPreferences();
    ASSERT_TRUE(run(store.set(QString::fromUtf16(UnlockPinCodeService::kWrongTriesKey), u"three"_s)));
    // Created after the bad text is stored, so this service meets it when it reads its count.
    UnlockPinCodeService fresh(provider->timeService(), clock, store);
    EXPECT_TRUE(compare(fresh, u"1234"_s, u"1234"_s));
}

}  // namespace

namespace {

// The back end compares; the count and the lock-out stay this computer's. A check that
// fails (no answer) neither accepts nor counts.
TEST_F(UnlockPinTest, ACheckByTheBackEndCountsItsWrongAnswersButNotItsFailures) {
    int asked = 0;
    // Stands in for the back end: "fail" gives an error, and other entries are compared with 2468.
    // The coroutine takes the text by value, so it has its own copy while it runs, and asked is a
    // reference, so the test sees each call.
    const auto backEnd = [&asked](QString typed) -> QCoro::Task<platform::Expected<bool>> {
        ++asked;
        if (typed == u"fail")
            co_return platform::Error{u"unavailable"_s, u"Function checkDeviceUnlockPin could not be reached"_s};
        co_return typed == u"2468";
    };
    // An error and a wrong PIN look the same to the caller, both false; the difference shows in
    // the count, which stays at 0 here and rises to 1 below.
    EXPECT_FALSE(run(pins().compareUnlockPinBy(u"fail"_s, backEnd)));
    EXPECT_EQ(pins().wrongTries(), 0);
    EXPECT_FALSE(run(pins().compareUnlockPinBy(u"1111"_s, backEnd)));
    EXPECT_EQ(pins().wrongTries(), 1);
    EXPECT_TRUE(run(pins().compareUnlockPinBy(u"2468"_s, backEnd)));
    EXPECT_EQ(pins().wrongTries(), 0);
    for (int i = 0; i < UnlockPinCodeService::kMaxWrongTries; ++i)
        EXPECT_FALSE(run(pins().compareUnlockPinBy(u"1111"_s, backEnd)));
    const int before = asked;
    // The back end would accept this PIN, so the refusal comes from the lock-out alone.
    EXPECT_FALSE(run(pins().compareUnlockPinBy(u"2468"_s, backEnd)));
    EXPECT_EQ(asked, before) << "locked out: the back end is not even asked";
}

}  // namespace
