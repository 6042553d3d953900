#pragma once

#include "app/widget/theme/text_style.h"
#include "app/widget/url_opener.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class MarkdownDocumentView;

// Shows a text that parents, children or staff wrote: as markdown when it holds
// markdown punctuation, as plain text otherwise. Raw HTML in the text stays text;
// links open only web and mail addresses; pictures come over http(s) only.
class MarkdownText : public QWidget {
    Q_OBJECT
public:
    // (link text, target, title) of a clicked link.
    using LinkHandler = std::function<void(const QString& text, const QString& href, const QString& title)>;
    using ImageLoader = std::function<QCoro::Task<std::optional<QImage>>(QUrl)>;

    struct Options {
        TextStyle textStyle;
        LinkHandler linkHandler;  // replaces opening the link
        std::optional<qreal> imageHeight;
        std::optional<int> maxLength;  // characters before the cut; not when scrollable
        bool scrollable = false;
        std::optional<Qt::Alignment> alignment;
        UrlOpener::Launcher launcher;  // the desktop's own when empty
        ImageLoader imageLoader;       // the network image cache when empty
    };

    MarkdownText(const QString& text, Options options, QWidget* parent = nullptr);
    ~MarkdownText() override;

    // Whether `text` holds one of the characters that make it markdown.
    static bool isMarkdown(const QString& text);
    // The first `maxLength` UTF-16 units and "..." when longer; else the whole text.
    static QString cut(const QString& text, std::optional<int> maxLength);

    const QString& text() const { return text_; }
    bool showsMarkdown() const { return view_ != nullptr; }
    // The text as shown (cut, before any parsing).
    QString shownText() const;
    // The markdown view's document; null for the plain form.
    class QTextDocument* document() const;
    // Opens the link at `href` as a click on it would.
    void activateLink(const QString& href);

private:
    QString text_;
    Options options_;
    QLabel* plain_ = nullptr;
    MarkdownDocumentView* view_ = nullptr;
};
