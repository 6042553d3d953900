/*
 * Drives the value picker with the wheel, keys, drags and clicks, then the dialog and the field
 * built around it. The geometry is fixed: a height of 350 holds seven rows of 50, and the fourth,
 * from y = 150 to 200, is the band that marks the current value. The offset is therefore the
 * value's index times 50, and most expected numbers follow from that. The dialog tests send input
 * through the window fixture and read the answer once the dialog has closed.
 */
#include "app/widget/value_picker/value_picker.h"
#include "app/widget/value_picker/value_picker_dialog.h"
#include "app/widget/value_picker/value_picker_field.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QLineEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Both ends are included; a start above the end gives an empty list.
QVariantList pickerNumbers(int from, int to) {
    QVariantList values;
    for (int n = from; n <= to; ++n) values << n;
    return values;
}

class ValuePickers : public DialogTestWindow {
protected:
    // A second call destroys the earlier picker, so references to that one must not be used again.
    // The reported list, when given, must outlive every change the picker can still report.
    ValuePicker& picker(int value, std::vector<QVariant>* reported = nullptr) {
        picker_ = std::make_unique<ValuePicker>(ValuePicker::Options{
            .values = pickerNumbers(1, 10), .value = value, .onChanged = [reported](const QVariant& v) {
                if (reported) reported->push_back(v);
            }});
        picker_->resize(240, 350);
        picker_->show();
        testing_support::drainEvents();
        return *picker_;
    }
    // Angles are in eighths of a degree, so 120 is one notch of a common wheel. The event is sent
    // straight to the picker and has been handled when this returns.
    static void wheel(ValuePicker& target, QPoint angle) {
        QWheelEvent event(QPointF(120, 175), target.mapToGlobal(QPointF(120, 175)), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&target, &event);
    }

    std::unique_ptr<ValuePicker> picker_;
};

// The rows of a picker over 1 … 10: the three above the band, the band, the three below.
struct PickerRowsCase {
    int value;
    // An empty text stands for a row beyond either end of the values.
    std::vector<QString> rows;
};

class PickerRowsTest : public ValuePickers, public testing::WithParamInterface<PickerRowsCase> {};

TEST_P(PickerRowsTest, OpensWithTheValueInTheBand) {
    ValuePicker& p = picker(GetParam().value);
    std::vector<QString> shown;
    // Samples the middle of each row: y = 25, 75 and so on down to 325.
    for (int i = 0; i < ValuePicker::kVisibleRows; ++i) shown.push_back(p.rowText(p.rowAt(i * 50 + 25)));
    EXPECT_EQ(shown, GetParam().rows);
    EXPECT_EQ(p.indexInBand(), GetParam().value - 1);
}

// The value 1 has nothing above it, so three blank rows come before the band; 10 leaves three
// blank rows after it.
INSTANTIATE_TEST_SUITE_P(
    Values, PickerRowsTest,
    testing::Values(PickerRowsCase{4, {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}},
                    PickerRowsCase{1, {QString(), QString(), QString(), u"1"_s, u"2"_s, u"3"_s, u"4"_s}},
                    PickerRowsCase{10, {u"7"_s, u"8"_s, u"9"_s, u"10"_s, QString(), QString(), QString()}}));

// Wheel turns: one row per notch; small touchpad steps add up to one.
struct PickerWheelCase {
    const char* name;
    int start;
    std::vector<QPoint> turns;
    int end;
};

class PickerWheelTest : public ValuePickers, public testing::WithParamInterface<PickerWheelCase> {};

TEST_P(PickerWheelTest, MovesOneRowPerNotch) {
    const PickerWheelCase& c = GetParam();
    std::vector<QVariant> reported;
    ValuePicker& p = picker(c.start, &reported);
    for (QPoint turn : c.turns) wheel(p, turn);
    EXPECT_EQ(p.value(), QVariant(c.end));
    // The picker must also rest on a whole row: ending at 5 means index 4 and offset 200.
    EXPECT_EQ(p.offset(), (c.end - 1) * 50.0);
    // A turn that changes nothing, such as one against the end of the list, must not be reported.
    EXPECT_EQ(reported.empty(), c.end == c.start);
}

// A negative vertical angle moves to later values, and a negative sideways one to earlier values.
// Steps of -40 are saved up: two make -80 and leave both value and offset alone, the third reaches
// -120 and moves one row.
INSTANTIATE_TEST_SUITE_P(
    Turns, PickerWheelTest,
    testing::Values(PickerWheelCase{"TowardsTheUser", 4, {QPoint(0, -120)}, 5},
                    PickerWheelCase{"AwayFromTheUser", 4, {QPoint(0, 120)}, 3},
                    PickerWheelCase{"TwoNotchesInOne", 4, {QPoint(0, -240)}, 6},
                    PickerWheelCase{"DownOnTheLastStays", 10, {QPoint(0, -120)}, 10},
                    PickerWheelCase{"UpOnTheFirstStays", 1, {QPoint(0, 120)}, 1},
                    PickerWheelCase{"SidewaysMovesUp", 4, {QPoint(-120, 0)}, 3},
                    PickerWheelCase{"TouchpadStepsAddUp", 4, {QPoint(0, -40), QPoint(0, -40)}, 4},
                    PickerWheelCase{"TouchpadNotch", 4, {QPoint(0, -40), QPoint(0, -40), QPoint(0, -40)}, 5}),
    [](const testing::TestParamInfo<PickerWheelCase>& info) { return std::string(info.param.name); });

TEST_F(ValuePickers, KeysMoveByARowOrAPage) {
    std::vector<QVariant> reported;
    ValuePicker& p = picker(4, &reported);
    p.setFocus();
    // A page is seven rows, stopped at the ends: from 4 it would reach 11 and stays at 10, and
    // back from 10 it gives 3.
    const std::vector<std::pair<Qt::Key, int>> steps{
        {Qt::Key_Down, 5}, {Qt::Key_Up, 4}, {Qt::Key_PageDown, 10}, {Qt::Key_PageUp, 3}, {Qt::Key_Up, 2}};
    for (const auto& [key, expected] : steps) {
        QTest::keyClick(&p, key);
        EXPECT_EQ(p.value(), QVariant(expected));
    }
    EXPECT_EQ(reported.size(), steps.size());
}

TEST_F(ValuePickers, DraggingReportsEachValueAtTheBandAndSnapSettlesIt) {
    std::vector<QVariant> reported;
    ValuePicker& p = picker(4, &reported);
    QTest::mousePress(&p, Qt::LeftButton, {}, QPoint(120, 200));
    // Dragged 80 up: 5 reached the band at 3.5 rows, 6 at 4.5; the offset is 4.6 rows.
    for (int y = 190; y >= 120; y -= 10) QTest::mouseMove(&p, QPoint(120, y));
    // The picker starts at 150 for the value 4, and a drag of 80 adds to it directly: 230, between
    // two rows while the button is held.
    EXPECT_EQ(p.offset(), 230.0);
    EXPECT_EQ(reported, (std::vector<QVariant>{QVariant(5), QVariant(6)}));
    QTest::mouseRelease(&p, Qt::LeftButton, {}, QPoint(120, 120));
    // Letting go rounds 4.6 rows to 5, which is offset 250 and the value 6, already reported
    // during the drag.
    EXPECT_EQ(p.offset(), 250.0);
    // A scroll that ends half way settles through the snap the timer calls.
    p.scrollTo(310);
    // 310 is 6.2 rows, nearest to index 6, so the value is 7 before the offset has settled; the
    // snap then moves it back to 300.
    EXPECT_EQ(p.value(), QVariant(7));
    p.snap();
    EXPECT_EQ(p.offset(), 300.0);
}

TEST_F(ValuePickers, AClickOnAnotherRowPicksItAndOnTheCurrentOneDoesNothing) {
    std::vector<QVariant> reported;
    ValuePicker& p = picker(4, &reported);
    QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(120, 175));  // the band: 4
    QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(120, 25));   // the top row: 1
    // Only the second click is reported, as the first hit the value already in the band.
    EXPECT_EQ(reported, std::vector<QVariant>{QVariant(1)});
    EXPECT_EQ(p.offset(), 0.0);
    // This replaces the picker, so p is no longer valid and the click below goes through picker_.
    // With 1 in the band the top row is blank, and the list keeps its single entry.
    picker(1, &reported);
    QTest::mouseClick(picker_.get(), Qt::LeftButton, {}, QPoint(120, 25));  // an empty row
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(ValuePickers, DialogOffersSaveOnlyWhileTheValueDiffersFromTheInitialOne) {
    auto* dialog = new ValuePickerDialog(
        {.values = pickerNumbers(1, 10), .initialValue = QVariant(4), .title = u"Every … weeks"_s});
    auto answer = open(dialog);
    EXPECT_EQ(find(u"tid_dialog_submit"_s), nullptr);
    // The picker has the focus from the start, so the arrow keys work without a click first.
    EXPECT_EQ(QApplication::focusWidget(), dialog->picker());
    press(Qt::Key_Down);
    EXPECT_NE(find(u"tid_dialog_submit"_s), nullptr);
    press(Qt::Key_Up);
    // Lets pending events run, so that a button whose removal was put off is gone before the
    // search.
    testing_support::drainEvents();
    EXPECT_EQ(find(u"tid_dialog_submit"_s), nullptr);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    // Return submits the value in the band: from 4, two steps down give 6.
    press(Qt::Key_Return);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(answer->value(), QVariant(6));
}

TEST_F(ValuePickers, FieldTakesAPickedValueAndCancelChangesNothing) {
    std::vector<std::optional<QVariant>> changes;
    auto* field = new ValuePickerField(
        {.dialogTitle = u"Every … days"_s,
         .onChanged = [&changes](const std::optional<QVariant>& v) { changes.push_back(v); },
         .value = QVariant(2),
         .values = pickerNumbers(1, 5),
         .fieldLabel =
             [](const std::optional<QVariant>& v) { return v ? u"every %1 days"_s.arg(v->toInt()) : u"-"_s; }});
    // The layout's parent widget takes ownership of the field, so the test doesn't delete it.
    opener()->parentWidget()->layout()->addWidget(field);
    testing_support::drainEvents();
    EXPECT_EQ(field->shownText(), u"every 2 days"_s);
    click(*field->findChild<QLineEdit*>(u"tid_value_picker_field"_s));
    ASSERT_EQ(openLayers(), 1);
    press(Qt::Key_Down);
    // The dialog's picker already stood at 3; cancelling must drop that without calling onChanged.
    click(get(u"tid_dialog_cancel"_s));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(field->shownText(), u"every 2 days"_s);

    // The second opening starts from 2 again, so one step down gives 3. Had the cancelled 3 been
    // kept, the result would be 4.
    click(*field->findChild<QLineEdit*>(u"tid_value_picker_field"_s));
    press(Qt::Key_Down);
    click(get(u"tid_dialog_submit"_s));
    // The change may arrive only after the dialog has closed, so the event loop runs until it
    // does.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes, std::vector<std::optional<QVariant>>{QVariant(3)});
    // The field updates its own text after a pick; nothing here hands it the new value.
    EXPECT_EQ(field->shownText(), u"every 3 days"_s);
}

}  // namespace
