/*
 * Keeps one text in a plain-text editor and shows it on one of two stacked pages, a rendered
 * preview or the editor with its toolbar. The editor holds the text in both states; the preview is
 * a picture of it, built afresh by refreshPreview(). startEditing() and done() switch the pages.
 * Typing and the formatting operations end in notifyChanged(), which compares text and selection
 * with the last report. Two flags steer this: settingText_ mutes the editor's signals while code
 * replaces the text, and selectionValid_ tells whether the editor's cursor counts as a selection.
 */
#include "app/widget/markdown/markdown_form_field_new.h"

#include "app/widget/focus_ring_widget.h"
#include "app/widget/markdown/markdown_modal_input_url.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/markdown/markdown_toolbar_new.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t kMarkdownFieldEditGlyph = 0xe3c9;  // edit
const QColor kMarkdownFieldFocusBorder = KitColors::kPrimary;
const QColor kMarkdownFieldErrorColor = KitColors::kFieldError;

// The fallback of refreshPreview() when the options bring no preview style.
TextStyle markdownFieldDefaultPreviewStyle() {
    return TextStyle{.color = KitColors::kText, .fontSize = 16, .fontFamily = KitFonts::kRegular};
}
}  // namespace

// The rendered text in its frame; a click, Enter or Space opens the editor.
class MarkdownPreviewBox : public FocusRingWidget {
public:
    // A read-only box takes no keyboard focus and keeps the ordinary cursor, so it does not look
    // like something to press.
    MarkdownPreviewBox(QColor fill, bool readOnly, std::function<void()> activate, QWidget* parent)
        : FocusRingWidget(parent), fill_(fill), readOnly_(readOnly), activate_(std::move(activate)) {
        setObjectName(u"markdown_preview"_s);
        setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
        if (!readOnly) setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        // The frame is inset 9 from the top and 8 from the bottom; the text 20 further in.
        column->setContentsMargins(10, 9 + 20, 10, 8 + 20);
        // The label stays out of the layout because present() places it by hand, in one of two
        // spots. Like the content, it lets the mouse through, so a click on the text reaches the
        // box.
        label_ = new QLabel(this);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Builds the content anew for each text. The label serves as a large placeholder inside an
    // empty box and as a small caption on the frame's top line otherwise.
    void present(const QString& text, const QString& label, const MarkdownText::Options& options) {
        // Deleting the old widget also takes it out of the layout; on the first call the pointer
        // is null and nothing happens.
        delete content_;
        empty_ = text.isEmpty();
        content_ = new MarkdownText(text, options, this);
        content_->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(content_);
        label_->setText(label);
        const TextStyle small{.color = KitColors::withAlpha(KitColors::kTextLabel, 0.7),
                              .fontSize = 12,
                              .fontFamily = KitFonts::kRegular};
        const TextStyle placeholder{.color = KitColors::withAlpha(KitColors::kTextInput, 0.5),
                                    .fontSize = 16,
                                    .fontFamily = KitFonts::kRegular};
        const TextStyle& style = empty_ ? placeholder : small;
        label_->setFont(style.font(font()));
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, *style.color);
        label_->setPalette(palette);
        // The caption paints the fill colour behind itself, which interrupts the frame line it
        // sits on. The placeholder lies inside the frame and needs no background.
        label_->setAutoFillBackground(!empty_);
        palette.setColor(QPalette::Window, fill_);
        label_->setPalette(palette);
        // The size must follow the new font and text before the move, which uses the height: a
        // caption 16 high goes to y = 9 - 8 = 1, so its middle lies on the frame line near y = 9.
        label_->adjustSize();
        label_->move(empty_ ? QPoint(14, 20) : QPoint(7, 9 - label_->height() / 2));
        // The content was created after the label and would otherwise be stacked above it.
        label_->raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half pixels put a pen of width 1 on whole pixels. In a box 100 high the frame runs
        // from y = 9.5 to y = 91.5.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 9.5, -0.5, -8.5);
        QPainterPath path;
        path.addRoundedRect(frame, 16, 16);
        painter.fillPath(path, fill_);
        painter.setPen(QPen(hasFocus() ? kMarkdownFieldFocusBorder : KitColors::kSurfaceGrey, hasFocus() ? 1.5 : 1));
        painter.drawPath(path);
        if (!readOnly_) {
            painter.setFont(MaterialIcons::font(18));
            painter.setPen(KitColors::kEditMark);
            painter.drawText(QRectF(width() - 8 - 18, height() - 22 - 18, 18, 18), Qt::AlignCenter,
                             MaterialIcons::glyph(kMarkdownFieldEditGlyph));
        }
    }
    // A press that is dragged off the box and released outside does not count. Read-only is not
    // tested here, since startEditing() turns such a call down.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!readOnly_ &&
            (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
            activate_();
            return;
        }
        // Other keys, and every key when read-only, take the base class's way and can travel on to
        // the parent.
        QWidget::keyPressEvent(event);
    }

private:
    QColor fill_;
    bool readOnly_;
    std::function<void()> activate_;
    QLabel* label_ = nullptr;
    MarkdownText* content_ = nullptr;
    bool empty_ = true;
};

// The editor's border: grey, blue while the editor has focus, red with an error.
class MarkdownEditorFrame : public QWidget {
public:
    MarkdownEditorFrame(QColor fill, QWidget* parent) : QWidget(parent), fill_(fill) {
        auto* inside = new QVBoxLayout(this);
        // The margins leave room for the border painted by this widget, which the editor would
        // cover. There is none at the bottom, where the editor meets the toolbar.
        inside->setContentsMargins(2, 2, 2, 0);
    }
    void setEditor(QPlainTextEdit* editor) {
        editor_ = editor;
        editor->setFrameShape(QFrame::NoFrame);
        layout()->addWidget(editor);
        // The focus belongs to the editor but the border is painted here, so the frame has to
        // watch the editor's focus events to repaint in time.
        editor->installEventFilter(this);
    }
    void setError(bool error) {
        error_ = error;
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool focused = editor_ && editor_->hasFocus();
        const qreal width = focused ? 1.5 : 1;
        // Open at the bottom, where the toolbar carries on.
        const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, 12);
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        // The box reaches 12 below the widget, as much as its corner radius. At a height of 100
        // the lower corners begin at y = 100, so the clip cuts them off and leaves only straight
        // sides.
        painter.setClipRect(rect());
        painter.fillPath(path, fill_);
        // An error outranks the focus: a focused editor with an error has a red border, still 1.5
        // wide.
        const QColor colour = error_    ? kMarkdownFieldErrorColor
                              : focused ? kMarkdownFieldFocusBorder
                                        : KitColors::kSurfaceGrey;
        painter.setPen(QPen(colour, width));
        painter.drawPath(path);
    }

private:
    QColor fill_;
    QPlainTextEdit* editor_ = nullptr;
    bool error_ = false;
};

// Builds both pages before the first showPreview(), which needs the preview, the editor, the frame
// and the error label. The signals are connected after the initial text is in, and nothing is
// reported for it.
MarkdownFormFieldNew::MarkdownFormFieldNew(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    const QColor fill = options_.fillColor.value_or(KitColors::kSurface);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pages_ = new QStackedWidget(this);
    preview_ = new MarkdownPreviewBox(
        fill, options_.readOnly, [this] { startEditing(); }, pages_);
    preview_->setAccessibleName(options_.label);

    editorPage_ = new QWidget(pages_);
    auto* editorColumn = new QVBoxLayout(editorPage_);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(0);
    floatingLabel_ = new QLabel(options_.label, editorPage_);
    floatingLabel_->setFont(TextStyle{.fontSize = 12, .fontFamily = KitFonts::kRegular}.font(font()));
    floatingLabel_->setContentsMargins(10, 0, 0, 2);
    editor_ = new QPlainTextEdit(editorPage_);
    editor_->setObjectName(u"markdown_editor"_s);
    editor_->setFont(TextStyle{.fontSize = 16, .fontFamily = KitFonts::kRegular}.font(font()));
    // Tab moves on to the next widget instead of putting a tab character into the text, so
    // keyboard users can leave the editor.
    editor_->setTabChangesFocus(true);
    editor_->setAccessibleName(options_.label);
    editor_->setPlaceholderText(options_.hint.value_or(QString()));
    editor_->document()->setDocumentMargin(12);
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Base, fill);
    palette.setColor(QPalette::Text, KitColors::kText);
    editor_->setPalette(palette);
    const int lineHeight = QFontMetrics(editor_->font()).lineSpacing();
    // Line counts become pixels through the font's line spacing plus a fixed 38: with a spacing of
    // 20, three lines give 3 * 20 + 38 = 98.
    if (options_.minLines) editor_->setMinimumHeight(*options_.minLines * lineHeight + 30 + 8);
    if (options_.maxLines) editor_->setMaximumHeight(*options_.maxLines * lineHeight + 30 + 8);
    toolbar_ = new MarkdownToolbarNew(options_.toolbarColor,
                                      {.bold = [this] { bold(); },
                                       .italic = [this] { italic(); },
                                       .link = [this] { link(); },
                                       .done = [this] { done(); }},
                                      editorPage_);
    editorColumn->addWidget(floatingLabel_);
    editorFrame_ = new MarkdownEditorFrame(fill, editorPage_);
    editorFrame_->setEditor(editor_);
    editorColumn->addWidget(editorFrame_);
    editorColumn->addWidget(toolbar_);
    pages_->addWidget(preview_);
    pages_->addWidget(editorPage_);
    column->addWidget(pages_);

    error_ = new QLabel(this);
    error_->setObjectName(u"markdown_error"_s);
    error_->setWordWrap(true);
    error_->setContentsMargins(10, 0, 0, 0);
    error_->setFont(TextStyle{.fontSize = 12, .fontFamily = KitFonts::kRegular}.font(font()));
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, kMarkdownFieldErrorColor);
    error_->setPalette(errorPalette);
    column->addWidget(error_);

    // The editor's accelerators, taken before the editor or any window shortcut sees them.
    editor_->installEventFilter(this);

    // The initial text replaces whatever was there, with no selection.
    settingText_ = true;
    editor_->setPlainText(options_.initialText);
    settingText_ = false;
    // The starting point for notifyChanged(): the initial text with an invalid selection counts as
    // already reported.
    notified_ = {options_.initialText, {}};
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingText_) notifyChanged();
    });
    // A cursor move outside a programmatic text change makes the selection valid from then on.
    // Moves caused by replacing the text are skipped, because nobody placed the cursor there.
    connect(editor_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (settingText_) return;
        selectionValid_ = true;
        notifyChanged();
    });

    TestableWrapper::wrapTestable(this, options_.testId,
                                  {.findValue = [this] { return text(); },
                                   .onSetValue = [this](const QString& value) { setText(value); },
                                   .onRequestError = [this] { return options_.errorText.value_or(QString()); }});
    refreshError();
    showPreview();
}

QString MarkdownFormFieldNew::text() const { return editor_->toPlainText(); }

// The editor's own signals are muted during the replacement, so the single notifyChanged() at the
// end sees the new text together with the dropped selection.
void MarkdownFormFieldNew::setText(const QString& text) {
    settingText_ = true;
    editor_->setPlainText(text);
    settingText_ = false;
    selectionValid_ = false;
    // While editing, the preview is hidden and may stay stale; showPreview() renders it again on
    // the way back.
    if (!editing_) refreshPreview();
    notifyChanged();
}

void MarkdownFormFieldNew::setErrorText(const std::optional<QString>& errorText) {
    options_.errorText = errorText;
    refreshError();
}

// The anchor is the base and the position the extent, so a selection drawn backwards has a base
// greater than its extent.
MarkdownFormatter::Selection MarkdownFormFieldNew::selection() const {
    if (!selectionValid_) return {};
    const QTextCursor cursor = editor_->textCursor();
    return {cursor.anchor(), cursor.position()};
}

// An invalid selection only clears the flag; the editor's visible cursor stays where it is.
// Positions beyond the text are cut to its length.
void MarkdownFormFieldNew::setSelection(MarkdownFormatter::Selection selection) {
    if (!selection.isValid()) {
        selectionValid_ = false;
        return;
    }
    QTextCursor cursor = editor_->textCursor();
    const int size = int(text().size());
    cursor.setPosition(qMin(selection.base, size));
    cursor.setPosition(qMin(selection.extent, size), QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    // Set here as well as in the signal handler, which does not run when the cursor's position
    // stays the same.
    selectionValid_ = true;
}

// Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes the key
// arrive as an ordinary KeyPress, and only that one runs the action, so one stroke formats once.
bool MarkdownFormFieldNew::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        void (MarkdownFormFieldNew::*action)() = nullptr;
        // The modifiers must be Ctrl alone; Ctrl+Shift+B, for instance, goes on to the editor.
        if (key->modifiers() == Qt::ControlModifier) {
            if (key->key() == Qt::Key_B)
                action = &MarkdownFormFieldNew::bold;
            else if (key->key() == Qt::Key_I)
                action = &MarkdownFormFieldNew::italic;
            else if (key->key() == Qt::Key_K)
                action = &MarkdownFormFieldNew::link;
        }
        if (action) {
            event->accept();
            if (event->type() == QEvent::KeyPress) (this->*action)();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MarkdownFormFieldNew::bold() { wrap(u"**"_s, u"**"_s); }

void MarkdownFormFieldNew::italic() { wrap(u"_"_s, u"_"_s); }

// A selected text is taken as the address, not as the description: "abc" becomes "[enter link
// description here](abc)".
void MarkdownFormFieldNew::link() {
    const auto current = selection();
    if (current.isValid() && !current.isCollapsed()) {
        wrap(QString::fromUtf16(kLinkOpening), u")"_s);
        return;
    }
    // Asked for in a sheet; the link goes where the cursor was when it opened.
    auto* sheet = new MarkdownModalInputUrl([field = QPointer(this), current](const QString& url) {
        // The field may be gone by the time the sheet answers, hence the QPointer. The whole link
        // is passed as the opening marker with an empty closing one, which leaves the cursor
        // behind it: an address of 10 characters at position 5 gives 5 + 30 + 10 + 1 = 46.
        if (field) field->wrap(QString::fromUtf16(kLinkOpening) + url + u")"_s, QString(), current);
    });
    auto opening = PopupStack::showInModalBottomSheet(this, sheet);
    (void)opening;
}

void MarkdownFormFieldNew::wrap(const QString& left, const QString& right,
                                std::optional<MarkdownFormatter::Selection> selection) {
    startEditing();
    // Still not editing means the field is read-only, and its text must not change.
    if (!editing_) return;
    const auto edit = MarkdownFormatter::wrap(text(), selection.value_or(this->selection()), left, right);
    // One undo step, so Ctrl+Z takes the markers off again.
    settingText_ = true;
    QTextCursor all = editor_->textCursor();
    // The text is replaced through a cursor because setPlainText() would clear the undo history.
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(edit.text);
    all.endEditBlock();
    settingText_ = false;
    setSelection(edit.selection);
    // setSelection() may have reported already through the cursor signal, and then this call finds
    // nothing new. It is needed when the position did not move or the selection became invalid.
    notifyChanged();
}

void MarkdownFormFieldNew::startEditing() {
    if (options_.readOnly) return;
    if (!editing_) {
        editing_ = true;
        showPage(editorPage_);
        refreshError();
    }
    // Also done when already editing, so the focus returns to the editor after a toolbar button
    // was used.
    editor_->setFocus(Qt::OtherFocusReason);
}

// The state changes before the handler runs, so the handler sees isEditing() as false. The preview
// is rendered after it and shows any text or error the handler has set.
void MarkdownFormFieldNew::done() {
    editing_ = false;
    if (options_.onDone) options_.onDone(text());
    showPreview();
    // Switching pages can pass the focus to another widget of the field. It is dropped there,
    // while focus outside the field is left alone.
    if (QWidget* focused = focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

void MarkdownFormFieldNew::showPreview() {
    refreshPreview();
    showPage(preview_);
    refreshError();
}

// A stacked widget asks for the largest size hint among its pages. A page whose vertical policy is
// Ignored adds no height, so only the visible one counts.
void MarkdownFormFieldNew::showPage(QWidget* page) {
    // The field is as high as what it shows, not as the taller of its two forms.
    for (QWidget* each : {static_cast<QWidget*>(preview_), editorPage_})
        each->setSizePolicy(QSizePolicy::Preferred, each == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    pages_->setCurrentWidget(page);
    pages_->updateGeometry();
}

void MarkdownFormFieldNew::refreshPreview() {
    MarkdownText::Options options;
    options.textStyle = options_.previewStyle.value_or(markdownFieldDefaultPreviewStyle());
    options.imageHeight = options_.imageHeight;
    preview_->present(text(), options_.label, options);
    preview_->setMinimumHeight(previewMinimumHeight());
    // Without a limit the maximum is set back to Qt's largest value, which lifts a limit left by
    // an earlier text.
    preview_->setMaximumHeight(previewMaximumHeight().value_or(QWIDGETSIZE_MAX));
}

int MarkdownFormFieldNew::previewMinimumHeight() const { return 44; }

// An empty text has no upper limit. Otherwise five lines give 5 * 20 + 40 = 140, whatever the font
// of the preview style.
std::optional<int> MarkdownFormFieldNew::previewMaximumHeight() const {
    if (text().isEmpty() || !options_.maxLines) return std::nullopt;
    return *options_.maxLines * 20 + 40;
}

// Depends on editing_ for the top margin, so the page switches call it as well as setErrorText().
// An error that is present but empty still turns the border red.
void MarkdownFormFieldNew::refreshError() {
    const bool shown = options_.errorText.has_value();
    error_->setText(options_.errorText.value_or(QString()));
    error_->setVisible(shown);
    error_->setContentsMargins(10, editing_ ? 5 : 0, 0, 0);
    preview_->setAccessibleDescription(options_.errorText.value_or(QString()));
    editor_->setAccessibleDescription(options_.errorText.value_or(QString()));
    editorFrame_->setError(shown);
}

void MarkdownFormFieldNew::notifyChanged() {
    // Typing moves the text and the cursor at once: one report for both.
    Notified now{text(), selection()};
    if (now.text == notified_.text && now.selection == notified_.selection) return;
    // Stored before the handler runs, so a handler that changes the field again is compared with
    // the state just reported.
    notified_ = std::move(now);
    if (options_.onChanged) options_.onChanged(notified_.text);
}
