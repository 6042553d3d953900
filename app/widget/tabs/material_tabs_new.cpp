#include "app/widget/tabs/material_tabs_new.h"

#include "app/widget/guide/guide_wrapper.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QColor kTabsSelected(0x00, 0x8C, 0xEA);
const QColor kTabsUnselected(0x21, 0x25, 0x37, 128);
constexpr int kTabsLabelSize = 14;

QString tabsBarStyle(const QColor& background) {
    // A 1-px grey rule under the bar and a 1-px blue indicator under the current tab,
    // inset 16 on each side.
    return uR"(QTabBar { background: %1; border-bottom: 1px solid #BDBDBD; qproperty-drawBase: 0; }
QTabBar::tab { background: transparent; border: none; height: %2px; padding: 0; margin: 0 16px; }
QTabBar::tab:selected { border-bottom: 1px solid #008CEA; }
QTabBar::tab:focus { outline: 1px dotted #008CEA; })"_s.arg(background.name())
        .arg(MaterialTabsNew::kTabHeight - 1);
}
}  // namespace

MaterialTabsNew::MaterialTabsNew(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(u"tid_material_tabs"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, options_.backgroundColour);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new QTabBar(this);
    bar_->setObjectName(u"tid_material_tabs_bar"_s);
    bar_->setDrawBase(false);
    bar_->setExpanding(!options_.scrollable);
    bar_->setUsesScrollButtons(options_.scrollable);
    bar_->setFocusPolicy(Qt::StrongFocus);
    bar_->setStyleSheet(tabsBarStyle(options_.backgroundColour));
    column->addWidget(bar_, 0, options_.scrollable ? Qt::AlignLeft : Qt::Alignment());
    pageArea_ = new QVBoxLayout;
    pageArea_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(pageArea_, 1);

    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] { step(1); });
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, this, [this] { step(-1); });
    auto* previousAlt = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this);
    previousAlt->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previousAlt, &QShortcut::activated, this, [this] { step(-1); });

    connect(bar_, &QTabBar::currentChanged, this, [this](int index) { handleTabSelection(index); });
    currentIndex_ = getTabIndex(options_.initialIndex, static_cast<int>(options_.tabs.size()));
    buildTabs();
}

int MaterialTabsNew::getTabIndex(int initialIndex, int tabCount) {
    if (tabCount <= 0) return 0;
    return std::clamp(initialIndex, 0, tabCount - 1);
}

void MaterialTabsNew::buildTabs() {
    rebuilding_ = true;
    while (bar_->count() > 0) bar_->removeTab(0);
    for (std::size_t i = 0; i < options_.tabs.size(); ++i) {
        const MaterialTab& tab = options_.tabs[i];
        auto* box = new QWidget;
        box->setObjectName(tab.label);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (tab.colour) {
            box->setAutoFillBackground(true);
            QPalette palette = box->palette();
            palette.setColor(QPalette::Window, *tab.colour);
            box->setPalette(palette);
        }
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(options_.tabLabelPadding);
        row->setSpacing(0);
        auto* label = new QLabel(tab.label, box);
        label->setObjectName(u"tid_tab_label"_s);
        label->setFont(KitFonts::bold(kTabsLabelSize));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setMaximumHeight(2 * label->fontMetrics().lineSpacing());
        row->addWidget(label);
        if (tab.trailing) row->addWidget(tab.trailing);
        const int index = bar_->addTab(QString());
        bar_->setTabButton(index, QTabBar::LeftSide, box);
        bar_->setTabToolTip(index, tab.label);
        bar_->setAccessibleTabName(index, tab.label);
        if (tab.guideId && options_.guide) GuideWrapper::wrapGuide(box, *tab.guideId, *options_.guide, true);
    }
    bar_->setCurrentIndex(currentIndex_);
    rebuilding_ = false;
    restyleLabels();
    showPage();
}

QWidget* MaterialTabsNew::tabLabel(int index) const {
    return index >= 0 && index < bar_->count() ? bar_->tabButton(index, QTabBar::LeftSide) : nullptr;
}

void MaterialTabsNew::handleTabSelection(int index) {
    if (rebuilding_ || index < 0) return;
    // Callers hear a move twice, as it starts and as the indicator settles; the
    // indicator does not glide here, so the second comes straight after the first.
    if (options_.onTabChanged) options_.onTabChanged(index);
    if (index != currentIndex_) {
        currentIndex_ = index;
        restyleLabels();
        showPage();
    }
    if (options_.onTabChanged) options_.onTabChanged(index);
}

void MaterialTabsNew::showPage() {
    if (page_) {
        pageArea_->removeWidget(page_);
        delete page_;
        page_ = nullptr;
    }
    if (options_.pages.empty()) return;
    const std::size_t at = std::min(static_cast<std::size_t>(std::max(currentIndex_, 0)), options_.pages.size() - 1);
    if (!options_.pages[at]) return;
    page_ = options_.pages[at]();
    if (!page_) return;
    pageArea_->addWidget(page_, 1);
    page_->show();
}

void MaterialTabsNew::restyleLabels() {
    for (int i = 0; i < bar_->count(); ++i) {
        QWidget* box = tabLabel(i);
        auto* label = box ? box->findChild<QLabel*>(u"tid_tab_label"_s) : nullptr;
        if (!label) continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, i == currentIndex_ ? kTabsSelected : kTabsUnselected);
        label->setPalette(palette);
    }
}

void MaterialTabsNew::changeTab() {
    if (bar_->count() > 1) bar_->setCurrentIndex(1);
}

void MaterialTabsNew::setInitialIndex(int index) {
    if (index == options_.initialIndex) return;
    options_.initialIndex = index;
    bar_->setCurrentIndex(getTabIndex(index, bar_->count()));
}

void MaterialTabsNew::setTabs(std::vector<MaterialTab> tabs, std::vector<PageBuilder> pages) {
    const bool sameCount = tabs.size() == options_.tabs.size();
    options_.tabs = std::move(tabs);
    options_.pages = std::move(pages);
    if (!sameCount) currentIndex_ = getTabIndex(currentIndex_, static_cast<int>(options_.tabs.size()));
    buildTabs();
}

void MaterialTabsNew::step(int by) {
    const int count = bar_->count();
    if (count < 2) return;
    bar_->setCurrentIndex((currentIndex_ + by + count) % count);
}
