/*
 * Paints a rounded coloured background and lets QLabel draw its word-wrapped text on top.
 */
#include "app/widget/labels/warning_label.h"

#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QPainter>

namespace {
constexpr int kWarningLabelPadding = 8;
constexpr qreal kWarningLabelRadius = 8;
}  // namespace

// The base class is initialised before options_, so it reads options.text before the move empties
// it.
WarningLabel::WarningLabel(Options options, QWidget* parent)
    : QLabel(options.text, parent), options_(std::move(options)) {
    setFont(KitFonts::bold(14));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    // The background fills the whole rect(), so these margins are what keeps the text off its
    // edges.
    setContentsMargins(kWarningLabelPadding, kWarningLabelPadding, kWarningLabelPadding, kWarningLabelPadding);
    setAlignment(options_.textAlign.value_or(Qt::AlignLeft | Qt::AlignVCenter));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, options_.color);
    setPalette(palette);
    TestableWrapper::wrapTestable(this, options_.testId);
}

QColor WarningLabel::backgroundColor() const {
    return options_.backgroundColor.value_or(KitColors::withAlpha(options_.color, 0.1));
}

void WarningLabel::paintEvent(QPaintEvent* event) {
    {
        // This painter has to end with its block, because QLabel::paintEvent opens its own on the
        // same widget and only one may be active at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(backgroundColor());
        painter.drawRoundedRect(QRectF(rect()), kWarningLabelRadius, kWarningLabelRadius);
    }
    QLabel::paintEvent(event);
}
