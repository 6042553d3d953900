/*
 * Paints a rounded picture tile, optionally in grey, and lays a placeholder, a corner button and a
 * badge over it as child widgets. For a cloud picture the loader reports to onPictureChanged(), a
 * failure there starts scheduleRetry(), and the timer leads to retryIfDue(), which reloads. These
 * share retryCount_, retryScheduled_ and retryDueAtMs_, so at most one retry waits at a time.
 * Painting holds no picture state of its own: it asks content(), which hides failures behind the
 * loading display while retries remain.
 */
#include "app/widget/user_card/activity_image_widget_new.h"

#include "app/utils/device_clock.h"
#include "app/utils/network_image_cache.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/picture_painter.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// A reference with only blanks names no picture.
bool activityTileHasNoPicture(const std::optional<QString>& reference) {
    return !reference || reference->trimmed().isEmpty();
}

constexpr int kActivityTileCornerButton = 28;

// The round white button of the tile's corner action.
class ActivityTileCornerButton : public QAbstractButton {
public:
    ActivityTileCornerButton(char16_t glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
        setObjectName(u"tid_activity_image_corner_action"_s);
        setFixedSize(kActivityTileCornerButton, kActivityTileCornerButton);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kSurface);
        // The half-pixel inset keeps the smoothed edge of the disc inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        PicturePainter::drawGlyph(painter, rect(), glyph_, 18, KitColors::kPrimary);
        if (hasFocus()) {
            painter.setPen(QPen(KitColors::kPrimary, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    char16_t glyph_;
};
}  // namespace

ActivityImageWidgetNew::ActivityImageWidgetNew(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    // Read while options_.badge is still set; the pointer moves to badge_ below, which is why
    // sizeHint() tests badge_ instead. A 48-pixel tile with a badge makes a 52-pixel widget.
    const int extra = options_.badge ? kBadgeOutside : 0;
    setFixedSize(options_.size + extra, options_.size + extra);
    if (options_.onTap) setCursor(Qt::PointingHandCursor);
    if (!activityTileHasNoPicture(options_.imageUrl) && !PicturePainter::isInAppImage(*options_.imageUrl)) {
        retryTimer_ = new QTimer(this);
        retryTimer_->setSingleShot(true);
        connect(retryTimer_, &QTimer::timeout, this, [this] { retryIfDue(); });
        network_ = new NetworkPicture([this] { onPictureChanged(); }, this);
        network_->follow(options_.imageUrl->trimmed());
    }
    // The tile owns the placeholder in both cases: it becomes a child when no picture is named,
    // and is deleted at once when one is. Mouse events pass through it, so a tap on it still
    // reaches the tile.
    if (options_.placeholder && activityTileHasNoPicture(options_.imageUrl)) {
        placeholder_ = options_.placeholder;
        placeholder_->setParent(this);
        placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else if (options_.placeholder) {
        delete options_.placeholder;
    }
    // Cleared so that options() never hands out a pointer to a widget that was deleted or is now
    // held by placeholder_.
    options_.placeholder = nullptr;
    if (options_.cornerAction) {
        auto* button = new ActivityTileCornerButton(options_.cornerAction->icon, this);
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (options_.cornerAction && options_.cornerAction->onPressed) options_.cornerAction->onPressed();
        });
        cornerButton_ = button;
    }
    if (options_.badge) {
        badge_ = options_.badge;
        badge_->setParent(this);
        badge_->raise();  // above the corner action
    }
    options_.badge = nullptr;
    // setFixedSize() ran before the children existed, so they are placed here once explicitly.
    placeChildren();
}

QSize ActivityImageWidgetNew::sizeHint() const {
    const int extra = badge_ ? kBadgeOutside : 0;
    return {options_.size + extra, options_.size + extra};
}

QRectF ActivityImageWidgetNew::tileRect() const { return QRectF(0, 0, options_.size, options_.size); }

// QRect::right() is the last pixel inside, hence the + 1. With a 48-pixel tile the button's left
// edge is 47 + 1 - 28 - 4 = 16, leaving a margin of 4. A 16-pixel badge starts at 47 + 1 + 4 - 16
// = 36 and ends at 52, the widget's own edge.
void ActivityImageWidgetNew::placeChildren() {
    const QRect tile = tileRect().toRect();
    if (placeholder_) {
        placeholder_->adjustSize();
        QRect area(QPoint(), placeholder_->size());
        area.moveCenter(tile.center());
        placeholder_->setGeometry(area);
    }
    if (cornerButton_)
        cornerButton_->move(tile.right() + 1 - cornerButton_->width() - 4,
                            tile.bottom() + 1 - cornerButton_->height() - 4);
    if (badge_) {
        badge_->adjustSize();
        badge_->move(tile.right() + 1 + kBadgeOutside - badge_->width(),
                     tile.bottom() + 1 + kBadgeOutside - badge_->height());
        badge_->raise();
    }
}

void ActivityImageWidgetNew::resizeEvent(QResizeEvent*) { placeChildren(); }

ActivityImageWidgetNew::Content ActivityImageWidgetNew::content() const {
    // A failed picture counts as loading while retryCount_ is 0 to 9; at 10 the tile settles on
    // the placeholder.
    if (network_ && network_->state() == NetworkPicture::State::failed)
        return retryCount_ < kMaxRetries ? Content::loading : Content::placeholder;
    return PicturePainter::tileContent(activityTileHasNoPicture(options_.imageUrl),
                                       options_.imageUrl.value_or(QString()), network_);
}

void ActivityImageWidgetNew::onPictureChanged() {
    if (network_ && network_->state() == NetworkPicture::State::failed) scheduleRetry();
    update();
}

void ActivityImageWidgetNew::scheduleRetry() {
    // Safe to call repeatedly for the same failure: a waiting retry is neither postponed nor
    // doubled.
    if (!network_ || retryScheduled_ || retryCount_ >= kMaxRetries) return;
    retryScheduled_ = true;
    // The due time is kept on the device clock, apart from the timer, so that retryIfDue() can
    // judge it whoever calls.
    retryDueAtMs_ = DeviceClock::nowMillis() + kRetryDelayMs;
    retryTimer_->start(int(kRetryDelayMs));
}

bool ActivityImageWidgetNew::retryIfDue() {
    if (!retryScheduled_) return false;
    const qint64 left = retryDueAtMs_ - DeviceClock::nowMillis();
    if (left > 0) {
        // The timer ran early against the device clock (a test's clock, a correction).
        retryTimer_->start(int(std::min<qint64>(left, kRetryDelayMs)));
        return false;
    }
    // A direct call can get here while the timer is still running.
    retryTimer_->stop();
    // Trimmed in the same way as the address given to follow(), so that both name the same cache
    // entry. Eviction has to come before reload(), or the remembered failure could be served
    // again.
    NetworkImageCache::evict(QUrl(options_.imageUrl.value_or(QString()).trimmed()));
    ++retryCount_;
    // Cleared before reload(): a failure reported during that call would otherwise find a retry
    // still marked as waiting and schedule none.
    retryScheduled_ = false;
    network_->reload();
    update();
    return true;
}

QImage ActivityImageWidgetNew::toGrey(QImage image) {
    // ARGB32 gives 32-bit pixels with colour not multiplied by alpha, which the QRgb cast and the
    // weighting below rely on. Pure red becomes 0.2126 * 255 = 54, pure green 182.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int grey = qBound(0, qRound(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)), 255);
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
    return image;
}

void ActivityImageWidgetNew::paintEvent(QPaintEvent*) {
    // The border pen is centred on its path, so the path sits half a border inside the tile and
    // its radius grows by the same half. For radius 16 the path has 17, the inner edge of the
    // border 16 and the outer edge 18, which matches outerRadius().
    const qreal inset = options_.noBorder ? 0 : kBorderWidth / 2.0;
    const QRectF outer = tileRect().adjusted(inset, inset, -inset, -inset);
    const qreal radius = options_.noBorder ? options_.radius : options_.radius + kBorderWidth / 2.0;
    const QColor fill = options_.isGrey ? kGreyFill : options_.backgroundColor.value_or(kDefaultFill);
    const PicturePainter::TileMarks marks{.placeholderGlyph = std::min(kPlaceholderIconSize, options_.size / 2),
                                          .loadingSide = std::min<qreal>(80, outer.width()),
                                          .brokenGlyph = std::max(1, int(options_.size * 0.3)),
                                          .brokenColor = KitColors::withAlpha(KitColors::kOnColour, 179 / 255.0)};
    const Content shown = content();
    // Our own placeholder, a child, stands in for the drawn icon; a picture given up on
    // shows the icon.
    const bool ownPlaceholder = placeholder_ && shown == Content::placeholder;
    if (placeholder_) placeholder_->setVisible(ownPlaceholder);
    const auto drawInto = [&](QPainter& target) {
        target.setRenderHint(QPainter::Antialiasing);
        if (!ownPlaceholder)
            return PicturePainter::drawTile(target, outer, radius, fill, shown, options_.imageUrl.value_or(QString()),
                                            network_, marks);
        QPainterPath path;
        path.addRoundedRect(outer, radius, radius);
        target.fillPath(path, fill);
        return path;
    };
    QPainterPath rounded;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (options_.isGrey) {
        const qreal ratio = devicePixelRatioF();
        // The canvas is allocated in device pixels and told its ratio, so drawInto() works in the
        // same logical coordinates on either target. At ratio 2 a 52-pixel widget gets a 104-pixel
        // canvas.
        QImage canvas(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(0);
        {
            // The inner painter must end before toGrey() reads the canvas, hence the block.
            QPainter inner(&canvas);
            rounded = drawInto(inner);
        }
        painter.drawImage(QPointF(0, 0), toGrey(canvas));
    } else {
        rounded = drawInto(painter);
    }
    // The border is drawn after the grey conversion, so a selected grey tile keeps its coloured
    // border.
    if (options_.noBorder) return;
    painter.setPen(QPen(options_.isSelected ? kSelectedBorder : KitColors::kOnColour, kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded);
}

void ActivityImageWidgetNew::mouseReleaseEvent(QMouseEvent* event) {
    if (!options_.onTap || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Tested against the rounded outline, so the cut-off corners, the strip outside the tile kept
    // for the badge, and a release after dragging off the tile do not count as taps.
    QPainterPath rounded;
    rounded.addRoundedRect(tileRect(), outerRadius(), outerRadius());
    if (rounded.contains(event->position())) options_.onTap();
}
