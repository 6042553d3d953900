#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class GuideDataHolder;
class MaterialTabBar;
class QTabBar;
class QVBoxLayout;

// One tab of a page's tab bar. Its label is also its test id.
struct MaterialTab {
    QString label;
    std::optional<QString> guideId;  // the coach-mark step that points at this tab
    std::optional<QColor> colour;    // behind the tab's label
    QWidget* trailing = nullptr;     // after the label (a count); taken by the bar
};

// The tab bar of the desktop pages over the page of the selected tab. By default only
// that page exists: leaving a tab discards its page, and coming back builds it anew.
// With `keepPagesAlive` each page is built the first time its tab shows and then only
// hidden, so it keeps its state (scroll, selection, a live list) across tab changes.
// Arrow keys move along the focused bar; Ctrl+Tab and Ctrl+Shift+Tab move from anywhere inside.
class MaterialTabsNew : public QWidget {
    Q_OBJECT
public:
    using PageBuilder = std::function<QWidget*()>;

    struct Options {
        std::vector<MaterialTab> tabs;
        std::vector<PageBuilder> pages;  // one per tab, same order
        int initialIndex = 0;
        bool scrollable = false;
        std::optional<QString> queryKey;  // the address carries no tab on the desktop
        QMargins tabMargin{20, 0, 20, 0};
        QMargins tabLabelPadding{8, 0, 8, 0};
        std::function<void(int)> onTabChanged;
        QColor backgroundColour = KitColors::kSurface;
        GuideDataHolder* guide = nullptr;  // makes tabs with a guide id coach-mark targets
        bool keepPagesAlive = false;
    };

    static constexpr int kTabHeight = 35;

    explicit MaterialTabsNew(Options options, QWidget* parent = nullptr);

    // The starting index: the initial index clamped to the tabs.
    static int getTabIndex(int initialIndex, int tabCount);

    // Moves to the second tab when there is more than one.
    void changeTab();
    // A new initial index from the caller moves the bar there.
    void setInitialIndex(int index);
    // New tabs: the index stays where it was, clamped to the new count.
    void setTabs(std::vector<MaterialTab> tabs, std::vector<PageBuilder> pages);

    int currentIndex() const { return currentIndex_; }
    QWidget* currentPage() const { return page_; }
    QTabBar* tabBar() const;
    // The label row of tab `index` (named by its label), or null.
    QWidget* tabLabel(int index) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildTabs();
    void handleTabSelection(int index);
    void showPage();
    void dropKeptPages();
    void restyleLabels();
    void step(int by);

    Options options_;
    MaterialTabBar* bar_ = nullptr;
    QVBoxLayout* pageArea_ = nullptr;
    QWidget* page_ = nullptr;
    // The pages built so far, by tab, while pages are kept alive.
    std::vector<QWidget*> keptPages_;
    int currentIndex_ = 0;
    bool rebuilding_ = false;
};
