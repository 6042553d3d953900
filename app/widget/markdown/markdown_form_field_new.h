#pragma once

#include "app/widget/markdown/markdown_formatter.h"
#include "app/widget/theme/text_style.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class MarkdownEditorFrame;
class MarkdownPreviewBox;
class MarkdownToolbarNew;

// The form field for texts that may hold markdown: the rendered text until it is
// clicked (or Enter or Space pressed on it), then a plain-text editor with a toolbar of
// bold, italic, link and Done under it. Only Done leaves the editor. Every change of the
// text, the cursor or the selection is reported.
class MarkdownFormFieldNew : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> testId;
        QString label;
        std::function<void(const QString&)> onChanged;
        bool readOnly = false;
        std::optional<QColor> toolbarColor;  // white when absent
        std::optional<int> maxLines;
        std::optional<int> minLines;
        std::optional<QString> errorText;
        QString initialText;
        std::optional<QString> hint;
        std::function<void(const QString&)> onDone;
        std::optional<qreal> imageHeight;
        std::optional<QColor> fillColor;        // white when absent
        std::optional<TextStyle> previewStyle;  // regular 16 in the text colour when absent
    };

    explicit MarkdownFormFieldNew(Options options, QWidget* parent = nullptr);

    QString text() const;
    // Replaces the text and leaves the editor without a selection (what the UI-test
    // harness sets).
    void setText(const QString& text);
    bool isEditing() const { return editing_; }
    const std::optional<QString>& errorText() const { return options_.errorText; }
    void setErrorText(const std::optional<QString>& errorText);

    // The editor's selection; invalid until the user placed the cursor.
    MarkdownFormatter::Selection selection() const;
    void setSelection(MarkdownFormatter::Selection selection);

    // The toolbar's operations (also Ctrl+B, Ctrl+I and Ctrl+K).
    void bold();
    void italic();
    // Wraps a selection as a link's target, or asks for an address when there is none.
    void link();
    // Leaves the editor for the preview and hands the text to the done handler.
    void done();
    // Turns editing on and wraps the selection (or `selection` when given).
    void wrap(const QString& left, const QString& right,
              std::optional<MarkdownFormatter::Selection> selection = std::nullopt);

    // Opens the editor as a click on the preview does; nothing when read-only.
    void startEditing();

    QPlainTextEdit* editor() const { return editor_; }
    MarkdownToolbarNew* toolbar() const { return toolbar_; }
    // The preview's height limits for the current text.
    int previewMinimumHeight() const;
    std::optional<int> previewMaximumHeight() const;

    static constexpr char16_t kLinkOpening[] = u"[enter link description here](";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPreview();
    void showPage(QWidget* page);
    void refreshPreview();
    void refreshError();
    void notifyChanged();

    Options options_;
    QStackedWidget* pages_ = nullptr;
    MarkdownPreviewBox* preview_ = nullptr;
    QWidget* editorPage_ = nullptr;
    QLabel* floatingLabel_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    MarkdownEditorFrame* editorFrame_ = nullptr;
    MarkdownToolbarNew* toolbar_ = nullptr;
    QLabel* error_ = nullptr;
    struct Notified {
        QString text;
        MarkdownFormatter::Selection selection;
    };
    Notified notified_;
    bool editing_ = false;
    bool selectionValid_ = false;
    bool settingText_ = false;
};
