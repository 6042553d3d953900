/*
 * Puts the content in a viewport that clips it to a fixed height, with a fade and a link laid over
 * it. checkChildHeight() decides whether the content overflows, onMoreLess() flips the expanded
 * state, and place() turns these two flags into geometry and visibility. Resizes and layout
 * requests from the content run the check and then place() again. A change of either flag also
 * calls updateGeometry(), so that the parent layout asks for the new height.
 */
#include "app/widget/panels/collapse_widget.h"

#include "app/utils/loc_key.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"global"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr int kCollapseLinkSize = 14;

// Fades the cut content out towards its bottom edge, in the background's colour.
class CollapseFade : public QWidget {
public:
    explicit CollapseFade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor clear = palette().color(QPalette::Window);
        QColor cover = clear;
        // Both ends of the gradient share one colour and differ only in alpha, so the fade brings
        // in no other tint.
        clear.setAlphaF(0);
        cover.setAlphaF(0.74);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, cover);
        painter.fillRect(rect(), gradient);
    }
};

// "more" or "less": underlined blue text that Enter or Space press too.
class CollapseLink : public QPushButton {
public:
    CollapseLink(const QString& objectName, QWidget* parent) : QPushButton(parent) {
        setObjectName(objectName);
        setCursor(Qt::PointingHandCursor);
        QFont font = KitFonts::bold(kCollapseLinkSize);
        font.setUnderline(true);
        setFont(font);
        // Stays hidden until place() decides that it is needed.
        hide();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(KitColors::kPrimary);
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(KitColors::kPrimary, 1, Qt::DotLine));
            // A one-pixel outline reaches one pixel past the rectangle's width and height, so it
            // is shrunk to keep the right and bottom edges inside.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
};

QPushButton* collapseLink(const QString& objectName, QWidget* parent) { return new CollapseLink(objectName, parent); }
}  // namespace

CollapseWidget::CollapseWidget(QWidget* child, QWidget* parent)
    : QWidget(parent),
      child_(child),
      viewport_(new QWidget(this)),
      fade_(new CollapseFade(viewport_)),
      more_(collapseLink(u"tid_collapse_more"_s, this)),
      less_(collapseLink(u"tid_collapse_less"_s, this)) {
    setObjectName(u"tid_collapse_widget"_s);
    child_->setParent(viewport_);
    // The content became a child of the viewport after the fade did and would lie above it without
    // this.
    fade_->raise();
    // A content that changes size asks its parent, the viewport, for a new layout.
    viewport_->installEventFilter(this);
    connect(more_, &QPushButton::clicked, this, &CollapseWidget::onMoreLess);
    connect(less_, &QPushButton::clicked, this, &CollapseWidget::onMoreLess);
    // The height is fixed to the size hint, so opening and closing take effect through
    // updateGeometry().
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The texts must be set before place(), which sizes the links from them.
    retranslate();
    place();
}

// Wrapping content is measured at the given width; other content has one preferred height whatever
// the width.
int CollapseWidget::contentHeight(int width) const {
    if (child_->hasHeightForWidth()) return child_->heightForWidth(width);
    return child_->sizeHint().height();
}

void CollapseWidget::checkChildHeight() {
    const int width = this->width() > 0 ? this->width() : sizeHint().width();
    // Content 39 high is 5 over the cut and does not count as overflowing; 40 does. The tolerance
    // avoids a link that would reveal only a few pixels.
    const bool overflowing = contentHeight(width) - kCollapsedHeight > kOverflowTolerance;
    if (overflowing == overflowing_) return;
    overflowing_ = overflowing;
    // Content that now fits falls back to the collapsed state, which also takes the "less" link
    // away.
    if (!overflowing_) expanded_ = false;
    place();
    updateGeometry();
}

void CollapseWidget::onMoreLess() {
    expanded_ = !expanded_;
    place();
    updateGeometry();
}

// Asks isHidden(), which reflects what place() set even while the window itself is not shown.
QPushButton* CollapseWidget::link() const {
    if (!more_->isHidden()) return more_;
    if (!less_->isHidden()) return less_;
    return nullptr;
}

// Collapsed, the height is 34 + 10 = 44 whatever the content; open, it is the content's height at
// the current width plus 10.
QSize CollapseWidget::sizeHint() const {
    const QSize content = child_->sizeHint();
    const int width = this->width() > 0 ? this->width() : content.width();
    const int box = expanded_ ? contentHeight(width) : kCollapsedHeight;
    return {content.width(), box + kSpaceBelow};
}

// Lets the width shrink to nothing but keeps the full hinted height, so the link is not squeezed
// out.
QSize CollapseWidget::minimumSizeHint() const { return {0, sizeHint().height()}; }

void CollapseWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    checkChildHeight();
    // Needed even after the check, which returns early when the overflow state is unchanged
    // although the width is new.
    place();
}

bool CollapseWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::LayoutRequest) {
        checkChildHeight();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void CollapseWidget::place() {
    const int width = this->width();
    const int content = contentHeight(width);
    const int box = expanded_ ? content : kCollapsedHeight;
    viewport_->setGeometry(0, 0, width, box);
    // The content keeps its full height even when cut: 120 pixels of content lie in a viewport of
    // 34, which clips the rest. Shorter content is stretched to fill the box.
    child_->setGeometry(0, 0, width, std::max(content, box));
    fade_->setGeometry(viewport_->rect());
    fade_->setVisible(overflowing_ && !expanded_);
    more_->setVisible(overflowing_ && !expanded_);
    less_->setVisible(expanded_);
    for (QPushButton* link : {more_, less_}) {
        // A link 17 high in a collapsed box starts at 34 + 10 - 17 = 27, so it covers the last 7
        // pixels of the content.
        const QSize size = link->sizeHint();
        // On the bottom-right corner, reaching into the space below the content.
        link->setGeometry(width - size.width(), box + kSpaceBelow - size.height(), size.width(), size.height());
        link->raise();
    }
}

void CollapseWidget::retranslate() {
    more_->setText(loc(u"more"_s));
    less_->setText(loc(u"less"_s));
}

CollapseWidget* CollapsableWrapper::wrapCollapsable(QWidget* child) { return new CollapseWidget(child); }
