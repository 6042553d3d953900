/*
 * Draws one filter as a rounded pill and turns clicks and keys on it into two signals,
 * openRequested and removeRequested. The tag changes no filter itself, so its owner has to act on
 * them. The constructor builds the labels and, for a removable tag, the close button, whose
 * pointer doubles as the removable flag. Hover and focus only matter to paintEvent, which tints
 * the pill from the one colour given.
 */
#include "app/widget/table/filter_tag.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

using namespace Qt::StringLiterals;

FilterTag::FilterTag(const QString& label, const QString& value, QColor colour, bool removable, QWidget* parent,
                     bool showLabel)
    : QFrame(parent), colour_(colour) {
    setObjectName(u"tid_filter_tag_"_s + label + u"_"_s + value);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label + u": "_s + value);
    setFixedHeight(36);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 0, removable ? 4 : 16, 0);
    line->setSpacing(0);
    if (showLabel) {
        auto* name = new QLabel(label + u":"_s, this);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        line->addWidget(name);
        line->addSpacing(4);
        line->addWidget(new QLabel(value, this));
    } else {
        // Replaces the margins of 16 set above: a tag with the value alone is tighter.
        line->setContentsMargins(8, 0, removable ? 4 : 8, 0);
        auto* text = new QLabel(value, this);
        QFont bold = text->font();
        bold.setBold(true);
        text->setFont(bold);
        QPalette ink = text->palette();
        ink.setColor(QPalette::WindowText, colour);
        text->setPalette(ink);
        line->addWidget(text);
    }
    if (removable) {
        line->addSpacing(4);
        close_ = new QToolButton(this);
        close_->setObjectName(u"tid_filter_tag_remove_"_s + label + u"_"_s + value);
        close_->setText(u"\u2715"_s);
        close_->setAutoRaise(true);
        close_->setToolTip(label + u": "_s + value);
        close_->setAccessibleName(close_->toolTip());
        close_->setFocusPolicy(Qt::NoFocus);  // the tag itself takes Delete
        connect(close_, &QToolButton::clicked, this, &FilterTag::removeRequested);
        line->addWidget(close_);
    }
}

// Delete or Backspace on a tag that can't be removed is swallowed here, not passed on to the
// parent widget.
void FilterTag::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (isRemovable()) Q_EMIT removeRequested();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: Q_EMIT openRequested(); return;
    default: QFrame::keyPressEvent(event);
    }
}

void FilterTag::mouseReleaseEvent(QMouseEvent* event) {
    // The release must still be inside the pill, so dragging off before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT openRequested();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void FilterTag::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QFrame::enterEvent(event);
}

void FilterTag::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QFrame::leaveEvent(event);
}

void FilterTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour_;
    fill.setAlphaF(hovered_ ? 0.2f : 0.1f);
    painter.setPen(hasFocus() ? QPen(colour_, 1.5) : Qt::NoPen);
    painter.setBrush(fill);
    // The height of 36 less 1 on each side leaves 34, so the radius of 18 is capped at 17 and the
    // ends become half circles. The inset also leaves room for the 1.5 wide focus outline.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
}
