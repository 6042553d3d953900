/*
 * Drives the date, date-time, time and duration fields through their pickers and checks what each
 * one shows, holds and reports. Most tests put a field into a PickerTestWindow, open its picker
 * with a key or a click on the inner editor, answer it through pickDate or pickTime, and then
 * compare the callback's record with the field's own value. The pickers are looked up by id, so
 * one has to be opened before it can be answered, and a date-time field offers its time picker
 * only after the date was confirmed. Expected dates are computed from one frozen instant, except
 * in the last test, which moves the app container's clock.
 */
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/time_service.h"
#include "app/widget/fields/date_field.h"
#include "app/widget/fields/date_time_field.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/time_field.h"
#include "app/widget/pickers/localized_pickers.h"
#include "app/widget/pickers/time_picker_panel.h"
#include "tests/app/widget/pickers/picker_test_window.h"
#include "tests/support/screen_test.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The odd seconds and milliseconds matter: a field that drops them gives :00.000, one that keeps
// them gives :37.250, and the DateTimeField test tells the two apart.
const QDateTime kFieldsNow(QDate(2026, 5, 4), QTime(14, 5, 37, 250), QTimeZone::utc());

// Returns the same instant on each call, so expected days and texts can be computed from
// kFieldsNow without a race against the real clock.
FieldDependencies fixedFieldClock() {
    return {.now = [] { return kFieldsNow; }};
}

// Without a time this is midnight UTC, the form in which DateField reports a day. The zone matches
// kFieldsNow, so no conversion can shift a date across midnight.
platform::Timestamp fieldsTimestamp(QDate date, QTime time = QTime(0, 0)) {
    return platform::Timestamp::fromDateTime(QDateTime(date, time, QTimeZone::utc()));
}

// Opens the picker by keyboard and returns its calendar. Callers check the result for null before
// using it.
QCalendarWidget* openDatePicker(testing_support::PickerTestWindow& window, QWidget* field) {
    // Enter on the text editor at the end of the field's focus proxies.
    QWidget* editor = field;
    while (editor->focusProxy()) editor = editor->focusProxy();
    // QTest delivers the key to exactly the widget it is given. A focus proxy redirects focus but
    // not such events, hence the walk down to the innermost editor.
    QTest::keyClick(editor, Qt::Key_Return);
    return window.waitForPicker<QCalendarWidget>(QString::fromUtf16(LocalizedPickers::kDateCalendarId));
}

// Answers an open date picker: selecting a day on the calendar is only a proposal, and the click
// on OK commits it. The date should lie within the calendar's minimum and maximum, because
// QCalendarWidget does not select days outside them.
void pickDate(testing_support::PickerTestWindow& window, QCalendarWidget* calendar, QDate date) {
    calendar->setSelectedDate(date);
    // The OK button is searched from the window's host rather than from the calendar, which is
    // just one part of the picker.
    QTest::mouseClick(window.host()->findChild<QWidget*>(QString::fromUtf16(LocalizedPickers::kDateOkId)),
                      Qt::LeftButton);
    // Lets work queued by the click run before the caller checks results or waits for a following
    // picker.
    testing_support::drainEvents();
}

// Answers the open time picker with `time` (OK), in whatever hour format it shows.
void pickTime(testing_support::PickerTestWindow& window, TimeOfDay time) {
    auto* picker = window.waitForPicker<TimePickerPanel>(u"tid_time_picker"_s);
    // A failed ASSERT leaves only this helper, which therefore has to return void. The calling
    // test carries on and fails at its own checks.
    ASSERT_NE(picker, nullptr);
    picker->setTime(time);
    QTest::mouseClick(picker->findChild<QWidget*>(QString::fromUtf16(TimePickerPanel::kOkId)), Qt::LeftButton);
    testing_support::drainEvents();
}

TEST(DateField, WidensThePickersRangeToAValueFarAhead) {
    testing_support::PickerTestWindow window;
    // 400 days after 4 May 2026 is 8 June 2027. No firstDate or lastDate is given, so the range
    // checked below is the field's default, stretched just far enough to contain the value.
    const QDate farAhead = kFieldsNow.date().addDays(400);
    auto* field = window.add(new DateField(fixedFieldClock(), {.value = fieldsTimestamp(farAhead)}));
    QCalendarWidget* calendar = openDatePicker(window, field);
    ASSERT_NE(calendar, nullptr);
    // If the range ended earlier, the calendar could not select the stored day, and confirming the
    // picker unchanged would replace it with another one.
    EXPECT_EQ(calendar->maximumDate(), farAhead);
    EXPECT_EQ(calendar->minimumDate(), kFieldsNow.date());
    EXPECT_EQ(calendar->selectedDate(), farAhead);
}

TEST(DateField, PickingStoresMidnightOfTheDayAndTellsTheCaller) {
    testing_support::PickerTestWindow window;
    std::vector<platform::Timestamp> changes;
    auto* field = window.add(
        new DateField(fixedFieldClock(), {.id = u"tid_start"_s,
                                          .onChanged = [&](const platform::Timestamp& day) { changes.push_back(day); },
                                          .firstDate = fieldsTimestamp(QDate(2026, 5, 1)),
                                          .lastDate = fieldsTimestamp(QDate(2026, 5, 20))}));
    QCalendarWidget* calendar = openDatePicker(window, field);
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->minimumDate(), QDate(2026, 5, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2026, 5, 20));
    // No value was given, so the picker proposes the clock's today, 4 May, which lies inside the 1
    // to 20 May range.
    EXPECT_EQ(calendar->selectedDate(), kFieldsNow.date());
    pickDate(window, calendar, QDate(2026, 5, 9));
    ASSERT_EQ(changes.size(), 1u);
    // The stored moment is 00:00 on 9 May; the 14:05:37 of the clock does not leak into it.
    EXPECT_EQ(changes[0], fieldsTimestamp(QDate(2026, 5, 9)));
    // The field takes the picked day by itself, without the caller passing it back through
    // setValue.
    EXPECT_EQ(field->selected(), changes[0]);
    // The wording depends on how far the day is from now, so the expectation comes from the same
    // formatter, with the frozen instant as reference.
    const QString expected = TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(
        QDateTime(QDate(2026, 5, 9), QTime(0, 0), QTimeZone::utc()), kFieldsNow);
    // The inner input field may take its new text only once the event loop runs, so the text is
    // polled instead of read at once.
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return field->inputField()->text() == expected; }));
}

TEST(DateField, TheClearButtonShowsWithADayAndBringsBackThePlaceholder) {
    testing_support::PickerTestWindow window;
    int cleared = 0;
    auto* field = window.add(new DateField(fixedFieldClock(), {.id = u"tid_until"_s,
                                                               .placeholder = u"No end"_s,
                                                               .onClear = [&] { ++cleared; },
                                                               .value = fieldsTimestamp(QDate(2026, 5, 6))}));
    // The button's object name is the field's id with "_clear" appended.
    QWidget* clear = window.window()->findChild<QWidget*>(u"tid_until_clear"_s);
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(cleared, 1);
    // The callback only counts, so the button vanishing shows that the field drops its value
    // itself on a clear.
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return field->inputField()->text() == u"No end"_s; }));

    // Passing onClear is enough to create the button, but it stays hidden while there is no day to
    // clear.
    auto* empty = window.add(new DateField(fixedFieldClock(), {.onClear = [] {}}));
    ASSERT_NE(empty->clearButton(), nullptr);
    EXPECT_FALSE(empty->clearButton()->isVisible());
}

TEST(DateField, FollowsTheCallersValueWheneverItDiffers) {
    DateField field(fixedFieldClock(), {.placeholder = u"None"_s, .value = fieldsTimestamp(QDate(2026, 5, 6))});
    // An empty optional is a real value here: it differs from 6 May, so it replaces that day and
    // the placeholder comes back.
    field.setValue(std::nullopt);
    EXPECT_FALSE(field.selected().has_value());
    EXPECT_EQ(field.text(), u"None"_s);
}

TEST(DateTimeField, KeepsNowsSecondsAndFractionWithThePickedDayAndTime) {
    testing_support::PickerTestWindow window;
    std::optional<platform::Timestamp> changed;
    auto* field = window.add(new DateTimeField(
        fixedFieldClock(), {.onChanged = [&](const platform::Timestamp& moment) { changed = moment; }}));
    EXPECT_EQ(field->text(), u"—"_s);
    QCalendarWidget* calendar = openDatePicker(window, field);
    ASSERT_NE(calendar, nullptr);
    // Confirming the day does not finish the choice; it leads to the time picker that the next
    // line waits for.
    pickDate(window, calendar, kFieldsNow.date().addDays(3));
    pickTime(window, {9, 30});
    ASSERT_TRUE(changed.has_value());
    // Three days after 4 May is 7 May, 9:30 comes from the time picker, and 37.250 seconds come
    // from the clock, giving 09:30:37.250.
    EXPECT_EQ(*changed, fieldsTimestamp(QDate(2026, 5, 7), QTime(9, 30, 37, 250)));
}

TEST(DateTimeField, DismissingTheTimePickerChangesNothing) {
    testing_support::PickerTestWindow window;
    int calls = 0;
    auto* field = window.add(new DateTimeField(fixedFieldClock(), {.onChanged = [&](const auto&) { ++calls; }}));
    QCalendarWidget* calendar = openDatePicker(window, field);
    ASSERT_NE(calendar, nullptr);
    // The day is confirmed here, so the cancel below has to discard half an answer and not store
    // it with some default time.
    pickDate(window, calendar, kFieldsNow.date().addDays(1));
    auto* cancel = window.waitForPicker(QString::fromUtf16(TimePickerPanel::kCancelId));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    testing_support::drainEvents();
    // A second round gives events queued during the first one a chance to run, so a late callback
    // would still be counted.
    testing_support::drainEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(field->selected().has_value());
}

TEST(TimeField, ReadsHoursAndMinutesAndPickingTheSameTimeCallsNothing) {
    testing_support::PickerTestWindow window;
    std::vector<TimeOfDay> changes;
    // The value is passed as text, and a single-digit minute is accepted: "7:5" means 7:05.
    auto* field = window.add(new TimeField(
        fixedFieldClock(), {.onChanged = [&](const TimeOfDay& time) { changes.push_back(time); }, .value = u"7:5"_s}));
    EXPECT_EQ(field->selected(), (TimeOfDay{7, 5}));
    EXPECT_EQ(field->text(),
              TimeOfDayExtensions::toFriendlyTime({7, 5}, TZDateTimeExtensions::toTimestamp(kFieldsNow)));
    QTest::mouseClick(field->inputField()->editor(), Qt::LeftButton);
    pickTime(window, {7, 5});
    // OK was pressed, but 7:05 equals the value already held, so there is no change to report.
    EXPECT_TRUE(changes.empty());
    QTest::mouseClick(field->inputField()->editor(), Qt::LeftButton);
    pickTime(window, {18, 40});
    EXPECT_EQ(changes, (std::vector<TimeOfDay>{TimeOfDay{18, 40}}));
    // The caller's new text replaces the 18:40 the user picked.
    field->setValue(u"6:00"_s);
    EXPECT_EQ(field->selected(), (TimeOfDay{6, 0}));
}

// One text and the time expected from it. The name becomes part of the test's name, so it must be
// unique in the suite and consist of letters and digits.
struct TimeTextCase {
    const char* name;
    const char16_t* text;
    TimeOfDay time;
};

class TimeFieldParse : public testing::TestWithParam<TimeTextCase> {};

TEST_P(TimeFieldParse, ReadsTwoWholeNumbersAroundAColonAndMidnightOtherwise) {
    EXPECT_EQ(TimeField::parse(QString::fromUtf16(GetParam().text)), GetParam().time);
}

// Faulty text falls back as a whole and is not repaired: "25:00" does not become 23:00, and
// "1:2:3" is not cut to 1:02. Callers of parse therefore cannot tell a bad text from a real
// midnight.
INSTANTIATE_TEST_SUITE_P(Cases, TimeFieldParse,
                         testing::Values(TimeTextCase{"Short", u"7:5", {7, 5}},
                                         TimeTextCase{"Padded", u"07:05", {7, 5}},
                                         TimeTextCase{"Evening", u"23:59", {23, 59}},
                                         TimeTextCase{"Empty", u"", {0, 0}}, TimeTextCase{"Letters", u"ab:cd", {0, 0}},
                                         TimeTextCase{"OutOfRange", u"25:00", {0, 0}},
                                         TimeTextCase{"ThreePieces", u"1:2:3", {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DurationField, ShowsARefusedLengthWithItsMessageAndReportsOnlyValidOnes) {
    testing_support::PickerTestWindow window;
    std::vector<qint64> changes;
    auto* field = window.add(new DurationField({.onChanged = [&](qint64 seconds) { changes.push_back(seconds); },
                                                .seconds = 3600,
                                                .validator = [](qint64 seconds) -> std::optional<QString> {
                                                    // The limit itself is allowed: 8 hours are 28800
                                                    // seconds and pass, while the 9 hours picked below
                                                    // are 32400 and are refused.
                                                    if (seconds > 8 * 3600) return u"At most 8 hours"_s;
                                                    return std::nullopt;
                                                }}));
    QTest::mouseClick(field->inputField()->editor(), Qt::LeftButton);
    auto* hour = window.waitForPicker<QSpinBox>(QString::fromUtf16(TimePickerPanel::kHourId));
    ASSERT_NE(hour, nullptr);
    EXPECT_EQ(hour->maximum(), 23);  // a length: always 24 hours, though English writes AM/PM
    EXPECT_EQ(hour->value(), 1);
    // A length is asked for as one, not as a time of day.
    EXPECT_EQ(window.host()->findChild<QLabel*>(QString::fromUtf16(TimePickerPanel::kTitleId))->text(),
              locText(u"pickers"_s, u"select_duration"_s));
    EXPECT_EQ(hour->accessibleName(), locText(u"pickers"_s, u"hours"_s));
    pickTime(window, {9, 0});
    EXPECT_EQ(field->errorMessage(), u"At most 8 hours"_s);
    EXPECT_EQ(field->inputField()->shownError(), u"At most 8 hours"_s);
    EXPECT_TRUE(changes.empty());
    QTest::mouseClick(field->inputField()->editor(), Qt::LeftButton);
    // Two hours are 2 * 3600 = 7200 seconds. This valid pick removes the earlier message and is
    // the only one to reach the callback.
    pickTime(window, {2, 0});
    EXPECT_FALSE(field->errorMessage().has_value());
    EXPECT_FALSE(field->inputField()->isInError());
    EXPECT_EQ(changes, std::vector<qint64>{7200});
}

TEST(DurationField, ZeroShowsADashAndANewCallerValueIsTaken) {
    DurationField field({.seconds = 0});
    // Checked against both the formatter and the literal dash, so a change to either one is
    // noticed.
    EXPECT_EQ(field.text(), IntExtensions::formatSecondsToHm(0));
    EXPECT_EQ(field.text(), u"—"_s);
    field.setSeconds(5400);
    // 5400 seconds are one hour (3600) and 30 minutes (1800).
    EXPECT_EQ(field.selected(), (TimeOfDay{1, 30}));
}

class DateFieldRoute : public testing_support::ScreenTest {};

TEST_F(DateFieldRoute, ThePickerStartsOnTheFamilysToday) {
    const QDateTime start = container().timeService().clock().dateTimeNow();
    testing_support::PickerTestWindow window;
    auto* field = window.add(new DateField(ScreenRoutes::fieldDependencies(container()), {}));
    // The clock moves after the field was built but before its picker opens. A field that read
    // today's date in its constructor would still offer the starting day and fail both checks
    // below.
    advanceClock(std::chrono::hours(24 * 3));
    QCalendarWidget* calendar = openDatePicker(window, field);
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), start.date().addDays(3));
    EXPECT_EQ(calendar->minimumDate(), start.date().addDays(3));
}

}  // namespace
