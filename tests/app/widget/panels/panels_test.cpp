/*
 * Checks five panel widgets by building each with small contents, clicking or typing on it, and
 * reading back its visibility, texts and geometry. Small helpers feed them: lazyPages logs which
 * pages were built, CollapseContent has a height the test chooses, and panelHeader words a header
 * by its state. The collapse and scaffold tests drain the event queue before they measure, because
 * layout work can still be pending after show().
 */
#include "app/utils/loc_key.h"
#include "app/widget/panels/collapse_widget.h"
#include "app/widget/panels/lazy_indexed_stack.h"
#include "app/widget/panels/scaffold_fixed.h"
#include "app/widget/panels/styled_expandable_panel.h"
#include "app/widget/panels/swapping_expandable_panel.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each builder logs its index when it runs, so `built` tells both which pages were made and in
// what order. `built` is held by reference and must outlive the builders; `i` is copied, so each
// builder keeps its own number.
std::vector<LazyIndexedStack::PageBuilder> lazyPages(int count, std::vector<int>& built) {
    std::vector<LazyIndexedStack::PageBuilder> pages;
    for (int i = 0; i < count; ++i) {
        pages.push_back([&built, i] {
            built.push_back(i);
            auto* page = new QLineEdit;
            page->setObjectName(u"tid_lazy_%1"_s.arg(i));
            return page;
        });
    }
    return pages;
}

TEST(LazyIndexedStack, BuildsEachPageOnFirstShowAndKeepsIt) {
    std::vector<int> built;
    // Of four pages only the starting one, index 2, is built by the constructor.
    LazyIndexedStack stack(2, lazyPages(4, built));
    EXPECT_EQ(built, (std::vector<int>{2}));
    EXPECT_FALSE(stack.builtPage(0));
    auto* third = qobject_cast<QLineEdit*>(stack.builtPage(2));
    ASSERT_TRUE(third);
    // The text is state that a fresh QLineEdit would not have, so finding it again later proves
    // that the same page came back.
    third->setText(u"kept"_s);

    stack.setIndex(0);
    // Coming back to page 2 must not run its builder again: the log reads {2, 0}, not {2, 0, 2}.
    stack.setIndex(2);
    EXPECT_EQ(built, (std::vector<int>{2, 0}));
    EXPECT_EQ(stack.shown(), (std::set<int>{0, 2}));
    EXPECT_EQ(stack.currentWidget(), third);
    EXPECT_EQ(third->text(), u"kept"_s);

    // Page 0 is made current before the list shrinks to two pages, where index 2 no longer exists.
    // Page 2 then leaves shown(), page 0 stays, and page 1 is still not built.
    stack.setIndex(0);
    stack.setChildren(lazyPages(2, built));
    EXPECT_EQ(stack.shown(), (std::set<int>{0}));
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(built, (std::vector<int>{2, 0})) << "page 0 was kept, not built again";
}

// A content of a fixed height, as a paragraph of text would be.
class CollapseContent : public QWidget {
public:
    explicit CollapseContent(int height) : height_(height) {}
    QSize sizeHint() const override { return {200, height_}; }
    // updateGeometry() tells the layout above that the size hint changed; without it the new
    // height could go unnoticed.
    void setContentHeight(int height) {
        height_ = height;
        updateGeometry();
    }

private:
    int height_;
};

struct CollapseCase {
    int contentHeight;
    bool overflowing;
};

class CollapseWidgetTest : public ::testing::TestWithParam<CollapseCase> {};

TEST_P(CollapseWidgetTest, ShowsMoreOnlyWhenTheContentIsMoreThanFiveTallerThanTheCut) {
    const CollapseCase& c = GetParam();
    CollapseWidget collapse(new CollapseContent(c.contentHeight));
    collapse.resize(300, collapse.sizeHint().height());
    collapse.show();
    testing_support::drainEvents();
    EXPECT_EQ(collapse.isOverflowing(), c.overflowing);
    QPushButton* link = collapse.link();
    EXPECT_EQ(link != nullptr, c.overflowing);
    // A content that fits has no link, so the rest applies to the overflowing cases only.
    if (!link) return;
    EXPECT_EQ(link->objectName(), u"tid_collapse_more"_s);
    EXPECT_EQ(link->text(), locText(u"global"_s, u"more"_s));
    // Collapsed, the height no longer depends on the content: 40 and 300 both give the cut plus
    // the space below. Expanded, it is the content's own height plus that same space.
    EXPECT_EQ(collapse.sizeHint().height(), CollapseWidget::kCollapsedHeight + CollapseWidget::kSpaceBelow);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(collapse.isExpanded());
    EXPECT_EQ(collapse.link()->text(), locText(u"global"_s, u"less"_s));
    EXPECT_EQ(collapse.sizeHint().height(), c.contentHeight + CollapseWidget::kSpaceBelow);
    // The link is asked for again after each click, so the test does not depend on the button
    // surviving a toggle.
    QTest::mouseClick(collapse.link(), Qt::LeftButton);
    EXPECT_FALSE(collapse.isExpanded());
}

// 39 and 40 sit on either side of the limit. Read with the test's name they put the cut at 34: 39
// is exactly five taller and still fits, 40 is six taller and overflows.
INSTANTIATE_TEST_SUITE_P(Heights, CollapseWidgetTest,
                         ::testing::Values(CollapseCase{20, false}, CollapseCase{38, false}, CollapseCase{39, false},
                                           CollapseCase{40, true}, CollapseCase{300, true}));

TEST(CollapseWidget, JudgesAgainWhenTheContentGrows) {
    auto* content = new CollapseContent(20);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    CollapseWidget* collapse = CollapsableWrapper::wrapCollapsable(content);
    layout->addWidget(collapse);
    host.resize(300, 200);
    host.show();
    testing_support::drainEvents();
    EXPECT_FALSE(collapse->link());
    // Only the content is told about its new height; the collapse widget has to notice the change
    // by itself. The drain that follows lets the posted layout request arrive before the link is
    // looked up.
    content->setContentHeight(120);
    testing_support::drainEvents();
    ASSERT_TRUE(collapse->link());
    EXPECT_EQ(collapse->link()->objectName(), u"tid_collapse_more"_s);
}

// Shared by both kinds of panel. The wording shows which state the header was built for, so a
// header left over from the old state would be caught.
QWidget* panelHeader(bool expanded) { return new QLabel(expanded ? u"Hide"_s : u"Show"_s); }

TEST(StyledExpandablePanel, TheHeaderAndTheParentOpenAndCloseIt) {
    auto* body = new QLabel(u"Rules"_s);
    StyledExpandablePanel panel({.testId = u"tid_rules"_s, .headerBuilder = panelHeader, .body = body});
    panel.show();
    EXPECT_FALSE(body->isVisible());
    EXPECT_EQ(panel.header()->findChild<QLabel*>()->text(), u"Show"_s);
    QTest::mouseClick(panel.header(), Qt::LeftButton);
    EXPECT_TRUE(body->isVisible());
    EXPECT_EQ(panel.header()->findChild<QLabel*>()->text(), u"Hide"_s);
    // Space goes to the focused header, so the panel must close from the keyboard as it opened
    // from the mouse.
    panel.header()->setFocus();
    QTest::keyClick(panel.header(), Qt::Key_Space);
    EXPECT_FALSE(panel.isExpanded());
    panel.setExpanded(true);
    EXPECT_TRUE(body->isVisible());
}

// One click must give one report holding the new state, so `told` ends as {true}; showing the
// panel reports nothing. Positions are mapped into the panel because y() alone is relative to each
// widget's own parent.
TEST(SwappingExpandablePanel, SwapsShortForLongAndTellsTheNewState) {
    std::vector<bool> told;
    auto* shortText = new QLabel(u"Short"_s);
    auto* longText = new QLabel(u"Long"_s);
    SwappingExpandablePanel panel({.testId = u"tid_session"_s,
                                   .headerBuilder = panelHeader,
                                   .collapsed = shortText,
                                   .expanded = longText,
                                   .onToggle = [&told](bool expanded) { told.push_back(expanded); }});
    panel.show();
    EXPECT_TRUE(shortText->isVisible());
    EXPECT_FALSE(longText->isVisible());
    // The header sits under the short content.
    EXPECT_GT(panel.header()->mapTo(&panel, QPoint()).y(), shortText->mapTo(&panel, QPoint()).y());
    QTest::mouseClick(panel.header(), Qt::LeftButton);
    EXPECT_TRUE(longText->isVisible());
    EXPECT_FALSE(shortText->isVisible());
    // ... and above the long one.
    EXPECT_LT(panel.header()->mapTo(&panel, QPoint()).y(), longText->mapTo(&panel, QPoint()).y());
    EXPECT_EQ(told, (std::vector<bool>{true}));
}

TEST(SwappingExpandablePanel, NotExpandableShowsOnlyTheShortContent) {
    auto* shortText = new QLabel(u"Short"_s);
    SwappingExpandablePanel panel({.testId = u"tid_session"_s,
                                   .headerBuilder = panelHeader,
                                   .collapsed = shortText,
                                   .expanded = new QLabel(u"Long"_s),
                                   .expandable = false});
    panel.show();
    EXPECT_TRUE(shortText->isVisible());
    EXPECT_FALSE(panel.header());
    // At least one label must exist, otherwise the loop below would pass over an empty list
    // without checking anything.
    EXPECT_FALSE(panel.findChild<QLabel*>(QString(), Qt::FindChildrenRecursively) == nullptr);
    for (QLabel* label : panel.findChildren<QLabel*>()) EXPECT_NE(label->text(), u"Show"_s);
}

TEST(ScaffoldFixed, LaysTheFloatingAreaOverTheBody) {
    auto* appBar = new QLabel(u"Bar"_s);
    auto* body = new QLabel(u"Body"_s);
    auto* floating = new QWidget;
    auto* sheet = new QLabel(u"Offline"_s);
    ScaffoldFixed scaffold({.appBar = appBar, .body = body, .floatingActionButton = floating, .bottomSheet = sheet});
    scaffold.resize(400, 300);
    scaffold.show();
    testing_support::drainEvents();
    // Both rectangles are mapped into the scaffold's coordinates, so they can be compared even if
    // the two widgets have different parents.
    const QRect bodyRect(body->mapTo(&scaffold, QPoint()), body->size());
    const QRect floatingRect(floating->mapTo(&scaffold, QPoint()), floating->size());
    EXPECT_EQ(floatingRect, bodyRect);
    EXPECT_LT(appBar->y(), bodyRect.top());
    EXPECT_GE(sheet->mapTo(&scaffold, QPoint()).y(), bodyRect.bottom());
}

}  // namespace
