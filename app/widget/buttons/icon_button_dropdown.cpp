/*
 * Runs a tool button whose click or Enter press builds a fresh popup menu from the stored options
 * and shows it under the button's left edge. The constructor picks the button's face, a given
 * widget or a glyph icon. The menu deletes itself on closing, which empties the guarded pointer
 * that openMenu() and menu() read.
 */
#include "app/widget/buttons/icon_button_dropdown.h"

#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>

namespace {
constexpr int kDropdownOffset = 8;
}  // namespace

IconButtonDropdown::IconButtonDropdown(Options options, QWidget* parent)
    : QToolButton(parent), options_(std::move(options)) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoRaise(true);
    setToolTip(options_.tooltip);
    setAccessibleName(options_.tooltip);
    if (options_.face) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->addWidget(options_.face);
        // Every click lands on the button itself.
        options_.face->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        setIcon(MaterialIcons::icon(options_.glyph, options_.iconSize, options_.iconColor));
        setIconSize(QSize(options_.iconSize, options_.iconSize));
    }
    connect(this, &QToolButton::clicked, this, &IconButtonDropdown::openMenu);
}

IconButtonDropdown::~IconButtonDropdown() = default;

QMenu* IconButtonDropdown::menu() const { return menu_; }

QSize IconButtonDropdown::sizeHint() const {
    // A QToolButton sizes itself by icon and text, so with a face the layout has to give the size.
    if (options_.face && layout()) return layout()->sizeHint();
    return QToolButton::sizeHint();
}

void IconButtonDropdown::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        openMenu();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void IconButtonDropdown::openMenu() {
    // A menu still there from an earlier opening is dropped first; deferred deletion lets a
    // handler running inside it finish.
    if (menu_) menu_->deleteLater();
    menu_ = new QMenu(this);
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    QFont entryFont = KitFonts::regular(14);
    for (std::size_t i = 0; i < options_.items.size(); ++i) {
        // Separators go between entries: three entries get two.
        if (i > 0) menu_->addSeparator();
        const auto& item = options_.items[i];
        QAction* action = menu_->addAction(MaterialIcons::icon(item.glyph, 18, KitColors::kText), item.text);
        action->setObjectName(item.id);
        action->setFont(entryFont);
        // The lambda keeps its own copy of the callback; an entry without one just closes the
        // menu.
        connect(action, &QAction::triggered, this, [tap = item.onTap] {
            if (tap) tap();
        });
    }
    // Not modal: the menu is a popup and returns at once.
    menu_->popup(mapToGlobal(QPoint(0, height() + kDropdownOffset)));
}
