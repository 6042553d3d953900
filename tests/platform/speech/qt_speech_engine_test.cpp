#include "platform/speech/qt_speech_engine.h"
#include "platform/core/error_codes.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Only engines named by the test are tried, so no speech service is started.
TEST(QtSpeechEngineTest, BuildsWithoutAnyEngineAndRefusesToSpeak) {
    {
        platform::QtSpeechEngine engine(QStringList{u"no-such-engine"_s});
        EXPECT_FALSE(engine.canSpeak());
        EXPECT_TRUE(engine.engineName().isEmpty());
        const platform::Expected<void> outcome = testing_support::run(engine.say(u"Hello"_s));
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().code, platform::errc::kUnavailable);
        engine.stop();
    }
    testing_support::drainEvents();
}

TEST(QtSpeechEngineTest, PrefersTheSpeechServiceThenTheLocalSynthesiser) {
    QStringList order = platform::QtSpeechEngine::preferredEngines();
    ASSERT_GE(order.size(), 2);
    EXPECT_EQ(order.mid(0, 2), (QStringList{u"speechd"_s, u"flite"_s}));
    EXPECT_EQ(order.removeDuplicates(), 0);
}

}  // namespace
