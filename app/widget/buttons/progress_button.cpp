/*
 * Runs a button that paints its own background, lead picture and label, or hosts child widgets in
 * place of the last two. A click goes to press(), which ignores it while busy, else starts the
 * asynchronous action and marks the button busy until guarded() calls back. Busy is the caller's
 * flag or the button's own; a change of either passes through updateSpinner(), which picks the
 * visible child and starts or stops the timer that turns the spinner. The height is fixed at
 * construction, and the gap and the label's font limit are derived from it.
 */
#include "app/widget/buttons/progress_button.h"

#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr qreal kProgressFontRatio = 2.875;  // 16 px at the default height of 46
constexpr qreal kProgressGapRatio = 4.6;     // 10 px at 46
constexpr int kProgressMinInset = 12;        // keeps a label off the pill's curve
constexpr int kProgressSpinnerStep = 30;

void drawSpinner(QPainter& painter, const QRectF& box, const QColor& color, int angle) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max<qreal>(2, box.width() / 9);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Half the stroke inwards, as the pen is centred on the arc and would stick out of the box.
    const QRectF arc = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt counts arcs in sixteenths of a degree, anticlockwise; the minus makes a growing angle
    // turn clockwise, and 270 leaves a quarter open.
    painter.drawArc(arc, -angle * 16, 270 * 16);
    painter.restore();
}
}  // namespace

ProgressButton::ProgressButton(Options options, QWidget* parent)
    : QAbstractButton(parent), options_(std::move(options)), size_(options_.height.value_or(kDefaultHeight)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setEnabled(options_.onPressed || options_.onPressedAsync);
    setText(options_.text.value_or(QString()));
    // Screen readers read the label; an icon-only button its tool tip.
    setAccessibleName(options_.text ? *options_.text : options_.tooltip.value_or(QString()));
    if (options_.tooltip) setToolTip(*options_.tooltip);
    setFixedHeight(size_);
    if (options_.width) setFixedWidth(*options_.width);
    setFont(labelStyle().font(font()));
    connect(this, &QAbstractButton::clicked, this, &ProgressButton::press);
    if (options_.child || options_.busyChild) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        for (QWidget* content : {options_.child, options_.busyChild}) {
            if (!content) continue;
            // Presses go to the button, never to its content.
            content->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(content, 0, Qt::AlignCenter);
        }
    }
    TestableWrapper::wrapTestable(this, options_.testId);
    // Covers a button that is created busy, and hides the child that does not fit the state.
    updateSpinner();
}

ProgressButton::~ProgressButton() = default;

void ProgressButton::setBusy(bool busy) {
    // Clearing this during a running action keeps the spinner, since ownBusy_ still holds.
    options_.busy = busy;
    updateSpinner();
    update();
}

TextStyle ProgressButton::labelStyle() const {
    // Without a named style the text style is used as it is, with no fitting to the height.
    if (!options_.style) return options_.textStyle.value_or(TextStyle());
    TextStyle label = options_.style->last;
    // The height can only lower a given font size: at 46 the limit is 16, so 14 stays 14; at 23 it
    // is 8, so 14 becomes 8.
    if (!options_.keepFontSize) label.fontSize = std::min(size_ / kProgressFontRatio, label.fontSize.value_or(100));
    return label;
}

void ProgressButton::setLabel(const QString& text) {
    if (options_.text == text) return;
    options_.text = text;
    setText(text);
    updateContent();
    updateGeometry();
    update();
}

QString ProgressButton::shownText() const {
    // A busy text alone is not shown; it only replaces an existing label.
    if (!options_.text) return {};
    return isBusy() && options_.busyText ? *options_.busyText : *options_.text;
}

ElevatedButtonStyle ProgressButton::effectiveButtonStyle() const {
    if (options_.style) return options_.style->first;
    return options_.buttonStyle.value_or(ElevatedButtonStyle());
}

std::optional<QColor> ProgressButton::labelColor() const {
    // A named style without a label colour falls through to the text style's colour; an empty
    // result leaves the choice to the palette.
    if (options_.style && options_.style->last.color) return options_.style->last.color;
    if (options_.textStyle) return options_.textStyle->color;
    return std::nullopt;
}

// Without a label there is nothing to hold apart; with one, a height of 46 gives 10 and 32 gives
// 7.
int ProgressButton::gap() const { return options_.text ? qRound(size_ / kProgressGapRatio) : 0; }

void ProgressButton::press() {
    // Busy: the button keeps its enabled look but a press starts nothing.
    if (isBusy()) return;
    if (options_.onPressedAsync) {
        // Set before the action starts, so that the callback's false comes last even if the action
        // ends at once.
        setOwnBusy(true);
        guarded(this, options_.onPressedAsync(), [this] { setOwnBusy(false); });
    }
    if (options_.onPressed) options_.onPressed();
}

void ProgressButton::setOwnBusy(bool busy) {
    ownBusy_ = busy;
    updateSpinner();
    update();
}

QWidget* ProgressButton::shownChild() const {
    // Null means paintEvent() draws the content, as when just a busy child is given and the button
    // is idle.
    if (isBusy() && options_.busyChild) return options_.busyChild;
    return options_.child;
}

void ProgressButton::updateContent() {
    QWidget* shown = shownChild();
    for (QWidget* content : {options_.child, options_.busyChild})
        if (content) content->setVisible(content == shown);
}

void ProgressButton::updateSpinner() {
    updateContent();
    // A timer id of 0 means none is running, so repeated calls neither start a second timer nor
    // stop one twice.
    if (isBusy() && !spinnerTimer_) {
        spinnerTimer_ = startTimer(80);
    } else if (!isBusy() && spinnerTimer_) {
        killTimer(spinnerTimer_);
        spinnerTimer_ = 0;
    }
}

void ProgressButton::advanceSpinner() {
    // At 80 ms a step, 12 steps of 30 degrees make a full turn in about a second; 330 wraps to 0.
    spinnerAngle_ = (spinnerAngle_ + kProgressSpinnerStep) % 360;
    update();
}

void ProgressButton::timerEvent(QTimerEvent* event) {
    if (event->timerId() == spinnerTimer_) advanceSpinner();
    QAbstractButton::timerEvent(event);
}

void ProgressButton::keyPressEvent(QKeyEvent* event) {
    // Enter presses like Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Holding Enter gives one click; the repeats are swallowed here.
        if (!event->isAutoRepeat()) click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize ProgressButton::sizeHint() const {
    const ElevatedButtonStyle style = effectiveButtonStyle();
    const QMargins padding = style.padding.value_or(QMargins(16, 0, 16, 0));
    // The larger side padding counts for both sides, but at least 12; paintEvent() must use the
    // same inset.
    const int inset = std::max({padding.left(), padding.right(), kProgressMinInset});
    const QFontMetrics metrics(font());
    // The wider of the two texts is measured, so swapping them does not by itself change the hint.
    const QString label = options_.text
                              ? std::max(*options_.text, options_.busyText.value_or(QString()),
                                         [&](const QString& a, const QString& b) {
                                             return metrics.horizontalAdvance(a) < metrics.horizontalAdvance(b);
                                         })
                              : QString();
    const bool hasLead = options_.icon || !options_.image.isNull() || isBusy() || !options_.text;
    // Default padding, a 60 wide label and an icon at height 46 give 32 + 60 + 22 + 10 = 124.
    const int width = 2 * inset + metrics.horizontalAdvance(label) + (hasLead ? options_.iconSize + gap() : 0);
    return {options_.width.value_or(width), size_};
}

void ProgressButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ElevatedButtonStyle style = effectiveButtonStyle();
    const QRectF box = QRectF(rect());
    const qreal radius = std::min(style.cornerRadius, box.height() / 2);

    QColor background = style.background.value_or(palette().color(QPalette::Active, QPalette::Button));
    if (!isEnabled())
        background = style.disabledBackground.value_or(palette().color(QPalette::Disabled, QPalette::Button));
    const qreal half = style.border ? style.borderWidth / 2 : 0;
    // The pen runs along the middle of the outline, so a border of 2 needs 1 inwards to stay
    // inside.
    const QRectF shape = box.adjusted(half, half, -half, -half);
    painter.setPen(style.border ? QPen(*style.border, style.borderWidth) : Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(shape, radius, radius);
    if (isDown() && !isBusy()) {
        // The press feedback: the style's overlay, else its content colour faintly.
        QColor overlay = style.pressedOverlay.value_or(style.foreground.value_or(KitColors::kShadow));
        if (!style.pressedOverlay) overlay.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(overlay);
        painter.drawRoundedRect(shape, radius, radius);
    }

    QColor textColor = labelColor().value_or(palette().color(QPalette::ButtonText));
    // A style that brings its own disabled background keeps its label colour as well.
    if (!isEnabled() && !style.disabledBackground)
        textColor = palette().color(QPalette::Disabled, QPalette::ButtonText);
    const QMargins padding = style.padding.value_or(QMargins(16, 0, 16, 0));
    const int inset = std::max({padding.left(), padding.right(), kProgressMinInset});
    const QRect content = rect().adjusted(inset, 0, -inset, 0);

    // The child draws itself over the background; just the ring is left to paint.
    if (shownChild()) {
        if (hasFocus()) KitStyle::drawFocusRing(painter, box, radius);
        return;
    }
    // A centred row: spinner, picture or icon, then the label that may break into lines.
    const QString label = shownText();
    const bool hasLead = isBusy() || options_.icon || !options_.image.isNull();
    const int leadWidth = hasLead ? options_.iconSize + gap() : 0;
    const QFontMetrics metrics(font());
    const int textRoom = std::max(0, content.width() - leadWidth);
    const QRect textBounds = label.isEmpty() ? QRect()
                                             : metrics.boundingRect(QRect(0, 0, textRoom, content.height()),
                                                                    Qt::AlignCenter | Qt::TextWordWrap, label);
    const int rowWidth = leadWidth + textBounds.width();
    // A 92 wide row in 200 starts 54 in; a row too wide starts at the left inset.
    int x = content.left() + std::max(0, (content.width() - rowWidth) / 2);
    const QRectF leadBox(x, (height() - options_.iconSize) / 2.0, options_.iconSize, options_.iconSize);
    if (isBusy()) {
        drawSpinner(painter, leadBox, options_.spinnerColor.value_or(textColor), spinnerAngle_);
    } else if (!options_.image.isNull()) {
        options_.image.paint(&painter, leadBox.toRect());
    } else if (options_.icon) {
        painter.setFont(MaterialIcons::font(options_.iconSize));
        painter.setPen(labelStyle().color.value_or(KitColors::kOnColour));
        painter.drawText(leadBox, Qt::AlignCenter, MaterialIcons::glyph(*options_.icon));
    }
    x += leadWidth;
    if (!label.isEmpty()) {
        painter.setFont(font());
        painter.setPen(textColor);
        // Same flags as in the measuring above, so the lines break alike.
        painter.drawText(QRect(x, content.top(), textBounds.width(), content.height()),
                         Qt::AlignCenter | Qt::TextWordWrap, label);
    }
    if (hasFocus()) KitStyle::drawFocusRing(painter, box, radius);
}
