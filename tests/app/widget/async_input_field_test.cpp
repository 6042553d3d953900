/*
 * Drives an input field that checks its text asynchronously, with the test deciding when the
 * typing pause ends and what each check answers. Keys go in through the real line edit,
 * debounceTick() stands for the end of the pause, and the harness then holds the check open until
 * answer() is called. What the field checked and what it reported are recorded separately, since a
 * text may be checked without being reported.
 */
#include "app/widget/async_input_field.h"
#include "app/constants/field_placeholder.h"
#include "platform/core/callback_awaiter.h"
#include "tests/support/test_support.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A field whose checks the test answers by hand: each check waits until answered.
class AsyncFieldHarness {
public:
    // The validator notes the text, parks its answer callback in `answers` and stays suspended
    // until that callback is called. The lambdas point to this harness, so it must not be copied
    // or moved.
    AsyncFieldHarness()
        : field({.id = u"tid_async_email"_s,
                 .label = u"E-mail"_s,
                 .onChanged = [this](const QString& text) { reported.append(text); },
                 .validator = [this](QString text) -> QCoro::Task<std::optional<QString>> {
                     checked.append(text);
                     std::function<void(std::function<void(std::optional<QString>)>)> start =
                         [this](std::function<void(std::optional<QString>)> answer) {
                             answers.push_back(std::move(answer));
                         };
                     auto waiting = platform::awaitCallback<std::optional<QString>>(std::move(start));
                     co_return co_await std::move(waiting);
                 }}) {
        field.show();
        // Without the focus the line edit would not be in the state a typing user puts it in.
        field.field()->lineEdit()->setFocus();
    }
    void typeKeys(const QString& keys) { QTest::keyClicks(field.field()->lineEdit(), keys); }
    // Answers the oldest check still waiting.
    void answer(std::optional<QString> error) {
        ASSERT_FALSE(answers.empty());
        // Taken out of the list before it is called, so a check that starts during the call can
        // add its own callback without disturbing this one.
        auto next = std::move(answers.front());
        answers.erase(answers.begin());
        next(std::move(error));
        testing_support::drainEvents();
    }
    qreal spinnerOpacity() const {
        // The cast is unchecked and relies on the spinner carrying an opacity effect.
        return static_cast<QGraphicsOpacityEffect*>(field.spinner()->graphicsEffect())->opacity();
    }

    // Texts passed to onChanged, in order.
    QStringList reported;
    QStringList checked;
    // Callbacks of the checks still waiting, oldest first.
    std::vector<std::function<void(std::optional<QString>)>> answers;
    // Declared last, so the lists its callbacks write to are built before the field and destroyed
    // after it.
    AsyncInputField field;
};

// Three keys within one pause lead to a single check, of "abc" and not of "a" or "ab". The text is
// reported after the check has passed.
TEST(AsyncInputField, ThreeKeysMakeOneCheckOfTheLastTextWhenThePauseEnds) {
    AsyncFieldHarness harness;
    harness.typeKeys(u"a"_s);
    harness.typeKeys(u"b"_s);
    harness.typeKeys(u"c"_s);
    EXPECT_TRUE(harness.field.isDebouncing());
    EXPECT_TRUE(harness.field.isPending());
    EXPECT_TRUE(harness.checked.isEmpty()) << "a check ran before the pause";
    EXPECT_EQ(AsyncInputField::kDebounce, std::chrono::milliseconds(500));

    harness.field.debounceTick();  // the 500 ms have passed since "c"
    EXPECT_EQ(harness.checked, QStringList{u"abc"_s});
    EXPECT_TRUE(harness.field.isValidating());
    EXPECT_EQ(harness.spinnerOpacity(), 1.0);
    // While it runs the form does not validate and says why.
    EXPECT_EQ(harness.field.field()->validate(), std::optional(FieldPlaceholder::VALIDATION()));

    harness.answer(std::nullopt);
    EXPECT_FALSE(harness.field.isValidating());
    EXPECT_TRUE(harness.field.isValid());
    // Compared with a small margin, so a fade that has all but ended counts as hidden.
    EXPECT_LT(harness.spinnerOpacity(), 0.05);
    EXPECT_EQ(harness.reported, QStringList{u"abc"_s});
    EXPECT_EQ(harness.field.field()->validate(), std::nullopt);
}

// Two rejected texts in a row: both errors are shown, and onChanged is called for neither.
TEST(AsyncInputField, AFailingValueIsShownButNeverReported) {
    AsyncFieldHarness harness;
    harness.typeKeys(u"taken@example.org"_s);
    harness.field.debounceTick();
    harness.answer(u"Already in use"_s);
    EXPECT_TRUE(harness.reported.isEmpty());
    EXPECT_FALSE(harness.field.isValid());
    EXPECT_EQ(harness.field.field()->shownError(), std::optional(u"Already in use"_s));

    // Typing again hides the error until the next check answers.
    harness.typeKeys(u"x"_s);
    EXPECT_EQ(harness.field.field()->shownError(), std::nullopt);
    harness.field.debounceTick();
    harness.answer(u"Still in use"_s);
    EXPECT_EQ(harness.field.field()->shownError(), std::optional(u"Still in use"_s));
    EXPECT_TRUE(harness.reported.isEmpty());
}

// An empty text skips both the pause and the check, and clears the error left by the rejected
// "ab".
TEST(AsyncInputField, EmptyingTheFieldReportsAtOnceWithoutACheck) {
    AsyncFieldHarness harness;
    harness.typeKeys(u"ab"_s);
    harness.field.debounceTick();
    harness.answer(u"Bad"_s);
    // Forgets the check of "ab", so the list at the end shows whether emptying the field started
    // another.
    harness.checked.clear();

    harness.field.field()->lineEdit()->selectAll();
    QTest::keyClick(harness.field.field()->lineEdit(), Qt::Key_Backspace);
    // One report holding the empty text, which differs from no report at all.
    EXPECT_EQ(harness.reported, QStringList{QString()});
    EXPECT_FALSE(harness.field.isDebouncing());
    EXPECT_TRUE(harness.field.isValid());
    EXPECT_EQ(harness.field.field()->shownError(), std::nullopt);
    EXPECT_TRUE(harness.checked.isEmpty());
}

// The answer for "ab" arrives when the field already holds "abc". It still reports "ab", the text
// it was asked about. "abc" then gets a check of its own and is rejected, so the reports stay at
// "ab".
TEST(AsyncInputField, ACheckOvertakenByTypingStillReportsItsOwnText) {
    AsyncFieldHarness harness;
    harness.typeKeys(u"ab"_s);
    harness.field.debounceTick();
    harness.typeKeys(u"c"_s);  // while "ab" is checked
    harness.answer(std::nullopt);
    EXPECT_EQ(harness.reported, QStringList{u"ab"_s});
    harness.field.debounceTick();
    EXPECT_EQ(harness.checked, (QStringList{u"ab"_s, u"abc"_s}));
    harness.answer(u"No"_s);
    EXPECT_EQ(harness.reported, QStringList{u"ab"_s});
}

}  // namespace
