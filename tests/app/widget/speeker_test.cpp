/*
 * Tests a button that reads a text aloud, using a fake speech engine that notes requests in a
 * shared record. The button receives two functions, one that makes an engine and one that shows a
 * toast, and both write to that record. A tap creates the engine if there is none yet, passes it
 * the current text and turns a failure into an error toast. Engine replies are handled in tasks,
 * so the tests drain the event loop before they read most results.
 */
#include "app/widget/speeker.h"
#include "platform/core/error_codes.h"
#include "platform/speech/qt_speech_engine.h"
#include "tests/support/test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What the engines of one button were asked.
struct SpeekerRecord {
    // Counts engines actually made; a factory call that returns null is not included.
    int created = 0;
    QStringList said;
    int stops = 0;
    std::vector<std::pair<QString, ToastType>> toasts;
};

// Speaks nothing: it writes down each request and answers at once, or with `failure`.
class RecordingSpeechEngine : public platform::SpeechEngine {
public:
    RecordingSpeechEngine(std::shared_ptr<SpeekerRecord> record, std::optional<platform::Error> failure)
        : record_(std::move(record)), failure_(std::move(failure)) {}

    // Takes the text by value, so the coroutine owns its copy. It finishes without suspending on
    // anything.
    QCoro::Task<platform::Expected<void>> say(QString text) override {
        record_->said.append(text);
        // A default outcome means success; it is replaced only when the test supplied a failure.
        platform::Expected<void> outcome;
        if (failure_) outcome = *failure_;
        co_return outcome;
    }
    void stop() override { ++record_->stops; }

private:
    // Shared with the fixture and the button's functions, so the record can still be read after
    // the engine is destroyed.
    std::shared_ptr<SpeekerRecord> record_;
    std::optional<platform::Error> failure_;
};

class SpeekerTest : public ::testing::Test {
protected:
    // A button whose engine records; `engine` false: no engine can be made.
    std::unique_ptr<Speeker> button(const QString& text, bool engine = true,
                                    std::optional<platform::Error> failure = std::nullopt) {
        // The functions capture this copy of the pointer and not the fixture, so each holds its
        // own share of the record.
        auto shared = record;
        Speeker::Dependencies dependencies{
            .createEngine = [shared, engine, failure]() -> std::unique_ptr<platform::SpeechEngine> {
                // Returns before the counter is raised, which models a machine without any speech
                // engine.
                if (!engine) return nullptr;
                ++shared->created;
                return std::make_unique<RecordingSpeechEngine>(shared, failure);
            },
            .showToast = [shared](const QString& text, ToastType type) { shared->toasts.emplace_back(text, type); },
        };
        auto made = std::make_unique<Speeker>(std::move(dependencies), text);
        made->show();
        return made;
    }

    std::shared_ptr<SpeekerRecord> record = std::make_shared<SpeekerRecord>();
};

TEST_F(SpeekerTest, MakesItsEngineAtTheFirstTapAndReadsTheTextAtEveryTap) {
    auto speeker = button(u"Feed the cat"_s);
    EXPECT_EQ(speeker->size(), QSize(32, 32));
    EXPECT_EQ(speeker->accessibleName(), u"Feed the cat"_s);
    testing_support::drainEvents();
    EXPECT_EQ(record->created, 0) << "a button never tapped touches no speech facility";
    EXPECT_FALSE(speeker->hasEngine());

    QTest::mouseClick(speeker.get(), Qt::LeftButton);
    testing_support::drainEvents();
    EXPECT_EQ(record->created, 1);
    EXPECT_EQ(record->said, QStringList{u"Feed the cat"_s});

    // A second tap speaks again with the same engine; Enter and Space speak as a tap.
    QTest::mouseClick(speeker.get(), Qt::LeftButton);
    // The key presses below are meant for the button, so it takes the focus first.
    speeker->setFocus();
    QTest::keyClick(speeker.get(), Qt::Key_Return);
    QTest::keyClick(speeker.get(), Qt::Key_Space);
    testing_support::drainEvents();
    EXPECT_EQ(record->created, 1);
    // Two clicks, Return and Space make four requests, while the engine count stays at one.
    EXPECT_EQ(record->said.size(), 4);

    // The text given last is the one read, and the button's name follows it.
    speeker->setSpokenText(u"Walk the dog"_s);
    QTest::mouseClick(speeker.get(), Qt::LeftButton);
    testing_support::drainEvents();
    EXPECT_EQ(record->said.last(), u"Walk the dog"_s);
    EXPECT_EQ(speeker->accessibleName(), u"Walk the dog"_s);
    EXPECT_TRUE(record->toasts.empty());
}

TEST_F(SpeekerTest, StopsItsSpeechWhenTheButtonGoes) {
    auto tapped = button(u"Tidy up"_s);
    QTest::mouseClick(tapped.get(), Qt::LeftButton);
    // The button is destroyed without draining events first, so the stop has to come from the
    // destruction itself.
    tapped.reset();
    EXPECT_EQ(record->stops, 1);

    auto untouched = button(u"Tidy up"_s);
    untouched.reset();
    EXPECT_EQ(record->stops, 1) << "a button never tapped has nothing to stop";
    // Still the one engine of the tapped button: destroying an untouched button must not create an
    // engine just to stop it.
    EXPECT_EQ(record->created, 1);
}

TEST_F(SpeekerTest, SaysWhenNoEngineCanSpeak) {
    // First way to fail: the factory gives no engine, so the error has to come from the button
    // itself.
    auto none = button(u"Homework"_s, false);
    QTest::mouseClick(none.get(), Qt::LeftButton);
    testing_support::drainEvents();
    ASSERT_EQ(record->toasts.size(), 1u);
    EXPECT_EQ(record->toasts[0].second, ToastType::ERROR);
    EXPECT_FALSE(record->toasts[0].first.isEmpty());

    // Second way to fail: an engine exists but its answer is an error. The record is shared by
    // both buttons, so this toast is the second one.
    auto failing = button(u"Homework"_s, true, platform::Error{QString(platform::errc::kUnavailable), u"no voice"_s});
    QTest::mouseClick(failing.get(), Qt::LeftButton);
    testing_support::drainEvents();
    EXPECT_EQ(record->toasts.size(), 2u);
    EXPECT_EQ(record->toasts[1].second, ToastType::ERROR);
}

// The desktop's engine built where none of the engines asked for exists: it does not
// speak, the button tells so, and closing does no harm.
TEST_F(SpeekerTest, TheDesktopEngineSurvivesHavingNoEngine) {
    auto shared = record;
    auto speeker = std::make_unique<Speeker>(
        Speeker::Dependencies{
            .createEngine = []() -> std::unique_ptr<platform::SpeechEngine> {
                // The list names just one engine, which does not exist, so the real engine class
                // is exercised without producing sound.
                return std::make_unique<platform::QtSpeechEngine>(QStringList{u"no-such-engine"_s});
            },
            .showToast = [shared](const QString& text, ToastType type) { shared->toasts.emplace_back(text, type); },
        },
        u"Read"_s);
    speeker->show();
    QTest::mouseClick(speeker.get(), Qt::LeftButton);
    testing_support::drainEvents();
    ASSERT_EQ(record->toasts.size(), 1u);
    EXPECT_EQ(record->toasts[0].second, ToastType::ERROR);
    speeker.reset();
    // Runs whatever was still queued when the button went away, so a late callback would show up
    // inside this test.
    testing_support::drainEvents();
}

}  // namespace
