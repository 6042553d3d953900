/*
 * Wraps a one-line or multi-line Qt editor in a painted outline with a floating label, optional
 * icons and an error text below. Edits and cursor moves arrive as editor signals:
 * textChangedByAnyone validates or refreshes the look, then notifyChange tells the listener about
 * a state it has not heard yet. Focus, taps and keys arrive through eventFilter, which also paints
 * the frame. The look follows from options_, hasFocus_, the text and the current error, so code
 * that changes one of these must end in refreshLook. A failed validation can also shake the row
 * sideways inside its host.
 */
#include "app/widget/fields/input_field.h"

#include "app/widget/kit_motion.h"
#include "app/widget/material_icons.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/tooltip/advanced_tooltip.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QValidator>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {
constexpr int kInputFieldFontSize = 16;
constexpr int kInputFieldFloatingLabelSize = 12;
constexpr int kInputFieldErrorSize = 12;
constexpr char16_t kInputFieldInfoGlyph = 0xe88f;  // info_outline
constexpr char kInputFieldFixedColorProperty[] = "fieldIconFixedColor";

// The error hint, on a rounded plate of its own where the field asks for one.
class InputFieldErrorText : public QLabel {
public:
    InputFieldErrorText(std::optional<QColor> plate, QWidget* parent) : QLabel(parent), plate_(std::move(plate)) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        if (plate_ && !text().isEmpty()) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // The box of the wrapped text, not of the whole label, so the plate hugs a short
            // message. The variable hides the method text() from here on, hence this->text().
            const QRect text =
                fontMetrics().boundingRect(contentsRect(), int(alignment()) | Qt::TextWordWrap, this->text());
            // Grows the text box by 8 at the sides and 2 above and below, then cuts it to the
            // widget, outside which nothing can be painted.
            const QRectF plate = QRectF(text.adjusted(-8, -2, 8, 2)).intersected(QRectF(rect()));
            painter.setPen(Qt::NoPen);
            painter.setBrush(*plate_);
            painter.drawRoundedRect(plate, 6, 6);
        }
        QLabel::paintEvent(event);
    }

private:
    std::optional<QColor> plate_;
};

// Lays the shaking row over its host at the shake's offset.
class InputFieldShakeHost : public QWidget {
public:
    explicit InputFieldShakeHost(QWidget* parent) : QWidget(parent) {}
    // The row becomes a child placed by hand, not by a layout, so the host must pass on its size
    // hints itself and announce that they have changed.
    void setRow(QWidget* row) {
        row_ = row;
        row_->setParent(this);
        updateGeometry();
    }
    void setOffset(qreal offset) {
        offset_ = offset;
        place();
    }
    QSize sizeHint() const override { return row_ ? row_->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return row_ ? row_->minimumSizeHint() : QSize(); }
    // Passed on so that a wrapped error message gets the height it needs at the current width.
    bool hasHeightForWidth() const override { return row_ && row_->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return row_ ? row_->heightForWidth(width) : -1; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* event) override {
        // The host has no layout of its own, so a size change in the row reaches it as this event.
        // Without updateGeometry the outer layout would keep the old height when the error appears
        // or goes.
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(event);
    }

private:
    void place() {
        // The row keeps the host's full size and only moves sideways, so shaking does not lay out
        // its contents anew.
        if (row_) row_->setGeometry(rect().translated(qRound(offset_), 0));
    }
    QWidget* row_ = nullptr;
    qreal offset_ = 0;
};

}  // namespace

InputField::InputField(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(options_.padding.value_or(QMargins(0, 4, 0, 12)));
    outer->setSpacing(0);
    auto* host = new InputFieldShakeHost(this);
    shakeHost_ = host;
    outer->addWidget(shakeHost_);

    // Has no parent until setRow below hands it to the shake host.
    row_ = new QWidget;
    auto* grid = new QGridLayout(row_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    frame_ = new QWidget(row_);
    frame_->installEventFilter(this);
    frame_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(frame_, 0, 0);
    // The trailing widget has a column to itself, so the error in row 1, column 0 lines up with
    // the frame alone.
    if (options_.trailing) grid->addWidget(options_.trailing, 0, 1, Qt::AlignVCenter);
    error_ = new InputFieldErrorText(options_.errorPlate, row_);
    error_->setObjectName(u"input_field_error"_s);
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    error_->setFont(KitFonts::regular(kInputFieldErrorSize));
    // A plate needs room around the text.
    const int plateRoom = options_.errorPlate ? 2 : 0;
    // Two lines at most, plus the plate's room above and below: 2 * 2 = 4 extra pixels with a
    // plate, none without.
    error_->setMaximumHeight(QFontMetrics(error_->font()).lineSpacing() * 2 + 2 * plateRoom);
    error_->setContentsMargins(12, plateRoom, 12, plateRoom);
    {
        QPalette palette = error_->palette();
        palette.setColor(QPalette::WindowText, options_.errorColor.value_or(kErrorRed));
        error_->setPalette(palette);
    }
    error_->hide();
    grid->addWidget(error_, 1, 0);
    host->setRow(row_);

    // The editor and its icons inside the outline.
    frameLayout_ = new QHBoxLayout(frame_);
    frameLayout_->setSpacing(8);
    if (options_.prefixIcon) {
        prefix_ = options_.prefixIcon;
        if (options_.prefixWidth) prefix_->setFixedWidth(*options_.prefixWidth);
        frameLayout_->addWidget(prefix_, 0, Qt::AlignVCenter);
    }
    // Exactly one of line_ and multi_ is created here and the other stays null; the other methods
    // tell the two kinds of field apart by that.
    const bool multiLine = options_.maxLines > 1 || options_.minLines > 1;
    QWidget* editorWidget = nullptr;
    if (multiLine) {
        multi_ = new QPlainTextEdit(frame_);
        multi_->setFrameShape(QFrame::NoFrame);
        multi_->setTabChangesFocus(true);
        multi_->setReadOnly(options_.readOnly);
        multi_->viewport()->setAutoFillBackground(false);
        // Set before the signals are connected, so the initial text is neither validated nor
        // reported.
        multi_->setPlainText(options_.initialValue);
        multi_->document()->setDocumentMargin(0);
        multi_->installEventFilter(this);
        multi_->viewport()->installEventFilter(this);
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
            const int limit = options_.maxLength.value_or(kDefaultMaxLength);
            if (multi_->toPlainText().size() > limit) {
                QTextCursor cursor = multi_->textCursor();
                cursor.movePosition(QTextCursor::End);
                // Selects from the end back to the limit and removes that tail, wherever the
                // typing happened: with a limit of 100 and 103 characters, the last 3 go. The
                // removal raises textChanged again, and that inner run, now within the limit, does
                // the validation and notification, so this one just returns.
                cursor.setPosition(limit, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                return;
            }
            // QPlainTextEdit has no signal for user edits alone, so a change while it has the
            // focus counts as one. Once set, the flag stays set.
            userInteracted_ = userInteracted_ || multi_->hasFocus();
            textChangedByAnyone();
        });
        connect(multi_, &QPlainTextEdit::cursorPositionChanged, this, &InputField::notifyChange);
        editorWidget = multi_;
    } else {
        line_ = new QLineEdit(frame_);
        line_->setFrame(false);
        line_->setReadOnly(options_.readOnly);
        line_->setMaxLength(options_.maxLength.value_or(kDefaultMaxLength));
        if (options_.obscureText) line_->setEchoMode(QLineEdit::Password);
        if (options_.inputFormatter) {
            // Ties the formatter's lifetime to the editor that uses it.
            options_.inputFormatter->setParent(line_);
            line_->setValidator(options_.inputFormatter);
        }
        line_->setAlignment(options_.textAlign.value_or(Qt::AlignLeft) | Qt::AlignVCenter);
        line_->setText(options_.initialValue);
        line_->setCursorPosition(options_.readOnly ? 0 : int(options_.initialValue.size()));
        line_->installEventFilter(this);
        // textEdited fires for typing but not for setText, so text set by code does not start
        // validation in the onUserInteraction mode.
        connect(line_, &QLineEdit::textEdited, this, [this] { userInteracted_ = true; });
        connect(line_, &QLineEdit::textChanged, this, &InputField::textChangedByAnyone);
        connect(line_, &QLineEdit::cursorPositionChanged, this, &InputField::notifyChange);
        connect(line_, &QLineEdit::selectionChanged, this, &InputField::notifyChange);
        // Qt raises returnPressed only if the validator, where there is one, accepts the text. A
        // read-only field with onTap does not get here, because eventFilter takes the key first.
        connect(line_, &QLineEdit::returnPressed, this, [this] {
            if (options_.onFieldSubmitted) options_.onFieldSubmitted(line_->text());
        });
        editorWidget = line_;
    }
    editorWidget->setInputMethodHints(
        options_.inputMethodHints |
        (options_.obscureText ? Qt::ImhHiddenText | Qt::ImhNoPredictiveText : Qt::ImhNoPredictiveText));
    editorWidget->setFont(textFont());
    editorWidget->setAccessibleName(options_.label.value_or(options_.hint.value_or(QString())));
    if (options_.readOnly && options_.onTap) {
        editorWidget->setCursor(Qt::PointingHandCursor);
        if (multi_) multi_->viewport()->setCursor(Qt::PointingHandCursor);
    }
    frameLayout_->addWidget(editorWidget, 1);
    // The harness reads and writes through the same text() and setText() as other callers, so a
    // value it sets passes through validation and notification too.
    TestableWrapper::wrapTestable(editorWidget, options_.id,
                                  {.findValue = [this] { return text(); },
                                   .onSetValue = [this](const QString& value) { setText(value); },
                                   .onRequestError = [this] { return shownError().value_or(QString()); }});

    // A given suffix wins: the tooltip icon is made only where there is none.
    if (options_.suffix) {
        suffix_ = options_.suffix;
    } else if (options_.tooltip) {
        suffix_ = new AdvancedTooltip(
            {.message = *options_.tooltip, .glyph = kInputFieldInfoGlyph, .color = KitColors::kPrimary});
    }
    if (suffix_) {
        if (options_.suffixWidth) suffix_->setFixedWidth(*options_.suffixWidth);
        frameLayout_->addWidget(suffix_, 0, Qt::AlignVCenter);
    }
    // Focus given to the field goes to the editor, and the field takes on the editor's policy so
    // that it accepts focus in the same ways.
    setFocusProxy(editorWidget);
    setFocusPolicy(editorWidget->focusPolicy());

    shake_ = new QVariantAnimation(this);
    shake_->setDuration(kShakeMs);
    shake_->setStartValue(0.0);
    shake_->setEndValue(1.0);
    shake_->setEasingCurve(QEasingCurve::OutCubic);
    // The animation runs from 0 to 1 and shakeOffsetAt turns its progress into pixels; the easing
    // makes the first swings faster than the last.
    connect(shake_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setShakeOffset(shakeOffsetAt(value.toReal())); });
    connect(shake_, &QVariantAnimation::finished, this, [this] { setShakeOffset(0); });

    if (options_.onChanged) lastNotified_.reset();
    refreshLook();
}

// The icon is returned without a parent. When it is passed as prefixIcon or suffix, the frame's
// layout takes it over.
QLabel* InputField::makeIcon(char16_t glyph, int size, std::optional<QColor> color) {
    auto* icon = new QLabel(MaterialIcons::glyph(glyph));
    icon->setFont(MaterialIcons::font(size));
    icon->setAlignment(Qt::AlignCenter);
    icon->setMinimumSize(size, size);
    if (color) {
        // An icon given its own colour keeps it whatever the field's state.
        icon->setProperty(kInputFieldFixedColorProperty, true);
        QPalette palette = icon->palette();
        palette.setColor(QPalette::WindowText, *color);
        icon->setPalette(palette);
    }
    return icon;
}

QWidget* InputField::editor() const { return line_ ? static_cast<QWidget*>(line_) : multi_; }

InputField::~InputField() {
    // The editor is destroyed after this field: losing the focus then (its selection
    // cleared, its text settled) must not call back into a field that is gone.
    if (line_) line_->disconnect(this);
    if (multi_) multi_->disconnect(this);
}

QString InputField::text() const { return line_ ? line_->text() : multi_->toPlainText(); }

// Raises the editor's change signals, so onChanged can hear text set by code as well.
void InputField::setText(const QString& text) {
    if (line_) {
        line_->setText(text);
        // A display shows its beginning; an editor keeps the cursor at the end.
        if (options_.readOnly) line_->setCursorPosition(0);
    } else
        multi_->setPlainText(text);
}

// An editable field only remembers the value and keeps what the user typed. A read-only one shows
// it on the next turn of the event loop, so text() still gives the old text right after this call.
// The timer reads options_ when it fires, so of several calls in one turn the last value is shown,
// and with this as its context it does not fire once the field is gone.
void InputField::setInitialValue(const QString& value) {
    if (value == options_.initialValue) return;
    options_.initialValue = value;
    if (!options_.readOnly) return;
    QTimer::singleShot(0, this, [this] { setText(options_.initialValue); });
}

void InputField::setErrorText(std::optional<QString> errorText) {
    options_.errorText = std::move(errorText);
    refreshLook();
}

// Read-only fields use a validator of their own. Without a validator for the current kind, an
// earlier validation error is cleared. The result covers this check only; an errorText set by the
// caller is shown in its place but not returned.
std::optional<QString> InputField::validate() {
    const Validator& check = options_.readOnly ? options_.readOnlyValidator : options_.validator;
    validationError_ = check ? check(text()) : std::nullopt;
    if (validationError_ && options_.shakeOnError) startShake();
    refreshLook();
    return validationError_;
}

bool InputField::validateForm(QWidget* form) {
    bool valid = true;
    // Goes on after the first failure so that every invalid field below the form shows its error.
    // The search covers nested children at any depth, but not the form itself.
    for (InputField* field : form->findChildren<InputField*>())
        if (field->validate()) valid = false;
    return valid;
}

// The caller's error hides the field's own one; when it is taken away, the last validation error
// shows again.
std::optional<QString> InputField::shownError() const {
    if (options_.errorText) return options_.errorText;
    return validationError_;
}

QMarginsF InputField::effectiveContentPadding() const {
    if (options_.contentPadding) return *options_.contentPadding;
    // A labelled field needs less padding because refreshLook adds the floating label's height on
    // top of it.
    return options_.label ? QMarginsF(12, 7.5, 12, 7.5) : QMarginsF(12, 15, 12, 15);
}

QFont InputField::textFont() const {
    if (options_.style) return options_.style->font(KitFonts::regular(kInputFieldFontSize));
    return KitFonts::regular(kInputFieldFontSize);
}

// A colour in the style comes first, even over the half-transparent look of a plain read-only
// field.
QColor InputField::textColor() const {
    if (options_.style && options_.style->color) return *options_.style->color;
    // A read-only field without a tap action looks disabled.
    if (options_.readOnly && !options_.onTap) return KitColors::withAlpha(kTextColor, 0.5);
    return kTextColor;
}

// False without a label, even while focused, so callers that care must test for the label
// separately.
bool InputField::labelFloats() const { return options_.label && (hasFocus_ || !text().isEmpty()); }

QColor InputField::borderColor() const {
    // Error outranks focus. A focused read-only field keeps the grey border and shows its focus by
    // the width alone.
    if (isInError()) return kErrorRed;
    if (hasFocus_ && !options_.readOnly) return KitColors::kPrimary;
    return KitColors::kBorder;
}

qreal InputField::borderWidth() const { return hasFocus_ ? 1.5 : 1.0; }

// With a line spacing of 20, a one-line field gives 24, and a multi-line one with minLines 3 gives
// 3 * 20 + 4 = 64.
int InputField::editorHeight() const {
    const int line = QFontMetrics(textFont()).lineSpacing();
    if (!multi_) return line + 4;
    return line * std::max(1, options_.minLines) + 4;
}

// Derives everything visible from the current state and changes none of that state, so it can be
// called again at any time once the constructor has built the editor, frame and error label.
void InputField::refreshLook() {
    const QMarginsF pad = effectiveContentPadding();
    const int labelSpace = options_.label ? QFontMetrics(KitFonts::regular(kInputFieldFloatingLabelSize)).height() : 0;
    frameLayout_->setContentsMargins(qRound(pad.left()), qRound(pad.top()) + labelSpace, qRound(pad.right()),
                                     qRound(pad.bottom()));
    QWidget* editorWidget = editor();
    QPalette palette = editorWidget->palette();
    palette.setColor(QPalette::Text, textColor());
    // The editor must not paint a background, because the frame behind it draws the fill and the
    // label that rests inside an empty field.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, KitColors::withAlpha(KitColors::kPrimary, 128 / 255.0));
    palette.setColor(QPalette::PlaceholderText, kPlaceholderColor);
    editorWidget->setPalette(palette);
    const int editorLines = multi_ ? std::max(options_.minLines, 1) : 1;
    if (multi_) {
        const int line = QFontMetrics(textFont()).lineSpacing();
        multi_->setMinimumHeight(line * editorLines + 4);
        // The upper limit is never below the lower one, even if maxLines is less than minLines.
        // With a spacing of 20, minLines 2 and maxLines 5 allow 44 to 104 pixels.
        multi_->setMaximumHeight(line * std::max(options_.maxLines, editorLines) + 4);
    } else {
        line_->setFixedHeight(editorHeight());
    }
    frame_->setMinimumHeight(qRound(pad.top() + pad.bottom()) + labelSpace + editorHeight());
    // A one-line frame cannot grow. Without a label, the default padding and an editor height of
    // 24 give 15 + 15 + 24 = 54.
    if (!multi_) frame_->setFixedHeight(qRound(pad.top() + pad.bottom()) + labelSpace + editorHeight());
    // The hint shows once the label has moved up (or when there is no label).
    const QString placeholder = (!options_.label || labelFloats()) ? options_.hint.value_or(QString()) : QString();
    if (line_)
        line_->setPlaceholderText(placeholder);
    else
        multi_->setPlaceholderText(placeholder);
    // Icons: red in error, blue while focused, else grey.
    const QColor iconColor = isInError() ? kErrorRed : hasFocus_ ? KitColors::kPrimary : kLabelColor;
    for (QWidget* icon : {prefix_, suffix_}) {
        if (!icon || icon->property(kInputFieldFixedColorProperty).toBool()) continue;
        QPalette iconPalette = icon->palette();
        iconPalette.setColor(QPalette::WindowText, iconColor);
        icon->setPalette(iconPalette);
    }
    const std::optional<QString> error = shownError();
    // A hidden label takes no room in the grid, so the field is shorter while there is no error.
    error_->setVisible(error.has_value());
    error_->setText(error.value_or(QString()));
    editorWidget->setAccessibleDescription(error.value_or(QString()));
    // The outline and label are painted by hand, so changes to them show only after this request.
    frame_->update();
}

void InputField::paintFrame() {
    QPainter painter(frame_);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = borderWidth();
    // Moves the outline in by half its pen width, so that the stroke is not cut at the frame's
    // edge.
    const QRectF box = QRectF(frame_->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(borderColor(), width));
    painter.setBrush(options_.fillColor.value_or(KitColors::kSurface));
    painter.drawRoundedRect(box, kBorderRadius, kBorderRadius);
    if (!options_.label) return;
    const QColor labelColor = isInError() ? kErrorRed : kLabelColor;
    painter.setPen(labelColor);
    const QRect editorRect = editor()->geometry();
    if (labelFloats()) {
        const QFont small = KitFonts::regular(kInputFieldFloatingLabelSize);
        painter.setFont(small);
        // Lies in the space refreshLook reserved between the top padding and the editor, so the
        // small label does not cover the text.
        const QRect line(editorRect.left(), qRound(effectiveContentPadding().top()), editorRect.width(),
                         QFontMetrics(small).height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(small).elidedText(*options_.label, Qt::ElideRight, line.width()));
    } else {
        const QFont font = KitFonts::regular(kInputFieldFontSize);
        painter.setFont(font);
        // Spans the whole frame height, which centres the resting label; a multi-line field has it
        // in the middle as well.
        const QRect line(editorRect.left(), 0, editorRect.width(), frame_->height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(*options_.label, Qt::ElideRight, line.width()));
    }
}

bool InputField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_) {
        if (event->type() == QEvent::Paint) {
            paintFrame();
            // Stops the frame's own paint handler; the editor and icons are children and are
            // painted on top afterwards.
            return true;
        }
        return false;
    }
    QWidget* editorWidget = editor();
    // In a multi-line editor the mouse events go to the viewport while key and focus events go to
    // the editor, so both are watched.
    const bool onEditor = watched == editorWidget || (multi_ && watched == multi_->viewport());
    if (!onEditor) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        hasFocus_ = editorWidget->hasFocus() || event->type() == QEvent::FocusIn;
        if (event->type() == QEvent::FocusOut) hasFocus_ = false;
        refreshLook();
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Runs for editable fields too. The event then goes on to the editor, so cursor placement
        // works as usual.
        if (mouse->button() == Qt::LeftButton && options_.onTap) options_.onTap();
        break;
    }
    case QEvent::KeyPress: {
        // A read-only field that opens a picker reacts to Enter and Space like a button.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool activates = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                               (key->key() == Qt::Key_Space && options_.readOnly);
        // The key is consumed once onTap has run. In an editable field it passes on, so Enter can
        // still submit and Space is typed.
        if (activates && options_.readOnly && options_.onTap) {
            options_.onTap();
            return true;
        }
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void InputField::textChangedByAnyone() {
    const bool autovalidate = options_.autovalidateMode == AutovalidateMode::always ||
                              (options_.autovalidateMode == AutovalidateMode::onUserInteraction && userInteracted_);
    // validate refreshes the look itself, so one refresh is enough on either path. Both come
    // before notifyChange, so the listener runs with the error already up to date.
    if (autovalidate)
        validate();
    else
        refreshLook();
    notifyChange();
}

// Called for text, cursor and selection signals alike, so a cursor move alone also reaches
// onChanged, with the same text.
void InputField::notifyChange() {
    if (!options_.onChanged) return;
    NotifiedState state{.text = text()};
    if (line_) {
        state.cursor = line_->cursorPosition();
        state.selectionStart = line_->selectionStart();
        state.selectionLength = int(line_->selectedText().size());
    } else {
        const QTextCursor cursor = multi_->textCursor();
        state.cursor = cursor.position();
        state.selectionStart = cursor.selectionStart();
        state.selectionLength = cursor.selectionEnd() - cursor.selectionStart();
    }
    // Qt tells text and cursor apart; the listener hears each new state once.
    if (lastNotified_ == state) return;
    // Recorded before the callback, so a listener that changes the text from inside it is compared
    // with the newest state. Text held back as invalid below is recorded as well.
    lastNotified_ = state;
    if (options_.onChangedOnlyWhenValid && options_.validator && options_.validator(state.text)) return;
    options_.onChanged(state.text);
}

// Maps progress from 0 to 1 to a sideways offset along five straight segments, whose weights set
// their share of the time.
qreal InputField::shakeOffsetAt(qreal t) {
    struct Segment {
        qreal from, to, weight;
    };
    static constexpr Segment segments[] = {{0, -8, 1}, {-8, 8, 2}, {8, -6, 1.5}, {-6, 6, 1.5}, {6, 0, 1}};
    constexpr qreal total = 7;
    t = std::clamp(t, 0.0, 1.0);
    qreal start = 0;
    for (const Segment& segment : segments) {
        const qreal end = start + segment.weight / total;
        // For t = 2/7 the second segment applies: it runs from 1/7 to 3/7, t is halfway, and -8 +
        // 16 * 0.5 = 0.
        if (t <= end) return segment.from + (segment.to - segment.from) * (t - start) / (end - start);
        start = end;
    }
    // Reached when rounding leaves the last segment's end just below a t of 1; the row is then at
    // rest anyway.
    return 0;
}

void InputField::startShake() {
    // Counts requests, so it also rises when reduced motion skips the animation.
    ++shakeCount_;
    if (KitMotion::reduced()) return;
    // start does nothing on a running animation; stopping first makes a second error shake from
    // the beginning.
    shake_->stop();
    shake_->start();
}

void InputField::setShakeOffset(qreal offset) {
    shakeOffset_ = offset;
    // The cast holds because the constructor sets shakeHost_ to an InputFieldShakeHost.
    static_cast<InputFieldShakeHost*>(shakeHost_)->setOffset(offset);
}
