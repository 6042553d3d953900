/*
 * Turns a markdown text into plain wrapped lines and paints them. The constructor strips the
 * markup once through an ordered list of regular expressions, and the stored result feeds the
 * accessible name, the size hint and the painting. Measuring and painting each build a fresh text
 * layout through the same helper with the same font and line limit, so a height asked for at some
 * width fits the lines later drawn at it.
 */
#include "app/widget/markdown/markdown_one_line.h"

#include "app/widget/testable/testable_wrapper.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {
// Inline markup in the order a renderer reads it; each keeps its visible text only.
struct OneLineRule {
    QRegularExpression pattern;
    QString replacement;
};

const std::vector<OneLineRule>& oneLineRules() {
    // The rules run top to bottom, each on the output of the one before. Pictures precede links,
    // or the link rule would take the bracketed part of "![a](b)" and leave "!a". Double stars
    // precede single ones, or "**a**" would come out as "*a*".
    static const std::vector<OneLineRule> rules = {
        {QRegularExpression(u"!\\[[^\\]]*\\]\\([^)]*\\)"_s), QString()},  // a picture is a tag
        {QRegularExpression(u"\\[([^\\]]*)\\]\\([^)]*\\)"_s), u"\\1"_s},  // a link keeps its text
        {QRegularExpression(u"`([^`]*)`"_s), u"\\1"_s},                   // a code span
        {QRegularExpression(u"\\*\\*(.+?)\\*\\*"_s), u"\\1"_s},
        {QRegularExpression(u"__(.+?)__"_s), u"\\1"_s},
        {QRegularExpression(u"\\*(.+?)\\*"_s), u"\\1"_s},
        {QRegularExpression(u"(?<![\\w])_(.+?)_(?![\\w])"_s), u"\\1"_s},
        {QRegularExpression(u"<[^>]*>|&[^;\\s]+;"_s), QString()},  // inline HTML, entities
        // What would have been written as an entity disappears with it.
        {QRegularExpression(u"[&\"<>]"_s), QString()},
    };
    return rules;
}

// Places at most `maxLines` lines below each other and, when `height` is given, stores their total
// rounded up, so a fractional last line is not cut. Text past the limit gets no line, which
// paintEvent detects.
QTextLayout& layOut(QTextLayout& layout, int width, int maxLines, int* height) {
    layout.beginLayout();
    qreal y = 0;
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    if (height) *height = int(std::ceil(y));
    return layout;
}
}  // namespace

// A limit below 1 is raised to 1, since the layout loop would otherwise place no line at all.
MarkdownOneLine::MarkdownOneLine(const QString& text, const TextStyle& style, int maxLines,
                                 const std::optional<QString>& testId, QWidget* parent)
    : QWidget(parent), plain_(plainText(text)), maxLines_(std::max(1, maxLines)) {
    setFont(style.font(font()));
    if (style.color) {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, *style.color);
        setPalette(colours);
    }
    setAccessibleName(plain_);
    setToolTip(QString());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    TestableWrapper::wrapTestable(this, testId, {.findValue = [this] { return plain_; }});
}

QString MarkdownOneLine::plainText(const QString& markdown) {
    QString text = markdown;
    for (const auto& rule : oneLineRules()) text.replace(rule.pattern, rule.replacement);
    return text;
}

QSize MarkdownOneLine::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(plain_), heightForWidth(metrics.horizontalAdvance(plain_))};
}

// The width is kept at 1 or more for the layout, and the result never falls below one line of the
// font.
int MarkdownOneLine::heightForWidth(int width) const {
    QTextLayout layout(plain_, font());
    int height = 0;
    layOut(layout, std::max(1, width), maxLines_, &height);
    return std::max(height, QFontMetrics(font()).height());
}

void MarkdownOneLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    QTextLayout layout(plain_, font());
    layOut(layout, width(), maxLines_, nullptr);
    const QFontMetrics metrics(font());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const bool last = i == layout.lineCount() - 1;
        // With 30 characters and a last line starting at 10 with length 12, 22 is less than 30, so
        // text remains and the line is elided.
        const bool more = line.textStart() + line.textLength() < plain_.size();
        if (last && more) {
            // The rest of the text, cut with an ellipsis at the width.
            const QString rest = plain_.mid(line.textStart()).simplified();
            // Drawing at a point means drawing at the baseline, hence the ascent on top of the
            // line's y.
            painter.drawText(QPointF(0, line.y() + line.ascent()), metrics.elidedText(rest, Qt::ElideRight, width()));
        } else {
            line.draw(&painter, QPointF(0, 0));
        }
    }
}
