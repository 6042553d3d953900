/*
 * Opens the date and time pickers in a PickerTestWindow, works them by mouse and keyboard, and
 * checks what the awaiting code gets back. keepPickedDate and keepPickedTime each await one picker
 * and put its result into a PickerAnswer. A test starts one of them, waits for the picker to
 * appear, closes it, and processes events until the answer is done before reading it. The answer
 * is a local of the test that the coroutine writes to by reference, so the picker has to be closed
 * before the test returns.
 */
#include "app/widget/pickers/localized_pickers.h"
#include "app/widget/pickers/time_picker_panel.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/app/widget/pickers/picker_test_window.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// `done` tells an empty answer from one that has not come yet: after a cancel it is true while
// `date` and `time` stay empty.
struct PickerAnswer {
    bool done = false;
    std::optional<QDate> date;
    std::optional<TimeOfDay> time;
};

// `answer` is a reference and must live until the coroutine finishes. `done` is set after the
// value, so whoever sees it true can read the date.
QCoro::Task<void> keepPickedDate(QWidget* context, QDate first, QDate initial, LangEnum language, QDate last,
                                 PickerAnswer& answer) {
    auto task = showLocalizedDatePicker(context, first, initial, language, last);
    answer.date = co_await std::move(task);
    answer.done = true;
}

// The time counterpart of keepPickedDate. `builder` may be empty, as in the Escape test; the
// filled ones in these tests change the panel they receive and hand it back.
QCoro::Task<void> keepPickedTime(QWidget* context, TimeOfDay initial, LangEnum language, TimePickerBuilder builder,
                                 PickerAnswer& answer) {
    auto task = showLocalizedTimePicker(context, initial, language, std::move(builder));
    answer.time = co_await std::move(task);
    answer.done = true;
}

TEST(LocalizedPickers, TheDatePickerSpeaksTheAppLanguageAndKeepsItsRange) {
    // The machine's own locale stays English; the App's language is German.
    const QLocale systemLocale;
    // The default locale belongs to the whole process. The guard puts the old one back on each way
    // out, also when an ASSERT returns early, so later tests do not inherit this one.
    auto restore = qScopeGuard([&] { QLocale::setDefault(systemLocale); });
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    testing_support::PickerTestWindow window;
    auto* opener = window.add(new QPushButton(u"Open"_s));
    PickerAnswer answer;
    // A QCoro task starts at once, so this call returns as soon as the coroutine waits for the
    // picker, and the test can go on to play the user.
    auto running =
        keepPickedDate(opener, QDate(2026, 3, 1), QDate(2026, 3, 10), LangEnum::DE, QDate(2026, 4, 30), answer);
    (void)running;
    auto* calendar = window.waitForPicker<QCalendarWidget>(QString::fromUtf16(LocalizedPickers::kDateCalendarId));
    ASSERT_NE(calendar, nullptr);
    // The default locale is English here, so German and "März" can only come from the language
    // passed to the picker.
    EXPECT_EQ(calendar->locale().language(), QLocale::German);
    EXPECT_EQ(calendar->locale().monthName(3), u"März"_s);
    EXPECT_EQ(calendar->minimumDate(), QDate(2026, 3, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2026, 4, 30));
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 10));
    // The 12th lies inside the range and differs from the initial 10th, so the answer proves that
    // the selection came back and not the starting date.
    calendar->setSelectedDate(QDate(2026, 3, 12));
    QTest::mouseClick(window.host()->findChild<QWidget*>(QString::fromUtf16(LocalizedPickers::kDateOkId)),
                      Qt::LeftButton);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer.done; }));
    EXPECT_EQ(answer.date, QDate(2026, 3, 12));
}

TEST(LocalizedPickers, CancelAndEscapeGiveNothing) {
    testing_support::PickerTestWindow window;
    auto* opener = window.add(new QPushButton(u"Open"_s));
    PickerAnswer cancelled;
    auto first =
        keepPickedDate(opener, QDate(2026, 1, 1), QDate(2026, 1, 2), LangEnum::EN, QDate(2026, 2, 1), cancelled);
    (void)first;
    // Only the wait matters here: the Cancel button can be looked up once the picker is in the
    // host.
    window.waitForPicker(QString::fromUtf16(LocalizedPickers::kDateCalendarId));
    QTest::mouseClick(window.host()->findChild<QWidget*>(QString::fromUtf16(LocalizedPickers::kDateCancelId)),
                      Qt::LeftButton);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return cancelled.done; }));
    EXPECT_FALSE(cancelled.date.has_value());

    PickerAnswer escaped;
    // The second picker opens in the same window, which also shows that a cancelled one does not
    // block the next.
    auto second = keepPickedTime(opener, {9, 30}, LangEnum::EN, {}, escaped);
    (void)second;
    auto* hour = window.waitForPicker<QSpinBox>(QString::fromUtf16(TimePickerPanel::kHourId));
    ASSERT_NE(hour, nullptr);
    // Escape is sent to the hour box inside the picker and not to the popup itself, so it has to
    // work from an inner field.
    QTest::keyClick(hour, Qt::Key_Escape);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return escaped.done; }));
    EXPECT_FALSE(escaped.time.has_value());
}

// `initial` goes in and must come back unchanged; `shownHour` is what the hour box reads
// meanwhile, and `periodShown` says whether the box with the half of the day is there.
struct TimePickerCase {
    const char* name;
    LangEnum language;
    bool force24Hours;
    TimeOfDay initial;
    int shownHour;
    bool periodShown;
};

class TimePickerFormat : public testing::TestWithParam<TimePickerCase> {};

TEST_P(TimePickerFormat, ShowsTheHoursOfTheLanguageOrTwentyFourWhenForced) {
    const TimePickerCase& c = GetParam();
    testing_support::PickerTestWindow window;
    auto* opener = window.add(new QPushButton(u"Open"_s));
    PickerAnswer answer;
    // Stays empty unless the case forces 24 hours, so the other cases show what the language alone
    // decides.
    TimePickerBuilder builder;
    if (c.force24Hours)
        builder = [](QWidget*, TimePickerPanel* picker) -> QWidget* {
            picker->setUse24HourFormat(true);
            return picker;
        };
    auto running = keepPickedTime(opener, c.initial, c.language, builder, answer);
    (void)running;
    auto* hour = window.waitForPicker<QSpinBox>(QString::fromUtf16(TimePickerPanel::kHourId));
    ASSERT_NE(hour, nullptr);
    EXPECT_EQ(hour->value(), c.shownHour);
    // isVisibleTo() looks only at the widgets up to the given parent, so the answer does not
    // depend on whether the window itself is on screen.
    EXPECT_EQ(window.host()
                  ->findChild<QComboBox*>(QString::fromUtf16(TimePickerPanel::kPeriodId))
                  ->isVisibleTo(hour->parentWidget()),
              c.periodShown);
    QTest::mouseClick(window.host()->findChild<QWidget*>(QString::fromUtf16(TimePickerPanel::kOkId)), Qt::LeftButton);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer.done; }));
    // OK without an edit must return the time that went in. 15:05 is shown as 3 and has to be
    // turned back into 15, and midnight is shown as 12 and has to become 0 again.
    EXPECT_EQ(answer.time, c.initial);
}

// On the 12-hour clock 15 becomes 15 - 12 = 3 and 0 becomes 12, both with the period box. German
// keeps 15 without it, and the forced case shows English with 23 and no period.
INSTANTIATE_TEST_SUITE_P(Cases, TimePickerFormat,
                         testing::Values(TimePickerCase{"EnglishAfternoon", LangEnum::EN, false, {15, 5}, 3, true},
                                         TimePickerCase{"EnglishMidnight", LangEnum::EN, false, {0, 0}, 12, true},
                                         TimePickerCase{"German", LangEnum::DE, false, {15, 5}, 15, false},
                                         TimePickerCase{"EnglishForced24", LangEnum::EN, true, {23, 59}, 23, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PickerNamesCase {
    const char* name;
    bool duration;
    QString title, hours, minutes;
    bool colonShown;
};

class PickerNames : public testing::TestWithParam<PickerNamesCase> {};

// A picker says what it picks, and each spin box carries a visible name that screen
// readers announce too.
TEST_P(PickerNames, TheTitleAndEachSpinBoxSayWhatTheyPick) {
    const PickerNamesCase& c = GetParam();
    // The cases expect exactly these texts. Singular and plural differ, so a picker that takes the
    // wrong key for its mode fails.
    testing_support::ScopedTexts texts(u"pickers"_s, {{u"select_time"_s, u"Select a time"_s},
                                                      {u"select_duration"_s, u"Select a duration"_s},
                                                      {u"hour"_s, u"Hour"_s},
                                                      {u"minute"_s, u"Minute"_s},
                                                      {u"hours"_s, u"Hours"_s},
                                                      {u"minutes"_s, u"Minutes"_s}});
    testing_support::PickerTestWindow window;
    auto* opener = window.add(new QPushButton(u"Open"_s));
    PickerAnswer answer;
    TimePickerBuilder builder;
    // Duration mode has to bring the plural names, drop the colon and count in 24 hours, all from
    // this one call.
    if (c.duration)
        builder = [](QWidget*, TimePickerPanel* picker) -> QWidget* {
            picker->showAsDuration();
            return picker;
        };
    auto running = keepPickedTime(opener, {1, 30}, LangEnum::EN, builder, answer);
    (void)running;
    auto* panel = window.waitForPicker<TimePickerPanel>(u"tid_time_picker"_s);
    ASSERT_NE(panel, nullptr);
    const auto child = [&](const char16_t* id) { return panel->findChild<QLabel*>(QString::fromUtf16(id)); };
    ASSERT_NE(child(TimePickerPanel::kTitleId), nullptr);
    EXPECT_EQ(child(TimePickerPanel::kTitleId)->text(), c.title);
    // Runs the same checks on the hour and the minute box. One text must serve as the visible
    // label and as the accessible name, and the label must be the buddy of its own box.
    for (auto [labelId, boxId, text] :
         {std::tuple{TimePickerPanel::kHourLabelId, TimePickerPanel::kHourId, c.hours},
          std::tuple{TimePickerPanel::kMinuteLabelId, TimePickerPanel::kMinuteId, c.minutes}}) {
        auto* box = panel->findChild<QSpinBox*>(QString::fromUtf16(boxId));
        QLabel* label = child(labelId);
        ASSERT_NE(label, nullptr) << text.toStdString();
        EXPECT_TRUE(label->isVisibleTo(panel));
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(label->buddy(), box);
        EXPECT_EQ(box->accessibleName(), text);
        // Above its spin box and as wide as its text needs.
        EXPECT_LT(label->mapTo(panel, QPoint()).y(), box->mapTo(panel, QPoint()).y());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text));
    }
    // The colon is found by its text among the panel's labels. A hidden one counts as absent, so
    // the panel may either hide it or leave it out.
    bool colonShown = false;
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text() == u":"_s && label->isVisibleTo(panel)) colonShown = true;
    EXPECT_EQ(colonShown, c.colonShown);
    // A duration always counts in 24 hours. For a time of day the expected value comes from the
    // panel's own rule for English.
    EXPECT_EQ(panel->uses24HourFormat(), c.duration || !TimePickerPanel::localeUses12Hours(QLocale(u"en"_s)));
    // Closed before the test ends: the picking coroutine ends with its task, and a popup
    // closed later by the window would resume it after its frame is gone.
    QTest::mouseClick(window.host()->findChild<QWidget*>(QString::fromUtf16(TimePickerPanel::kOkId)), Qt::LeftButton);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer.done; }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PickerNames,
    testing::Values(PickerNamesCase{"TimeOfDay", false, u"Select a time"_s, u"Hour"_s, u"Minute"_s, true},
                    PickerNamesCase{"Duration", true, u"Select a duration"_s, u"Hours"_s, u"Minutes"_s, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
