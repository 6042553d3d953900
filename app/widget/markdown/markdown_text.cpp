/*
 * Shows a text as a word-wrapped label or, when it holds certain punctuation, as parsed markdown
 * in a read-only browser view. The constructor picks one of the two forms, and the other pointer
 * stays null for the widget's life. The view asks for pictures while it lays out: it answers at
 * once with a cached picture or a transparent placeholder, then swaps in the loaded one and
 * measures itself again. Clicked links and links activated from code take the same path, through
 * the caller's handler or the URL opener.
 */
#include "app/widget/markdown/markdown_text.h"

#include "app/widget/guarded.h"
#include "app/widget/network_image_cache.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// One such character anywhere is enough: "Hi (you)" counts as markdown, while "- milk" holds none
// of them and stays plain.
const QRegularExpression kMarkdownCharacters(uR"([\*\#\!\[\]\)_\(=>])"_s);
constexpr int kMarkdownSpinnerSide = 80;
constexpr int kMarkdownScrollBottom = 8;
// A text's pictures fetched at most: a text full of addresses costs no more than this.
constexpr int kMarkdownMaxImages = 20;

// The room kept while a picture loads, and nothing drawn when it cannot be shown.
QImage markdownBlankImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}
}  // namespace

// The markdown body: read-only, not selectable, its links and pictures handled here.
class MarkdownDocumentView : public QTextBrowser {
public:
    MarkdownDocumentView(MarkdownText& owner, const MarkdownText::Options& options)
        : QTextBrowser(&owner), options_(options) {
        // Keeps the browser from navigating to a clicked link itself; anchorClicked is still
        // emitted and leads to activate().
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setFrameShape(QFrame::NoFrame);
        setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        viewport()->setAutoFillBackground(false);
        if (!options.scrollable) {
            setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        } else {
            setViewportMargins(0, 0, 0, kMarkdownScrollBottom);
        }
        connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { activate(url.toString()); });
    }

    // A handler replaces opening altogether and also receives empty targets. It gets only the
    // target; link text and title are passed empty.
    void activate(const QString& href) {
        if (options_.linkHandler) {
            options_.linkHandler(QString(), href, QString());
            return;
        }
        // A link without a target does nothing.
        if (href.isEmpty()) return;
        UrlOpener::open(QUrl(href), options_.launcher);
    }

    QSize sizeHint() const override {
        if (options_.scrollable) return QTextBrowser::sizeHint();
        return document()->size().toSize().expandedTo(QSize(1, 1));
    }
    bool hasHeightForWidth() const override { return !options_.scrollable; }
    // Measures by setting the document's text width for a moment. The old width is put back
    // afterwards, because the visible layout uses the same document.
    int heightForWidth(int width) const override {
        QTextDocument* doc = document();
        const qreal before = doc->textWidth();
        doc->setTextWidth(width);
        const int height = int(std::ceil(doc->size().height()));
        doc->setTextWidth(before);
        return height;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTextBrowser::resizeEvent(event);
        // Without scroll bars the whole text has to fit, so the minimum height follows every new
        // width.
        if (!options_.scrollable) setMinimumHeight(heightForWidth(width()));
    }

    // Runs during layout, so it returns an image immediately and never waits. A cached picture is
    // used first; an address that may not be fetched, or one over the limit, takes a single
    // transparent pixel; one being loaded keeps an 80 pixel square free.
    QVariant loadResource(int type, const QUrl& name) override {
        if (type != QTextDocument::ImageResource) return {};
        if (auto hit = NetworkImageCache::cached(name)) return sized(name, *hit);
        // Only web pictures: a local file or another scheme in someone's text shows nothing.
        if (!NetworkImageCache::isFetchable(name)) return markdownBlankImage(1);
        // Started after the layout that asked for it, which a finished load would redo.
        if (!loading_.contains(name)) {
            // Addresses are never taken out of loading_, so the limit counts distinct addresses
            // over the view's life, not parallel loads. With 20 in the set a further address is
            // refused, while a repeated one passes the check above and starts no second load.
            if (loading_.size() >= kMarkdownMaxImages) return markdownBlankImage(1);
            loading_.insert(name);
            QMetaObject::invokeMethod(
                this, [this, name] { startLoading(name); }, Qt::QueuedConnection);
        }
        return markdownBlankImage(kMarkdownSpinnerSide);
    }

private:
    // The picture replaces the placeholder in the document once it is there.
    void startLoading(const QUrl& name) {
        const MarkdownText::ImageLoader loader =
            options_.imageLoader ? options_.imageLoader : MarkdownText::ImageLoader(&NetworkImageCache::load);
        guarded(this, loader(name), [this, name](const std::optional<QImage>& image) {
            document()->addResource(QTextDocument::ImageResource, name,
                                    image ? sized(name, *image) : markdownBlankImage(1));
            // The new resource alone does not move the text around it. The whole document is
            // marked for layout first, so the height measured below already includes the picture.
            document()->markContentsDirty(0, document()->characterCount());
            updateGeometry();
            if (!options_.scrollable) setMinimumHeight(heightForWidth(width()));
        });
    }

    // The height a picture is drawn at: the given one, else half the window for an
    // animation (".gif"), else its own.
    QImage sized(const QUrl& name, const QImage& image) const {
        std::optional<qreal> height = options_.imageHeight;
        if (!height && name.toString().endsWith(u".gif"_s)) height = window()->height() / 2.0;
        if (!height || image.isNull()) return image;
        // A height under 1 would truncate to 0 and give an empty image, so 1 is the least.
        return image.scaledToHeight(std::max(1, int(*height)), Qt::SmoothTransformation);
    }

    // A reference to the owner's options, not a copy: the owner must have them set before it
    // creates the view.
    const MarkdownText::Options& options_;
    QSet<QUrl> loading_;
};

MarkdownText::MarkdownText(const QString& text, Options options, QWidget* parent)
    : QWidget(parent), text_(text), options_(std::move(options)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QFont font = options_.textStyle.font(this->font());
    QPalette colours = palette();
    if (options_.textStyle.color) {
        colours.setColor(QPalette::WindowText, *options_.textStyle.color);
        colours.setColor(QPalette::Text, *options_.textStyle.color);
    }
    colours.setColor(QPalette::Link, KitColors::kLink);
    setAccessibleName(shownText());

    // The full text decides the form, not the cut one, so punctuation beyond the cut still selects
    // the markdown view.
    if (!isMarkdown(text_)) {
        plain_ = new QLabel(this);
        plain_->setTextFormat(Qt::PlainText);
        plain_->setWordWrap(true);
        plain_->setFont(font);
        plain_->setPalette(colours);
        plain_->setText(shownText());
        if (options_.alignment) plain_->setAlignment(*options_.alignment);
        layout->addWidget(plain_);
    } else {
        view_ = new MarkdownDocumentView(*this, options_);
        view_->setPalette(colours);
        QTextDocument* doc = view_->document();
        doc->setDefaultFont(font);
        doc->setDocumentMargin(0);
        // Raw HTML in someone's text stays text: no markup, no script, no remote styles.
        doc->setMarkdown(shownText(), QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                      QTextDocument::MarkdownNoHTML));
        QTextCursor cursor(doc);
        // Parsing gives each block and fragment its own format, so alignment, link colour and the
        // bold font are applied afterwards, piece by piece.
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (options_.alignment) {
                // setBlockFormat replaces the whole format; starting from the block's own keeps
                // what the parser set, such as heading level and indent.
                QTextBlockFormat format = block.blockFormat();
                format.setAlignment(*options_.alignment);
                cursor.setPosition(block.position());
                cursor.setBlockFormat(format);
            }
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                QTextCharFormat format = fragment.charFormat();
                bool changed = false;
                if (format.isAnchor()) {
                    format.setForeground(KitColors::kLink);
                    format.setFontUnderline(true);
                    changed = true;
                }
                // Anything heavier than normal takes the family of the kit's bold font, with the
                // weight set to match.
                if (format.fontWeight() > QFont::Normal) {
                    format.setFontFamilies(QStringList{KitFonts::bold(12).family()});
                    format.setFontWeight(QFont::Bold);
                    changed = true;
                }
                if (!changed) continue;
                // The first call drops any selection and the second extends it: a fragment at 6
                // with length 4 selects 6 to 10, so the format reaches no neighbouring text.
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                cursor.setCharFormat(format);
            }
        }
        layout->addWidget(view_);
    }
}

MarkdownText::~MarkdownText() = default;

bool MarkdownText::isMarkdown(const QString& text) { return text.contains(kMarkdownCharacters); }

// With a limit of 5, "Hello world" becomes "Hello...", so the result can be three longer than the
// limit, and a text of exactly 5 stays whole. A negative limit leaves only the dots.
QString MarkdownText::cut(const QString& text, std::optional<int> maxLength) {
    if (!maxLength || text.size() <= *maxLength) return text;
    return text.left(std::max(0, *maxLength)) + u"..."_s;
}

QString MarkdownText::shownText() const { return options_.scrollable ? text_ : cut(text_, options_.maxLength); }

QTextDocument* MarkdownText::document() const { return view_ ? view_->document() : nullptr; }

// Does nothing in the plain form, which has no links.
void MarkdownText::activateLink(const QString& href) {
    if (view_) view_->activate(href);
}
