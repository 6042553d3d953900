#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <vector>

class QMenu;

// One entry of an icon button's menu.
struct IconButtonDropdownItem {
    QString id;  // the entry's test id
    QString text;
    char16_t glyph = 0;
    std::function<void()> onTap;
};

// An icon button that opens a small menu of actions 8 below itself (the power menu of
// the dashboards); the menu is built at each opening, entries divided by thin lines.
class IconButtonDropdown : public QToolButton {
    Q_OBJECT
public:
    struct Options {
        QString tooltip;  // also its accessible name
        char16_t glyph = 0;
        QColor iconColor = KitColors::kOnColour;
        int iconSize = 32;
        std::vector<IconButtonDropdownItem> items;
        // Shown in place of the glyph (a balance strip); taken.
        QWidget* face = nullptr;
    };

    explicit IconButtonDropdown(Options options, QWidget* parent = nullptr);
    ~IconButtonDropdown() override;

    // Opens the menu (what a click does); the open menu, or null.
    void openMenu();
    QMenu* menu() const;
    QWidget* face() const { return options_.face; }

    QSize sizeHint() const override;

protected:
    // Enter opens the menu too, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    Options options_;
    // Cleared by Qt when the menu closes or goes with the button (a child outlives the
    // button's own members, so a handler of its `destroyed` would write into a dead button).
    QPointer<QMenu> menu_;
};
