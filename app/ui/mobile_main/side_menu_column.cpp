/*
 * Redraws a side menu from scratch on each change of account, route or fold. draw keeps its
 * arguments in shown_, and toggle flips the fold and draws again from them. The menu sits in the
 * layout, while the toggle button floats over it and is placed by hand after each draw and resize.
 */
#include "app/ui/mobile_main/side_menu_column.h"

#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"
#include "app/widget/retire_widget.h"
#include "app/widget/theme/kit_colors.h"

#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSideMenuToggleSize = 28;
constexpr int kSideMenuToggleTop = 24;
constexpr int kSideMenuToggleRight = 2;
constexpr char16_t kSideMenuChevronLeft = 0xe5cb;
constexpr char16_t kSideMenuChevronRight = 0xe5cc;

}  // namespace

SideMenuColumn::SideMenuColumn(MakeMenu makeMenu, QWidget* parent) : QWidget(parent), makeMenu_(std::move(makeMenu)) {
    setObjectName(u"tid_side_menu_box"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    toggle_ = new QToolButton(this);
    toggle_->setObjectName(u"tid_side_menu_toggle"_s);
    toggle_->setFixedSize(kSideMenuToggleSize, kSideMenuToggleSize);
    toggle_->setAutoRaise(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    connect(toggle_, &QToolButton::clicked, this, &SideMenuColumn::toggle);
}

void SideMenuColumn::draw(const QString& accountId, bool isSuperAdmin, const QString& selectedRoute) {
    // From toggle the arguments refer to shown_ itself; the new Menu is built complete from copies
    // before it is assigned, so they keep their values.
    shown_ = {.accountId = accountId, .isSuperAdmin = isSuperAdmin, .collapsed = collapsed_, .selectedRoute = selectedRoute};
    retireWidget(menu_);
    setFixedWidth(collapsed_ ? kCollapsedWidth : kExpandedWidth);
    menu_ = makeMenu_ ? makeMenu_(shown_, this) : nullptr;
    if (menu_) {
        layout_->addWidget(menu_);
        menu_->show();
    }
    const QString tip =
        collapsed_ ? locText(u"drawer_mobile"_s, u"menu_expand"_s) : locText(u"drawer_mobile"_s, u"menu_collapse"_s);
    toggle_->setToolTip(tip);
    toggle_->setAccessibleName(tip);
    toggle_->setIcon(
        MaterialIcons::icon(collapsed_ ? kSideMenuChevronRight : kSideMenuChevronLeft, 20, KitColors::kIconDark));
    // The menu was made after the button and would otherwise cover it.
    toggle_->raise();
    placeToggle();
}

void SideMenuColumn::toggle() {
    collapsed_ = !collapsed_;
    draw(shown_.accountId, shown_.isSuperAdmin, shown_.selectedRoute);
}

void SideMenuColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeToggle();
}

void SideMenuColumn::placeToggle() {
    // Expanded, the left edge is at 268 - 2 - 28 = 238; folded, at 96 - 2 - 28 = 66.
    toggle_->move(width() - kSideMenuToggleRight - kSideMenuToggleSize, kSideMenuToggleTop);
}
