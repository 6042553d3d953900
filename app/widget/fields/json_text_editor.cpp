/*
 * Puts a monospace editor above an error label and checks the text again on each textChanged
 * signal. Two parsers read it: platform::parseJson decides whether the text is valid and gives the
 * value, while QJsonDocument serves to locate and describe a break. Whether the label is hidden
 * doubles as the validity flag that errorText() reads.
 */
#include "app/widget/fields/json_text_editor.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "platform/value/value_json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

JsonTextEditor::JsonTextEditor(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    if (options_.id) setObjectName(*options_.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(u"tid_json_text_editor"_s);
    QFont mono(u"monospace"_s);
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    editor_->setFont(mono);
    editor_->setTabChangesFocus(true);
    // Filled before textChanged is connected, so the opening text does not pass through check();
    // the constructor's last statement reports the value instead.
    editor_->setPlainText(platform::toJsonText(options_.value, platform::JsonStyle::Indented));
    editor_->setAccessibleName(u"JSON"_s);
    column->addWidget(editor_, 1);
    error_ = new QLabel(this);
    error_->setObjectName(u"tid_json_text_editor_error"_s);
    error_->setWordWrap(true);
    error_->setFont(KitFonts::regular(12));
    QPalette colours = error_->palette();
    colours.setColor(QPalette::WindowText, KitColors::kError);
    error_->setPalette(colours);
    error_->hide();
    column->addWidget(error_);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { check(); });
    if (options_.onChanged) options_.onChanged(options_.value);
}

QString JsonTextEditor::text() const { return editor_->toPlainText(); }

void JsonTextEditor::setText(const QString& text) { editor_->setPlainText(text); }

// A hidden label keeps its last message, so the text counts only while the label is not hidden.
// Unlike isVisible(), isHidden() gives the right answer before the window is shown too.
QString JsonTextEditor::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void JsonTextEditor::check() {
    const QString text = editor_->toPlainText();
    // Kept for the error offset, which counts bytes: after a leading "é", byte offset 2 is
    // position 1 in the text.
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError parseError;
    QJsonDocument::fromJson(utf8, &parseError);
    // A bare value (a number, a text) is JSON too, which the document reader refuses.
    const auto parsed = platform::parseJson(QStringView(text));
    if (parsed) {
        error_->hide();
        editor_->setExtraSelections({});
        if (options_.onChanged) options_.onChanged(*parsed);
        return;
    }
    // The place where it breaks: the document reader's offset, in characters of the text.
    const int offset = parseError.error == QJsonParseError::NoError
                           ? int(text.size())
                           : int(QString::fromUtf8(utf8.left(parseError.offset)).size());
    const QTextBlock block = editor_->document()->findBlock(std::max(0, std::min(offset, int(text.size()))));
    const int line = block.blockNumber() + 1;
    const int columnNumber = std::max(0, offset - block.position()) + 1;
    const QString reason = parseError.error == QJsonParseError::NoError ? parsed.error().message
                                                                          : parseError.errorString();
    // The reason goes in last, so that a %1 inside it is not taken for a placeholder.
    error_->setText(u"Line %1, column %2: %3"_s.arg(line).arg(columnNumber).arg(reason));
    error_->show();
    QTextEdit::ExtraSelection mark;
    mark.format.setBackground(KitColors::withAlpha(KitColors::kError, 0.2));
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    mark.cursor = QTextCursor(block);
    editor_->setExtraSelections({mark});
}
