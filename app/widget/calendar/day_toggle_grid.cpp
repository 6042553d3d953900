/*
 * Draws round day toggles and lays them out as one keyboard group. A click or Space reaches the
 * grid through the toggle's clicked signal, which moves the tab stop there and reports the key to
 * the caller; the arrow keys are caught by an event filter and move the focus without changing a
 * choice. The next cell is found with shownFrom, and of the enabled toggles one at a time accepts
 * Tab.
 */
#include "app/widget/calendar/day_toggle_grid.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/kit_style.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>

DayToggle::DayToggle(const QString& key, const QString& label, const QString& fullName, Look look, QWidget* parent)
    : QAbstractButton(parent), key_(key), look_(std::move(look)) {
    if (!look_.chosenFill.isValid()) look_.chosenFill = KitColors::kPrimary;
    if (!look_.fill.isValid()) look_.fill = KitColors::kSurface;
    setText(label);
    setCheckable(true);
    setAccessibleName(fullName);
    setToolTip(fullName);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setFont(KitFonts::bold(12));
}

void DayToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look_.chosenFill);
    } else {
        painter.setPen(look_.outlined ? QPen(KitColors::kRule, 1) : QPen(Qt::NoPen));
        painter.setBrush(look_.fill);
    }
    painter.drawEllipse(circle);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kShadow, 0.08));
        painter.drawEllipse(circle);
    }
    painter.setFont(font());
    painter.setPen(isChecked() ? KitColors::kOnColour : KitColors::kText);
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) KitStyle::drawFocusRing(painter, QRectF(rect()), width() / 2.0);
}

// At least one column is kept, since the cell positions are found by dividing by it.
DayToggleGrid::DayToggleGrid(std::vector<Item> items, int columns, DayToggle::Look look, QStringList chosen,
                             std::function<void(const QString& key)> onToggled, QWidget* parent)
    : QWidget(parent), columns_(std::max(1, columns)), onToggled_(std::move(onToggled)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (int i = 0; i < int(items.size()); ++i) {
        const Item& item = items[std::size_t(i)];
        auto* toggle = new DayToggle(item.key, item.label, item.fullName, look, this);
        toggle->setObjectName(item.id);
        toggle->installEventFilter(this);
        // A hidden cell keeps the grid square: it stays in the layout, unseen and inert.
        if (item.hidden) {
            QSizePolicy keep = toggle->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            toggle->setSizePolicy(keep);
            // Being disabled is the mark by which the other methods pass over a hidden cell when
            // they set checks, the tab stop or the focus.
            toggle->setEnabled(false);
            toggle->setFocusPolicy(Qt::NoFocus);
            toggle->hide();
        }
        // The toggle has already flipped its own check when clicked arrives; the caller's
        // setChosen then brings it in line with the list.
        connect(toggle, &QAbstractButton::clicked, this, [this, toggle] {
            makeTabStop(toggle);
            if (onToggled_) onToggled_(toggle->key());
        });
        toggles_.push_back(toggle);
        grid->addWidget(toggle, i / columns_, i % columns_);
    }
    // An empty extra column takes the spare width and keeps the toggles together at the leading
    // side.
    grid->setColumnStretch(columns_, 1);
    setChosen(chosen);
    // The first chosen day (the first day when none is) is where Tab enters the group.
    DayToggle* first = nullptr;
    // Takes the first enabled toggle and swaps it for a chosen one at most once, so later chosen
    // days do not displace it.
    for (DayToggle* toggle : toggles_)
        if (toggle->isEnabled() && (!first || (toggle->isChecked() && !first->isChecked()))) first = toggle;
    if (first) makeTabStop(first);
}

void DayToggleGrid::setChosen(const QStringList& chosen) {
    // setChecked does not emit clicked, so this does not call back into onToggled_.
    for (DayToggle* toggle : toggles_) toggle->setChecked(toggle->isEnabled() && chosen.contains(toggle->key()));
}

DayToggle* DayToggleGrid::toggle(const QString& key) const {
    for (DayToggle* toggle : toggles_)
        if (toggle->key() == key) return toggle;
    return nullptr;
}

DayToggle* DayToggleGrid::tabStop() const {
    for (DayToggle* toggle : toggles_)
        if (toggle->focusPolicy() & Qt::TabFocus) return toggle;
    return nullptr;
}

void DayToggleGrid::makeTabStop(DayToggle* stop) {
    for (DayToggle* toggle : toggles_) {
        if (!toggle->isEnabled()) continue;
        // ClickFocus still allows the mouse and setFocus, but Tab passes by.
        toggle->setFocusPolicy(toggle == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

int DayToggleGrid::shownFrom(int at, int step) const {
    const int count = int(toggles_.size());
    int next = at;
    for (int tries = 0; tries < count; ++tries) {
        // The second addition and modulo bring negative results back into range, as % keeps the
        // sign in C++. With 35 cells, index 2 and step -7 give -5 and then 30; when no cell is
        // enabled, the starting index is returned.
        next = ((next + step) % count + count) % count;
        if (toggles_[std::size_t(next)]->isEnabled()) return next;
    }
    return at;
}

bool DayToggleGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int count = int(toggles_.size());
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (toggles_[std::size_t(i)] == watched) at = i;
    if (at < 0) return QWidget::eventFilter(watched, event);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // In a single row, Up and Down go one cell back or on.
    const int row = count > columns_ ? columns_ : 1;
    int next = -1;
    if (key == Qt::Key_Right) next = shownFrom(at, rightToLeft ? -1 : 1);
    if (key == Qt::Key_Left) next = shownFrom(at, rightToLeft ? 1 : -1);
    if (key == Qt::Key_Down) next = shownFrom(at, row);
    if (key == Qt::Key_Up) next = shownFrom(at, -row);
    // Starting from the last cell and stepping on wraps to index 0 and passes hidden cells there;
    // End does the reverse from index 0.
    if (key == Qt::Key_Home) next = shownFrom(-1 + count, 1);
    if (key == Qt::Key_End) next = shownFrom(0, -1);
    if (next < 0) return QWidget::eventFilter(watched, event);
    DayToggle* target = toggles_[std::size_t(next)];
    makeTabStop(target);
    target->setFocus(Qt::TabFocusReason);
    // Handled here, so QAbstractButton does not move the focus for the arrow keys as well.
    return true;
}
