/*
 * Builds a card with an automation switch above two tabs of stored tests. The switch takes its
 * starting value from the dependencies once, when the page is built, and hands later changes back
 * through setAutomation. The tab pages come from builders that ask makeTable for a table by
 * collection name. tabOf needs no widget: it turns the text of an address parameter into an index
 * fit for initialTab.
 */
#include "app/ui/super_admin/testing/testing_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_super_admin"_s;

}  // namespace

// Gives 0, the first tab, for a missing value, for text that is not a number such as "abc", and
// for a tab count of zero or less. A parsed number goes on to getTabIndex together with the count.
int TestingView::tabOf(const std::optional<QString>& testingTab, int tabCount) {
    if (!testingTab || tabCount <= 0) return 0;
    bool ok = false;
    const int index = testingTab->toInt(&ok);
    if (!ok) return 0;
    return MaterialTabsNew::getTabIndex(index, tabCount);
}

TestingView::TestingView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_testing_view"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    auto* card = new QFrame(this);
    card->setObjectName(u"tid_testing_card"_s);
    card->setAutoFillBackground(true);
    QPalette colours = card->palette();
    colours.setColor(QPalette::Window, KitColors::kSurface);
    card->setPalette(colours);
    column->addWidget(card, 1);
    auto* inside = new QVBoxLayout(card);

    auto* row = new QHBoxLayout();
    // Calling an empty std::function throws, so a page made without this callback starts with the
    // switch off.
    const bool enabled = dependencies_.automationEnabled && dependencies_.automationEnabled();
    switch_ = new SwitchField({.value = enabled,
                               .onChanged =
                                   [this](bool value) {
                                       if (dependencies_.setAutomation) dependencies_.setAutomation(value);
                                   }},
                              card);
    TestableWrapper::wrapTestable(switch_, u"tid_page_settings::enable_automation"_s);
    switch_->setAccessibleName(locText(u"page_settings"_s, u"enable_automation"_s));
    row->addWidget(switch_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    auto* label = new QLabel(locText(u"page_settings"_s, u"enable_automation"_s), card);
    label->setFont(KitFonts::bold(16));
    texts->addWidget(label);
    auto* description = new QLabel(locText(u"page_settings"_s, u"enable_automation_desc"_s), card);
    description->setObjectName(u"tid_testing_switch_description"_s);
    description->setWordWrap(true);
    description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    description->setFont(KitFonts::regular(13));
    texts->addWidget(description);
    row->addLayout(texts, 1);
    inside->addLayout(row);

    std::vector<MaterialTab> tabs{{.label = locText(kLocPage, u"web"_s)}, {.label = locText(kLocPage, u"mobile"_s)}};
    std::vector<MaterialTabsNew::PageBuilder> pages;
    // The order must match the labels above: index 0 is web and index 1 is mobile. The name is
    // captured by value because the builder can run after this loop and its list are gone.
    for (const QString& collection : {u"web_automation"_s, u"mobile_automation"_s})
        pages.push_back([this, collection]() -> QWidget* {
            return dependencies_.makeTable ? dependencies_.makeTable(collection, nullptr) : new QWidget();
        });
    // The 2 given to getTabIndex has to follow the number of tabs above if that changes.
    tabs_ = new MaterialTabsNew({.tabs = std::move(tabs),
                                 .pages = std::move(pages),
                                 .initialIndex = MaterialTabsNew::getTabIndex(dependencies_.initialTab, 2),
                                 // Each table keeps its rows, filters and scroll while the other tab shows.
                                 .keepPagesAlive = true},
                                card);
    tabs_->setObjectName(u"tid_testing_tabs"_s);
    inside->addWidget(tabs_, 1);
}
