/*
 * Shows one button per entry under a logo and a collapse toggle, and keeps all of them in step
 * with two outside sources, the route and the drawer map. Both sources store their value and call
 * rebuild, the one place that sets widths, glyphs, tooltips and the highlight. User actions go the
 * other way: a click asks replaceTo for a route and the toggle publishes a changed map, and the
 * bar's look follows only when rebuild next runs. Key presses on the buttons pass through
 * eventFilter, which adds activation and arrow movement.
 */
#include "app/ui/super_admin/super_admin_side_bar.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_style.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kSideBarChevronRight = 0xe5cc;
constexpr char16_t kSideBarChevronLeft = 0xe5cb;

// One entry: its icon and, when expanded, its text; the chosen one on a tint of the accent.
class SideBarEntryButton : public QAbstractButton {
public:
    SideBarEntryButton(char16_t icon, const QString& text, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
        setText(text);
        setAccessibleName(text);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
    }
    // Collapsed, the text is not painted, so it moves to the tooltip; expanded, an empty tooltip
    // removes it again.
    void setState(bool chosen, bool collapsed) {
        chosen_ = chosen;
        collapsed_ = collapsed;
        setToolTip(collapsed ? text() : QString());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = chosen_ ? KitColors::kStaffAccent : KitColors::kTextSecondary;
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
        if (chosen_ || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(KitColors::withAlpha(KitColors::kStaffAccent, chosen_ ? 0.10 : 0.05));
            painter.drawRoundedRect(box, 8, 8);
        }
        painter.setPen(ink);
        painter.setFont(MaterialIcons::font(24));
        // Collapsed, the icon is centred in the whole button. Expanded, it takes x 16 to 48 and
        // the text starts at 60.
        const QRect iconBox = collapsed_ ? rect() : QRect(16, 0, 32, height());
        painter.drawText(iconBox, Qt::AlignCenter, MaterialIcons::glyph(icon_));
        if (!collapsed_) {
            QFont font = this->font();
            font.setBold(chosen_);
            painter.setFont(font);
            // The 68 is the 60 px before the text plus 8 px after it. In the 268 px bar the layout
            // margins leave a button of 252 px, so the text is cut with an ellipsis beyond 184 px.
            painter.drawText(rect().adjusted(60, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(text(), Qt::ElideRight, width() - 68));
        }
        if (hasFocus()) KitStyle::drawFocusRing(painter, box, 8);
    }

private:
    char16_t icon_;
    bool chosen_ = false;
    bool collapsed_ = false;
};

}  // namespace

SuperAdminSideBar::SuperAdminSideBar(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_super_admin_side_bar"_s);
    setAccessibleName(u"SuperAdminSideBar"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    auto* head = new QHBoxLayout();
    head->setContentsMargins(8, 0, 0, 8);
    logo_ = new QLabel(u"Kestrova"_s, this);
    QFont logoFont = logo_->font();
    logoFont.setBold(true);
    logoFont.setPixelSize(26);
    logo_->setFont(logoFont);
    logo_->setFixedHeight(36);
    head->addWidget(logo_, 1);
    toggle_ = new KsIconButton({.variant = KsIconButton::Variant::outlined,
                                .glyph = kSideBarChevronLeft,
                                .onPressed = [this] { toggle(); },
                                .tooltip = {},
                                .iconSize = 20,
                                .color = KitColors::kTextSecondary,
                                .padding = 6},
                               this);
    toggle_->setObjectName(u"tid_side_bar_toggle"_s);
    head->addWidget(toggle_, 0, Qt::AlignTop);
    layout->addLayout(head);
    // Buttons are added in the order of the entries and neither list changes later; rebuild relies
    // on button i belonging to entry i.
    for (const Entry& entry : dependencies_.entries) {
        auto* button = new SideBarEntryButton(entry.icon, locText(u"page_super_admin"_s, entry.textKey), this);
        button->setObjectName(u"page_super_admin::"_s + entry.textKey);
        button->installEventFilter(this);
        connect(button, &QAbstractButton::clicked, this, [this, route = entry.route] {
            if (dependencies_.replaceTo) dependencies_.replaceTo(route);
        });
        layout->addWidget(button);
        buttons_.emplace_back(button);
    }
    layout->addStretch(1);
    if (dependencies_.drawerState)
        subscriptions_.add(dependencies_.drawerState([this](const std::optional<std::map<QString, bool>>& drawer) {
            // A missing map counts as an empty one, which rebuild reads as expanded.
            drawer_ = drawer.value_or(std::map<QString, bool>{});
            rebuild();
        }));
    if (dependencies_.routePath)
        subscriptions_.add(dependencies_.routePath([this](const std::optional<QString>& route) {
            route_ = route.value_or(QString());
            rebuild();
        }));
    // Needed even with both sources subscribed: they may not have reported yet, and the width and
    // the toggle's tooltip are set nowhere else.
    rebuild();
}

void SuperAdminSideBar::rebuild() {
    const auto found = drawer_.find(kDrawerKey);
    collapsed_ = found != drawer_.end() && found->second;
    setFixedWidth(collapsed_ ? kCollapsedWidth : kExpandedWidth);
    // Collapsed, the logo shows its first letter only.
    logo_->setText(collapsed_ ? u"K"_s : u"Kestrova"_s);
    logo_->setFixedWidth(collapsed_ ? 42 : QWIDGETSIZE_MAX);
    // setFixedWidth sets the minimum as well as the maximum. Without this reset the expanded logo
    // would demand the largest width a widget can have; collapsed, 42 stays as the upper limit.
    logo_->setMinimumWidth(0);
    // The cast holds because the constructor puts nothing but a KsIconButton into toggle_.
    if (auto* toggleButton = static_cast<KsIconButton*>(toggle_)) {
        toggleButton->setGlyph(collapsed_ ? kSideBarChevronRight : kSideBarChevronLeft);
        const QString tip = locText(u"page_super_admin"_s, collapsed_ ? u"expand_side_bar"_s : u"collapse_side_bar"_s);
        toggleButton->setToolTip(tip);
        toggleButton->setAccessibleName(tip);
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (auto* button = static_cast<SideBarEntryButton*>(buttons_[i].data()))
            button->setState(dependencies_.entries[i].route == route_, collapsed_);
    update();
}

void SuperAdminSideBar::toggle() {
    // The opposite of what the bar was last built with; a second press before the map
    // comes back changes nothing.
    const bool wanted = !collapsed_;
    const auto found = drawer_.find(kDrawerKey);
    if (found != drawer_.end() && found->second == wanted) return;
    std::map<QString, bool> copy = drawer_;
    copy[kDrawerKey] = wanted;
    // Storing the map without a rebuild is what stops the second press. From expanded, the first
    // press stores and publishes true while collapsed_ stays false; the second wants true again,
    // finds it stored and returns. The whole map is published, so its other keys are kept.
    drawer_ = copy;
    if (dependencies_.publishDrawerState) dependencies_.publishDrawerState(std::move(copy));
}

bool SuperAdminSideBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Finds which button the key went to; its neighbours in the list are the targets of the arrow
    // keys.
    auto at = std::find_if(buttons_.begin(), buttons_.end(), [watched](const auto& b) { return b == watched; });
    if (at == buttons_.end()) return false;
    // The click happens on the press, and returning true keeps the event from the button, which
    // would otherwise handle Space itself.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
        (*at)->click();
        return true;
    }
    if (key->key() == Qt::Key_Down && at + 1 != buttons_.end()) {
        (*(at + 1))->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (key->key() == Qt::Key_Up && at != buttons_.begin()) {
        (*(at - 1))->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    // Other keys, Down on the last button and Up on the first go on to the button's own handling.
    return false;
}
