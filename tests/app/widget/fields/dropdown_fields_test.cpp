/*
 * Checks the single-choice and the multi-choice dropdown field, built over ints, strings and a
 * small struct whose label does not identify it. The single-choice tests act through choose(),
 * setValue() and the combo box. The multi-choice tests tick rows in the list's model, hand a whole
 * selection to selectionReported(), or press a key on a chip, then compare the callback's record
 * with the field's selection, rows and chips. Tests that look at keyboard focus first wait until
 * their window is active, since no widget has focus before that.
 */
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/multi_dropdown_field.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The id keeps two pets with the same name apart. The defaulted comparison covers both members, so
// {1, Rex} and {2, Rex} are unequal even though they look alike in a list.
struct DropdownPet {
    int id;
    QString name;
    friend bool operator==(const DropdownPet&, const DropdownPet&) = default;
};

TEST(InputDropdownField, WithoutAValueNothingIsChosenAndTheLabelSitsInside) {
    InputDropdownField<int> field(
        {.label = u"Day"_s, .items = {1, 2}, .itemLabel = [](int v) { return QString::number(v); }});
    // -1 is Qt's index for no current item. A plain combo box selects its first entry when it is
    // filled, which would pass off Day 1 as chosen here.
    EXPECT_EQ(field.comboBox()->currentIndex(), -1);
    EXPECT_FALSE(field.labelFloats());
    EXPECT_FALSE(field.currentValue().has_value());
    // The label is handed to the combo box as its accessible name, so assistive tools can announce
    // it.
    EXPECT_EQ(field.comboBox()->accessibleName(), u"Day"_s);
}

TEST(InputDropdownField, ItemsWithEqualLabelsStayDistinctChoices) {
    std::vector<DropdownPet> chosen;
    const std::vector<DropdownPet> pets = {{1, u"Rex"_s}, {2, u"Rex"_s}};
    InputDropdownField<DropdownPet> field({.items = pets,
                                           .value = pets[0],
                                           .onChanged = [&](const DropdownPet& pet) { chosen.push_back(pet); },
                                           .itemLabel = [](const DropdownPet& pet) { return pet.name; }});
    EXPECT_EQ(field.comboBox()->currentIndex(), 0);
    // choose() takes a row index, not a value: row 1 is the second Rex.
    field.choose(1);
    ASSERT_EQ(chosen.size(), 1u);
    // A lookup by label would find the first Rex and report id 1.
    EXPECT_EQ(chosen[0].id, 2);
    EXPECT_EQ(field.comboBox()->currentIndex(), 1);
    EXPECT_TRUE(field.labelFloats());
}

TEST(InputDropdownField, FollowsANewValueFromTheCallerOnly) {
    InputDropdownField<int> field(
        {.items = {1, 2, 3}, .value = 1, .itemLabel = [](int v) { return QString::number(v); }});
    // Row 2 holds the value 3, so the user's choice now differs from the caller's 1.
    field.choose(2);
    field.setValue(1);  // the same parameter as before: the user's choice stays
    EXPECT_EQ(field.currentValue(), 3);
    // The new value is compared with the last one the caller passed, 1, and not with the user's 3.
    // Since 2 differs from 1, it wins, and it sits in row 1.
    field.setValue(2);
    EXPECT_EQ(field.currentValue(), 2);
    EXPECT_EQ(field.comboBox()->currentIndex(), 1);
}

TEST(InputDropdownField, ADisabledFieldKeepsItsArrowButNeitherOpensNorChanges) {
    int calls = 0;
    InputDropdownField<int> field({.items = {1, 2},
                                   .value = 1,
                                   .onChanged = [&](int) { ++calls; },
                                   .itemLabel = [](int v) { return QString::number(v); },
                                   .disabled = true});
    field.show();
    field.activateWindow();
    // hasFocus() is true only inside the active window, so the focus check at the end depends on
    // this wait.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return field.isActiveWindow(); }));
    field.comboBox()->setFocus();
    // The popup is requested directly, past mouse and keyboard, so the refusal has to sit in the
    // combo box itself.
    field.comboBox()->showPopup();
    EXPECT_FALSE(field.comboBox()->view()->isVisible());
    // On an ordinary combo box this key would move from row 0 to row 1.
    QTest::keyClick(field.comboBox(), Qt::Key_Down);
    field.choose(1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(field.comboBox()->currentIndex(), 0);
    // A widget disabled through Qt cannot hold the focus. This one does, so the field has to block
    // changes by its own means.
    EXPECT_TRUE(field.comboBox()->hasFocus());
    EXPECT_EQ(field.borderColor(), KitColors::kBorder);
}

// Builds items in which one string serves as both label and value, the form selectionReported()
// takes.
std::vector<DropdownItem<QString>> multiDropdownItems(std::initializer_list<QString> labels) {
    std::vector<DropdownItem<QString>> items;
    for (const QString& label : labels) items.push_back({label, label});
    return items;
}

// Rows follow the order of the field's items. The cast is unchecked, so the list must keep using a
// QStandardItemModel.
Qt::CheckState multiDropdownRowState(MultiDropdownField<QString>& field, int row) {
    auto* model = static_cast<QStandardItemModel*>(field.listView()->model());
    return model->item(row)->checkState();
}

TEST(MultiDropdownField, ValuesWithEqualLabelsCountAsOneChoice) {
    std::vector<std::vector<DropdownPet>> reported;
    MultiDropdownField<DropdownPet> field(
        {.label = u"Pets"_s,
         .items = {{1, u"Rex"_s}, {2, u"Rex"_s}, {3, u"Tom"_s}},
         .itemLabel = [](const DropdownPet& pet) { return pet.name; },
         .onChanged = [&](const std::vector<DropdownPet>& pets) { reported.push_back(pets); }});
    auto* model = static_cast<QStandardItemModel*>(field.listView()->model());
    // Changing the check state in the model stands in for the user ticking the second Rex.
    model->item(1)->setCheckState(Qt::Checked);
    // Row 0 is ticked along with it because it carries the same label.
    EXPECT_EQ(model->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(model->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(model->item(2)->checkState(), Qt::Unchecked);
    // Ticking row 0 to match also changes the model, yet the callback ran once, so the field must
    // not treat its own adjustment as another choice.
    ASSERT_EQ(reported.size(), 1u);
    // The list names the pet that was ticked, id 2, and not its namesake.
    EXPECT_EQ(reported[0], (std::vector<DropdownPet>{{2, u"Rex"_s}}));
    EXPECT_EQ(field.chips().size(), 1u);
}

// Drops the catch-all "All" as soon as another value is chosen.
std::optional<std::vector<QString>> dropdownDropCatchAll(const std::vector<QString>& previous,
                                                         const std::vector<QString>& next) {
    (void)previous;
    // A lone "All" is left as it is. {All, Mon} becomes {Mon}, and the order of the remaining
    // values is kept.
    if (next.size() > 1 && std::find(next.begin(), next.end(), u"All"_s) != next.end()) {
        std::vector<QString> rest;
        for (const QString& value : next)
            if (value != u"All"_s) rest.push_back(value);
        return rest;
    }
    // Nothing returned means that the selection is accepted as reported, which is different from
    // returning an empty list.
    return std::nullopt;
}

TEST(MultiDropdownField, ATransformRewritesTheSelectionAndTheNextChangeComparesWithWhatWasReported) {
    std::vector<std::pair<std::vector<QString>, std::vector<QString>>> transformCalls;
    std::vector<std::vector<QString>> reported;
    MultiDropdownField<QString> field(
        {.label = u"Days"_s,
         .items = {u"All"_s, u"Mon"_s, u"Tue"_s},
         .initialSelection = {u"All"_s},
         .itemLabel = [](const QString& value) { return value; },
         .transform =
             [&](const std::vector<QString>& previous, const std::vector<QString>& next) {
                 // Both arguments are recorded so that the test can check what the field regards
                 // as the previous selection.
                 transformCalls.emplace_back(previous, next);
                 return dropdownDropCatchAll(previous, next);
             },
         .onChanged = [&](const std::vector<QString>& values) { reported.push_back(values); }});
    // Hands over a complete selection as the list would report it, without ticking rows, so the
    // rows checked below were set by the field.
    field.selectionReported(multiDropdownItems({u"All"_s, u"Mon"_s}));
    EXPECT_EQ(field.selection(), std::vector<QString>{u"Mon"_s});
    EXPECT_EQ(multiDropdownRowState(field, 0), Qt::Unchecked);
    EXPECT_EQ(multiDropdownRowState(field, 1), Qt::Checked);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], std::vector<QString>{u"Mon"_s});
    field.selectionReported(multiDropdownItems({u"Mon"_s, u"Tue"_s}));
    ASSERT_EQ(transformCalls.size(), 2u);
    // The previous selection is the list reported before, not the transformed one.
    EXPECT_EQ(transformCalls[1].first, (std::vector<QString>{u"All"_s, u"Mon"_s}));
    // This selection has no "All", so the transform returns nothing and both days pass unchanged.
    EXPECT_EQ(reported[1], (std::vector<QString>{u"Mon"_s, u"Tue"_s}));
}

TEST(MultiDropdownField, ATransformReturningNothingAcceptsTheReportedSelection) {
    std::vector<QString> last;
    MultiDropdownField<QString> field(
        {.label = u"Days"_s,
         .items = {u"Mon"_s, u"Tue"_s},
         .itemLabel = [](const QString& value) { return value; },
         .transform = [](const auto&, const auto&) { return std::optional<std::vector<QString>>(); },
         .onChanged = [&](const std::vector<QString>& values) { last = values; }});
    // Reported against the order of the items on purpose: the selection keeps Tue before Mon and
    // is not sorted back.
    field.selectionReported(multiDropdownItems({u"Tue"_s, u"Mon"_s}));
    EXPECT_EQ(last, (std::vector<QString>{u"Tue"_s, u"Mon"_s}));
    EXPECT_EQ(field.selection(), last);
}

TEST(MultiDropdownField, OpeningTheListTakesTheFocusAndChipsAreRemovableByKeyboard) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* text = new QLineEdit(&window);
    std::vector<QString> last;
    auto* field =
        new MultiDropdownField<QString>({.id = u"tid_days"_s,
                                         .label = u"Days"_s,
                                         .items = {u"Mon"_s, u"Tue"_s},
                                         .initialSelection = {u"Mon"_s, u"Tue"_s},
                                         .itemLabel = [](const QString& value) { return value; },
                                         .onChanged = [&](const std::vector<QString>& values) { last = values; }},
                                        &window);
    // The line edit goes into the window first, as a neighbour that can hold the focus before the
    // list opens.
    layout->addWidget(text);
    layout->addWidget(field);
    window.resize(400, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return window.isActiveWindow(); }));
    // Starting with the focus elsewhere makes its loss visible once the list opens.
    text->setFocus();
    ASSERT_TRUE(text->hasFocus());
    field->openList();
    EXPECT_TRUE(field->isListOpen());
    EXPECT_FALSE(text->hasFocus());
    field->closeList();

    ASSERT_EQ(field->chips().size(), 2u);
    field->chips().at(0)->setFocus();
    // Chip 0 belongs to Mon, the first initially selected day, so Tue is what remains.
    QTest::keyClick(field->chips().at(0), Qt::Key_Delete);
    // The chip handles the key that removes it, so the remaining chips are counted only after
    // queued events have run.
    testing_support::drainEvents();
    EXPECT_EQ(last, std::vector<QString>{u"Tue"_s});
    EXPECT_EQ(field->chips().size(), 1u);
}

TEST(MultiDropdownField, ADisabledFieldDoesNotOpen) {
    MultiDropdownField<QString> field({.label = u"Days"_s,
                                       .items = {u"Mon"_s},
                                       .itemLabel = [](const QString& value) { return value; },
                                       .disabled = true});
    // The field is shown so that the list staying closed is due to its disabled state and not to a
    // hidden parent.
    field.show();
    field.openList();
    EXPECT_FALSE(field.isListOpen());
}

}  // namespace
