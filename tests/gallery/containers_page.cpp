/*
 * Builds one gallery page of container widgets in chosen states: tabs, collapsible text,
 * expandable panels, a lazy stack, floating actions and animated icons. Small functions create the
 * widgets and bring them into their states, partly through options and partly by calling the
 * widgets' own methods. The page builder reduces motion first and then arranges the results in
 * titled sections.
 */
#include "app/widget/fab/animated_icon_widget.h"
#include "app/widget/fab/dashed_line.h"
#include "app/widget/fab/floating_multi_actions_button.h"
#include "app/widget/help_button/ai_help_floating_button.h"
#include "app/widget/kit_motion.h"
#include "app/widget/panels/collapse_widget.h"
#include "app/widget/panels/lazy_indexed_stack.h"
#include "app/widget/panels/scaffold_fixed.h"
#include "app/widget/panels/styled_expandable_panel.h"
#include "app/widget/panels/swapping_expandable_panel.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "tests/gallery/gallery_registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr QSize kContainersGalleryBox(320, 200);

QWidget* containersGalleryText(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setMargin(8);
    return label;
}

QWidget* containersGalleryTabs(int current, bool scrollable) {
    std::vector<MaterialTab> tabs = {{.label = u"Activities"_s}, {.label = u"Templates"_s}, {.label = u"History"_s}};
    auto* count = new QLabel(u" 3"_s);
    // The counter is a live widget held by pointer, and copying the tabs copies that pointer. This
    // vector can therefore serve one MaterialTabsNew, not two.
    tabs[0].trailing = count;
    std::vector<MaterialTabsNew::PageBuilder> pages;
    for (const MaterialTab& tab : tabs) {
        // A copy of the text, because the builder can run after this function has returned and its
        // tabs are gone. Capturing the loop's reference would leave it dangling.
        const QString label = tab.label;
        pages.push_back([label] { return containersGalleryText(u"The %1 page"_s.arg(label)); });
    }
    auto* widget =
        new MaterialTabsNew({.tabs = tabs, .pages = pages, .initialIndex = current, .scrollable = scrollable});
    // The scrollable variant gets a width of 320 instead of 420, so the same three tabs have less
    // room.
    widget->setFixedSize(scrollable ? kContainersGalleryBox.width() : 420, 110);
    return widget;
}

QWidget* containersGalleryCollapse(bool expanded) {
    auto* text = new QLabel(
        u"Screen time counts from the first minute a child is active on this computer. Free time is used first, "
        "then tokens; a parent may add time at any moment from the family's phone."_s);
    text->setWordWrap(true);
    auto* collapse = CollapsableWrapper::wrapCollapsable(text);
    // The order matters: the height of wrapped text depends on its width, so the width is set
    // before checkChildHeight() runs. onMoreLess() flips the state and follows the check, and
    // adjustSize() comes last to take up the height that results.
    collapse->setFixedWidth(kContainersGalleryBox.width());
    collapse->resize(kContainersGalleryBox.width(), 60);
    collapse->checkChildHeight();
    if (expanded) collapse->onMoreLess();
    collapse->adjustSize();
    return collapse;
}

// Serves as the header builder of both kinds of panel, which pass in their state. The arrow in the
// text points down when open and right when closed.
QWidget* containersGalleryPanelHeader(bool expanded) {
    auto* header = new QLabel(expanded ? u"▾ Allowed websites"_s : u"▸ Allowed websites"_s);
    QFont font = header->font();
    font.setBold(true);
    header->setFont(font);
    header->setMargin(6);
    return header;
}

QWidget* containersGalleryStyledPanel(bool expanded) {
    auto* panel = new StyledExpandablePanel({.testId = u"tid_websites"_s,
                                             .expanded = expanded,
                                             .headerBuilder = containersGalleryPanelHeader,
                                             .body = containersGalleryText(u"school.example, library.example"_s)});
    panel->setFixedWidth(kContainersGalleryBox.width());
    return panel;
}

QWidget* containersGallerySwappingPanel(bool expanded) {
    // Takes two bodies, one for each state, where the styled panel has a single one. The long text
    // repeats the short one as its first line, so the summary is still there after opening.
    auto* panel = new SwappingExpandablePanel(
        {.testId = u"tid_session"_s,
         .initiallyExpanded = expanded,
         .headerBuilder = containersGalleryPanelHeader,
         .collapsed = containersGalleryText(u"Mon 9:00–10:30, 1 h 30"_s),
         .expanded = containersGalleryText(u"Mon 9:00–10:30, 1 h 30\nFree time 1 h\nTokens 30 min"_s)});
    panel->setFixedWidth(kContainersGalleryBox.width());
    return panel;
}

QWidget* containersGalleryLazy() {
    std::vector<LazyIndexedStack::PageBuilder> pages;
    // The number is captured by value, so each builder keeps its own. The stack starts at index 1,
    // which is the second page and reads "Child 1's details".
    for (int i = 0; i < 3; ++i) pages.push_back([i] { return containersGalleryText(u"Child %1's details"_s.arg(i)); });
    auto* stack = new LazyIndexedStack(1, pages);
    stack->setFixedSize(kContainersGalleryBox.width(), 40);
    return stack;
}

QWidget* containersGalleryFab(int actions, bool open) {
    std::vector<ActionData> list;
    const std::vector<std::pair<char16_t, QString>> entries = {
        {0xe145, u"Add activity"_s}, {0xe8f6, u"Add goal"_s}, {0xe227, u"Transfer"_s}};
    // The number of actions may be 0 to 3, since entries has three items and the index isn't
    // checked. Two would give Add activity and Add goal, with the ids tid_fab_0 and tid_fab_1.
    for (int i = 0; i < actions; ++i)
        list.push_back({.id = u"tid_fab_%1"_s.arg(i),
                        .icon = entries[std::size_t(i)].first,
                        .label = entries[std::size_t(i)].second});
    auto* help = new AIHelpFloatingButton(HelpTargetScreen::ChildDashboard,
                                          {.unread =
                                               [](std::function<void(const std::optional<qint64>&)> listener) {
                                                   // Reports an unread count of 2 during the subscribe
                                                   // call and sends no later update.
                                                   listener(qint64(2));
                                                   return platform::Subscription();
                                               },
                                           .openChat = {}});
    auto* fab = new FloatingMultiActionsButton({.actions = list, .leading = help});
    auto* scaffold = new ScaffoldFixed({.backgroundColour = QColor(0xF3, 0xF4, 0xF6),
                                        .body = containersGalleryText(u"Family dashboard"_s),
                                        .floatingActionButton = fab});
    scaffold->setFixedSize(kContainersGalleryBox.width(), 300);
    scaffold->resize(kContainersGalleryBox.width(), 300);
    // Toggled last, once the button sits in the scaffold and the scaffold has its size, so it
    // opens in the place where it is shown.
    if (open) fab->toggle();
    return scaffold;
}

QWidget* containersGalleryIcons() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    // Walks the values of the enum, so a new animation type gets its icon without a change here.
    // The caption on the page names the types by hand and would need one.
    for (IconAnimationType type : enumValues<IconAnimationType>()) {
        auto* icon =
            new AnimatedIconWidget({.icon = 0xe863, .colour = QColor(0x37, 0x41, 0x51), .size = 24, .type = type});
        // Set by hand, so the icons are pictured at one fixed point of their motion and not at
        // whatever moment the picture is taken.
        icon->setProgress(0.125);
        layout->addWidget(icon);
    }
    auto* line = new DashedLine({});
    line->setFixedHeight(60);
    layout->addWidget(line);
    return row;
}

QWidget* buildContainersGalleryPage() {
    // Has to come first: the arguments of page() build the widgets, and opening the floating
    // actions on the way could otherwise start an animation that the picture catches halfway.
    KitMotion::setReduced(true);
    return gallery::page({
        gallery::section(u"Tabs"_s, {{u"first"_s, containersGalleryTabs(0, false)},
                                     {u"third, scrollable"_s, containersGalleryTabs(2, true)}}),
        gallery::section(u"Collapse"_s,
                         {{u"cut"_s, containersGalleryCollapse(false)}, {u"open"_s, containersGalleryCollapse(true)}}),
        gallery::section(u"Expandable panels"_s, {{u"closed"_s, containersGalleryStyledPanel(false)},
                                                  {u"open"_s, containersGalleryStyledPanel(true)},
                                                  {u"swapping, short"_s, containersGallerySwappingPanel(false)},
                                                  {u"swapping, long"_s, containersGallerySwappingPanel(true)}}),
        gallery::section(u"Lazy stack"_s, {{u"second shown"_s, containersGalleryLazy()}}),
        gallery::section(u"Floating actions"_s, {{u"one"_s, containersGalleryFab(1, false)},
                                                 {u"three, closed"_s, containersGalleryFab(3, false)},
                                                 {u"three, open"_s, containersGalleryFab(3, true)}}),
        gallery::section(u"Animated icons, dashed line"_s, {{u"rotation, pulse, bounce"_s, containersGalleryIcons()}}),
    });
}
}  // namespace

KESTROVA_GALLERY_PAGE(containers, buildContainersGalleryPage)
