#pragma once

#include "app/widget/theme/text_style.h"

#include <QWidget>

#include <optional>

// A markdown text as plain lines (a title on a card): inline markup is read and its
// marks dropped, block marks stay as written; at most `maxLines` lines, the last one
// ending in an ellipsis when the text does not fit.
class MarkdownOneLine : public QWidget {
    Q_OBJECT
public:
    MarkdownOneLine(const QString& text, const TextStyle& style, int maxLines = 1,
                    const std::optional<QString>& testId = std::nullopt, QWidget* parent = nullptr);

    // The text without its inline markup, tags and entities.
    static QString plainText(const QString& markdown);
    const QString& shownText() const { return plain_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString plain_;
    int maxLines_;
};
