/*
 * Keeps a tab bar and the page below it in step. Clicks, arrow keys, step, changeTab and
 * setInitialIndex move the bar; its currentChanged signal then runs handleTabSelection, which
 * updates currentIndex_, the label colours and the page. buildTabs refills the bar with that path
 * shut by rebuilding_, and afterwards restyles and shows the page itself. The label boxes are
 * matched to tabs by index, so bar and boxes have to be filled and emptied together.
 */
#include "app/widget/tabs/material_tabs_new.h"

#include "app/widget/guide/guide_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QColor kTabsSelected = KitColors::kPrimary;
const QColor kTabsUnselected = KitColors::withAlpha(KitColors::kTextInk, 128 / 255.0);
const QColor kTabsRule = KitColors::kRule;
constexpr int kTabsLabelSize = 14;
constexpr int kTabsIndicatorInset = 16;
}  // namespace

// The tab bar drawn in the kit's look: the labels in their boxes, a grey rule under
// the bar and a blue line under the current tab. Each tab's box is a widget (named by
// its label) laid over the tab, so tests and the coach marks can find it.
class MaterialTabBar : public QTabBar {
public:
    // The options are held by reference, so the argument must not be a temporary; MaterialTabsNew
    // passes its own member.
    MaterialTabBar(const MaterialTabsNew::Options& options, QWidget* parent) : QTabBar(parent), options_(options) {
        setDrawBase(false);
        setExpanding(!options_.scrollable);
        setUsesScrollButtons(options_.scrollable);
        setElideMode(Qt::ElideNone);
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, options_.backgroundColour);
        setPalette(palette);
    }

    std::vector<QWidget*> boxes;

    // A tab 100 wide with side margins of 20 gets a box 60 wide. The box is 34 high in a tab of
    // 35, because children paint over their parent and would otherwise cover the rule and the
    // indicator. Both counts bound the loop, since a layout can happen while tabs and boxes are
    // being added or removed.
    void placeBoxes() {
        for (int i = 0; i < count() && i < static_cast<int>(boxes.size()); ++i) {
            const QRect tab = tabRect(i).marginsRemoved(options_.tabMargin);
            boxes[static_cast<std::size_t>(i)]->setGeometry(tab.x(), 0, std::max(tab.width(), 0),
                                                            MaterialTabsNew::kTabHeight - 1);
        }
    }

protected:
    // The tab has no text of its own, so its width comes from the box: a hint of 60 with margins
    // of 20 and 20 gives 100. A box therefore has to be in `boxes` before its tab is added.
    QSize tabSizeHint(int index) const override {
        const QSize label =
            index < static_cast<int>(boxes.size()) ? boxes[static_cast<std::size_t>(index)]->sizeHint() : QSize();
        return {label.width() + options_.tabMargin.left() + options_.tabMargin.right(), MaterialTabsNew::kTabHeight};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    void tabLayoutChange() override {
        QTabBar::tabLayoutChange();
        placeBoxes();
    }

    void resizeEvent(QResizeEvent* event) override {
        QTabBar::resizeEvent(event);
        placeBoxes();
    }

    // Replaces QTabBar's own painting, so no native tab shape shows. The boxes are placed again
    // first because scrolling moves the tab rectangles.
    void paintEvent(QPaintEvent*) override {
        placeBoxes();
        QPainter painter(this);
        painter.fillRect(rect(), options_.backgroundColour);
        painter.fillRect(QRect(0, height() - 1, width(), 1), kTabsRule);
        const int current = currentIndex();
        if (current >= 0) {
            const QRect tab = tabRect(current);
            // Painted after the grey rule on the same pixel row, so it covers it. A tab 100 wide
            // gets a line of 100 - 2 * 16 = 68.
            painter.fillRect(QRect(tab.x() + kTabsIndicatorInset, height() - 1,
                                   std::max(tab.width() - 2 * kTabsIndicatorInset, 0), 1),
                             kTabsSelected);
            if (hasFocus()) {
                painter.setPen(QPen(kTabsSelected, 1, Qt::DotLine));
                painter.drawRect(tab.adjusted(2, 2, -3, -3));
            }
        }
    }

private:
    const MaterialTabsNew::Options& options_;
};

MaterialTabsNew::MaterialTabsNew(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(u"tid_material_tabs"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, options_.backgroundColour);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new MaterialTabBar(options_, this);
    bar_->setObjectName(u"tid_material_tabs_bar"_s);
    column->addWidget(bar_, 0, options_.scrollable ? Qt::AlignLeft : Qt::Alignment());
    pageArea_ = new QVBoxLayout;
    pageArea_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(pageArea_, 1);

    connect(bar_, &QTabBar::currentChanged, this, [this](int index) { handleTabSelection(index); });
    currentIndex_ = getTabIndex(options_.initialIndex, static_cast<int>(options_.tabs.size()));
    buildTabs();
}

// With no tabs the upper bound would be -1, below the lower one, which std::clamp does not allow.
// With 3 tabs, 5 gives 2 and -1 gives 0.
int MaterialTabsNew::getTabIndex(int initialIndex, int tabCount) {
    if (tabCount <= 0) return 0;
    return std::clamp(initialIndex, 0, tabCount - 1);
}

void MaterialTabsNew::buildTabs() {
    // Removing and adding tabs makes QTabBar emit currentChanged for indexes nobody chose. The
    // flag makes handleTabSelection ignore them, so currentIndex_ survives the rebuild.
    rebuilding_ = true;
    while (bar_->count() > 0) bar_->removeTab(0);
    // This deletes the trailing widgets too, so setTabs needs new ones.
    for (QWidget* box : bar_->boxes) delete box;
    bar_->boxes.clear();
    for (std::size_t i = 0; i < options_.tabs.size(); ++i) {
        const MaterialTab& tab = options_.tabs[i];
        auto* box = new QWidget(bar_);
        box->setObjectName(tab.label);
        // Clicks fall through to the tab underneath, which does the selecting.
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
        bar_->boxes.push_back(box);
        // A child added to a parent that is already visible stays hidden until shown, as when
        // setTabs rebuilds the bar.
        box->show();
        const int index = bar_->addTab(QString());
        bar_->setAccessibleTabName(index, tab.label);
        if (tab.guideId && options_.guide) GuideWrapper::wrapGuide(box, *tab.guideId, *options_.guide, true);
    }
    bar_->setCurrentIndex(currentIndex_);
    rebuilding_ = false;
    restyleLabels();
    showPage();
}

QWidget* MaterialTabsNew::tabLabel(int index) const {
    return index >= 0 && index < static_cast<int>(bar_->boxes.size()) ? bar_->boxes[static_cast<std::size_t>(index)]
                                                                      : nullptr;
}

void MaterialTabsNew::handleTabSelection(int index) {
    if (rebuilding_ || index < 0) return;
    // The page switches as the move starts. Callers hear a move twice, as it starts and
    // as the indicator settles; the indicator does not glide here, so the second comes
    // straight after the first.
    if (index != currentIndex_) {
        currentIndex_ = index;
        restyleLabels();
        showPage();
    }
    if (options_.onTabChanged) {
        options_.onTabChanged(index);
        options_.onTabChanged(index);
    }
}

// Deletes or hides the page on show, then shows the one for currentIndex_. An empty builder, or
// one that returns null, leaves the area empty.
void MaterialTabsNew::showPage() {
    if (page_ && !options_.keepPagesAlive) {
        pageArea_->removeWidget(page_);
        delete page_;
    } else if (page_) {
        page_->hide();
    }
    page_ = nullptr;
    if (options_.pages.empty()) return;
    // With fewer pages than tabs the later tabs use the last page: with 2 pages, tab index 2 shows
    // page 1.
    const std::size_t at = std::min(static_cast<std::size_t>(std::max(currentIndex_, 0)), options_.pages.size() - 1);
    if (options_.keepPagesAlive) {
        // Pages already built stay in place; a null slot means not built yet.
        keptPages_.resize(options_.pages.size(), nullptr);
        if (!keptPages_[at] && options_.pages[at]) {
            keptPages_[at] = options_.pages[at]();
            if (keptPages_[at]) pageArea_->addWidget(keptPages_[at], 1);
        }
        page_ = keptPages_[at];
    } else {
        if (!options_.pages[at]) return;
        page_ = options_.pages[at]();
        if (page_) pageArea_->addWidget(page_, 1);
    }
    if (page_) page_->show();
}

// page_ points at one of the kept pages, so it is cleared too; otherwise showPage would hide a
// deleted widget.
void MaterialTabsNew::dropKeptPages() {
    if (keptPages_.empty()) return;
    for (QWidget* kept : keptPages_) {
        if (!kept) continue;
        pageArea_->removeWidget(kept);
        delete kept;
    }
    keptPages_.clear();
    page_ = nullptr;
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

// Compares with the last initial index, not the current tab, so repeating a value does not pull
// the user back from a tab chosen since.
void MaterialTabsNew::setInitialIndex(int index) {
    if (index == options_.initialIndex) return;
    options_.initialIndex = index;
    bar_->setCurrentIndex(getTabIndex(index, bar_->count()));
}

void MaterialTabsNew::setTabs(std::vector<MaterialTab> tabs, std::vector<PageBuilder> pages) {
    const bool sameCount = tabs.size() == options_.tabs.size();
    options_.tabs = std::move(tabs);
    options_.pages = std::move(pages);
    // New builders make new pages: the kept ones belong to the old tabs.
    dropKeptPages();
    // With index 3 of 4 tabs current, a change to 2 tabs gives 1. onTabChanged does not hear of
    // it, as the rebuild is silent.
    if (!sameCount) currentIndex_ = getTabIndex(currentIndex_, static_cast<int>(options_.tabs.size()));
    buildTabs();
}

void MaterialTabsNew::step(int by) {
    const int count = bar_->count();
    if (count < 2) return;
    // Adding count keeps the sum from going negative: with 3 tabs, a step back from 0 gives (0 - 1
    // + 3) % 3 = 2.
    bar_->setCurrentIndex((currentIndex_ + by + count) % count);
}

QTabBar* MaterialTabsNew::tabBar() const { return bar_; }

void MaterialTabsNew::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Tab and Ctrl+Shift+Tab reach here from any focused part that does not use them.
    if (event->modifiers() & Qt::ControlModifier) {
        // Shift+Tab may arrive as Key_Backtab or as Key_Tab with Shift held. Both are tested
        // before plain Key_Tab, which would take the second for a forward step.
        if (event->key() == Qt::Key_Backtab ||
            (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier))) {
            step(-1);
            return;
        }
        if (event->key() == Qt::Key_Tab) {
            step(1);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
