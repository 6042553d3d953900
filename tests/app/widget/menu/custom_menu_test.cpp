/*
 * Checks CustomMenu, a card that opens over the window from an anchor button: where it is placed,
 * what closes it and which way of closing keeps the edit. Placement is tested as plain arithmetic,
 * the rest on a 400 by 300 window. The field in the card is built anew at each opening: it reads
 * keptValue() for its first text and hands each edit back through setSelectedValue(). An edit can
 * outlive the card only by that round trip.
 */
#include "app/widget/menu/custom_menu.h"

#include "tests/support/screen_test.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct CardPlaceCase {
    const char* name;
    QPoint anchor;
    QPoint expected;
};

class CustomMenuPlaceTest : public ::testing::TestWithParam<CardPlaceCase> {};

TEST_P(CustomMenuPlaceTest, PutsTheCardAtItsAnchorOrAgainstTheEdgeItWouldCross) {
    // A 100 by 50 card in a 400 by 300 window.
    EXPECT_EQ(CustomMenu::placeCard(GetParam().anchor, QSize(100, 50), QSize(400, 300)), GetParam().expected);
}

// The card's left edge may be at most 400 - 100 = 300 and its top at most 300 - 50 = 250. So (350,
// 30) becomes (300, 30), (390, 290) is held back on both axes to (300, 250), and (300, 30), which
// just fits, stays.
INSTANTIATE_TEST_SUITE_P(Places, CustomMenuPlaceTest,
                         ::testing::Values(CardPlaceCase{"Inside", {20, 30}, {20, 30}},
                                           CardPlaceCase{"JustFitsRight", {300, 30}, {300, 30}},
                                           CardPlaceCase{"RightEdge", {350, 30}, {300, 30}},
                                           CardPlaceCase{"BottomEdge", {20, 280}, {20, 250}},
                                           CardPlaceCase{"Corner", {390, 290}, {300, 250}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A menu over a button, whose body is a field that keeps its text in the menu.
class CustomMenuTest : public testing_support::ScreenTest {
protected:
    // The stretch and the right alignment push the anchor into the bottom right corner, where a
    // card placed at it would cross both edges. The base class goes first, as show() and window()
    // depend on it.
    void SetUp() override {
        ScreenTest::SetUp();
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        anchor = new QPushButton(u"open"_s);
        anchor->setObjectName(u"tid_anchor"_s);
        other = new QLineEdit;
        other->setObjectName(u"tid_other"_s);
        column->addWidget(other);
        column->addStretch(1);
        column->addWidget(anchor, 0, Qt::AlignRight);
        show(page);
        window().resize(400, 300);
        testing_support::drainEvents();
        // Runs at each opening. With no kept value the field begins with "start", which is how the
        // tests recognise a fresh opening.
        menu = std::make_unique<CustomMenu>(anchor, [this](CustomMenu& m) {
            auto* field = new QLineEdit(m.keptValue() ? m.keptValue()->toString() : u"start"_s);
            field->setObjectName(u"tid_menu_field"_s);
            field->setMinimumWidth(180);
            // textEdited comes from typing and not from text set by code, so the first text is not
            // stored as an edit. With the menu as context the connection ends when the menu does.
            QObject::connect(field, &QLineEdit::textEdited, &m, [&m](const QString& t) { m.setSelectedValue(t); });
            ++builds;
            return field;
        });
    }
    // The menu goes before the window, while the anchor it was given still exists.
    void TearDown() override {
        menu.reset();
        ScreenTest::TearDown();
    }
    // Looks the field up each time, because a pointer from an earlier opening would be to a field
    // that has since been replaced.
    QString fieldText() { return static_cast<QLineEdit&>(get(u"tid_menu_field"_s)).text(); }

    QPushButton* anchor = nullptr;
    QLineEdit* other = nullptr;
    std::unique_ptr<CustomMenu> menu;
    int builds = 0;
};

TEST_F(CustomMenuTest, OpensInsideTheWindowAtOnceFromTheBottomRightAnchor) {
    click(*anchor);
    ASSERT_TRUE(menu->isOpen());
    // Placed by its size hint in the same turn: no frame at the wrong place.
    const QRect card(menu->card()->mapTo(&window(), QPoint(0, 0)), menu->card()->size());
    // QRect::right() is left + width - 1, so a card flush with the edge of a 400 wide window has
    // its right at 399. bottom() works the same way.
    EXPECT_EQ(card.right(), window().width() - 1);
    EXPECT_EQ(card.bottom(), window().height() - 1);
    EXPECT_GE(card.width(), 180 + 2 * CustomMenu::kCardPadding);
    EXPECT_TRUE(get(u"tid_menu_field"_s).hasFocus());  // focus moved into the card: still open
    EXPECT_TRUE(menu->isOpen());
    grab(window(), u"custom_menu_bottom_right"_s);
}

TEST_F(CustomMenuTest, OutsideClickKeepsTheEditWhileEscCancelAndApplyDropIt) {
    click(*anchor);
    type(get(u"tid_menu_field"_s), u" more"_s);
    EXPECT_EQ(fieldText(), u"start more"_s);
    // A press on the card's padding keeps it open; a click outside closes it and keeps the edit.
    QTest::mouseClick(menu->card(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(menu->isOpen());
    // The card sits at the bottom right, so (5, 5) falls on the layer around it.
    QTest::mouseClick(find<QWidget>(u"tid_custom_menu_layer"_s), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(menu->isOpen());
    click(*anchor);
    EXPECT_EQ(fieldText(), u"start more"_s);
    // Esc is Cancel: the next opening starts afresh.
    QTest::keyClick(&get(u"tid_menu_field"_s), Qt::Key_Escape);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(menu->keptValue());
    click(*anchor);
    EXPECT_EQ(fieldText(), u"start"_s);
    type(get(u"tid_menu_field"_s), u"!"_s);
    menu->hideOverlay();  // what Apply and Cancel call
    click(*anchor);
    EXPECT_EQ(fieldText(), u"start"_s);
    // One build for each of the four clicks on the anchor: the first, then one after the outside
    // click, one after Esc and one after hideOverlay().
    EXPECT_EQ(builds, 4);
}

TEST_F(CustomMenuTest, TheWindowLosingActivationClosesIt) {
    click(*anchor);
    ASSERT_TRUE(menu->isOpen());
    QEvent deactivate(QEvent::WindowDeactivate);
    // Delivered directly, so the menu has dealt with it when sendEvent() returns, and the test
    // does not depend on the desktop moving the activation.
    QCoreApplication::sendEvent(&window(), &deactivate);
    EXPECT_FALSE(menu->isOpen());
}

}  // namespace
