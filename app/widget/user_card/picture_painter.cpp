/*
 * Decides what a picture tile shows and paints it, and follows one cloud picture through the
 * shared cache. NetworkPicture holds the state and image of its latest request; tileContent()
 * turns that state, or a built-in reference, into a kind of content, and drawTile() paints that
 * kind inside a rounded clip. The drawing helpers save and restore the painter, so the caller's
 * pen, font and clip survive them. drawBuiltIn() and drawCover() can paint past their area and
 * count on a clip that is already set.
 */
#include "app/widget/user_card/picture_painter.h"

#include "app/constants/image_file_name.h"
#include "app/utils/network_image_cache.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

using namespace Qt::StringLiterals;

bool PicturePainter::isBuiltInAvatarPicture(const QString& reference) {
    return ImageFileName::isAvatarPicture(reference);
}

bool PicturePainter::isInAppImage(const QString& reference) { return ImageFileName::isInAppImage(reference); }

bool PicturePainter::isCustomCloudImage(const std::optional<QString>& reference) {
    return reference && reference->trimmed().toLower().startsWith(u"http");
}

void PicturePainter::drawBuiltIn(QPainter& painter, const QRectF& area, const QString& name) {
    // Takes the three digits after "_CAU_": "_CAU_003.png" gives 3, so the background hue is 3 *
    // 47 = 141 and the figure's is the opposite one, 321. A name without a number there gives 0.
    const int number = name.mid(5, 3).toInt();
    // The longer side makes the square cover a non-square area, spilling over its shorter
    // direction.
    const qreal side = std::max(area.width(), area.height());
    const QRectF square(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((number * 47) % 360, 120, 235));
    painter.drawRect(square);
    painter.setBrush(QColor::fromHsv((number * 47 + 180) % 360, 150, 150));
    const qreal head = side * 0.32;
    painter.drawEllipse(QRectF(square.center().x() - head / 2, square.top() + side * 0.2, head, head));
    // The shoulders run below the square: with a side of 100 they reach from 58 to 118, and the
    // clip cuts them off.
    painter.drawEllipse(QRectF(square.left() + side * 0.18, square.top() + side * 0.58, side * 0.64, side * 0.6));
    painter.restore();
}

void PicturePainter::drawGlyph(QPainter& painter, const QRectF& area, char16_t glyph, int pixelSize,
                               const QColor& color) {
    painter.save();
    painter.setFont(MaterialIcons::font(pixelSize));
    painter.setPen(color);
    painter.drawText(area, Qt::AlignCenter, MaterialIcons::glyph(glyph));
    painter.restore();
}

void PicturePainter::drawLoading(QPainter& painter, const QRectF& area, qreal side) {
    // The arc's box is half of `side`: 80 gives a box 40 across, drawn with a pen 80 / 16 = 5
    // wide.
    const QRectF box(area.center().x() - side / 4, area.center().y() - side / 4, side / 2, side / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KitColors::withAlpha(KitColors::kOnColour, 200 / 255.0), std::max<qreal>(2, side / 16),
                        Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc starts at the top and turns 270 degrees, leaving the upper right quarter open.
    painter.drawArc(box, 90 * 16, 270 * 16);
    painter.restore();
}

PicturePainter::TileContent PicturePainter::tileContent(bool noPicture, const QString& reference,
                                                        const NetworkPicture* network) {
    if (noPicture) return TileContent::placeholder;
    if (isInAppImage(reference)) return TileContent::builtIn;
    // A cloud reference with no NetworkPicture counts as failed and shows the broken mark. This
    // also means that the network content is returned only with a non-null `network`, which
    // drawTile() dereferences.
    switch (network ? network->state() : NetworkPicture::State::failed) {
    case NetworkPicture::State::loaded: return TileContent::network;
    case NetworkPicture::State::none:
    case NetworkPicture::State::loading: return TileContent::loading;
    case NetworkPicture::State::failed: break;
    }
    return TileContent::broken;
}

QPainterPath PicturePainter::drawTile(QPainter& painter, const QRectF& tile, qreal radius, const QColor& fill,
                                      TileContent content, const QString& reference, const NetworkPicture* network,
                                      const TileMarks& marks) {
    QPainterPath rounded;
    rounded.addRoundedRect(tile, radius, radius);
    painter.fillPath(rounded, fill);
    painter.save();
    painter.setClipPath(rounded);
    switch (content) {
    case TileContent::placeholder:
        drawGlyph(painter, tile, kImageGlyph, marks.placeholderGlyph, KitColors::kOnColour);
        break;
    // Drops the 8 characters of "avatars/", since drawBuiltIn() reads the number at a fixed place
    // in the bare file name.
    case TileContent::builtIn: drawBuiltIn(painter, tile, reference.mid(8)); break;
    case TileContent::loading: drawLoading(painter, tile, marks.loadingSide); break;
    case TileContent::network: drawCover(painter, tile, network->image()); break;
    case TileContent::broken: drawGlyph(painter, tile, kBrokenImageGlyph, marks.brokenGlyph, marks.brokenColor); break;
    }
    painter.restore();
    return rounded;
}

void PicturePainter::drawCover(QPainter& painter, const QRectF& area, const QImage& image) {
    if (image.isNull()) return;
    // Keeps the proportions and fills the area: a 200 x 100 image in an 80 x 80 tile becomes 160 x
    // 80, with 40 cut off on each side by the caller's clip.
    const QSizeF scaled = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2, scaled.width(),
                        scaled.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

NetworkPicture::NetworkPicture(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {}

void NetworkPicture::follow(const QString& address) {
    // An address that failed is not asked for again here; that takes reload(). The state test lets
    // the first call through whatever address it brings.
    if (address == address_ && state_ != State::none) return;
    address_ = address;
    reload();
}

void NetworkPicture::reload() {
    image_ = QImage();
    state_ = State::loading;
    // Numbers the request so that a late answer to an older one is dropped: if the address changes
    // while request 1 runs, request 2 raises the count and answer 1 no longer matches. The loading
    // state itself is not announced through `changed_`.
    const quint64 generation = ++generation_;
    NetworkImageCache::request(QUrl(address_.trimmed()), this, [this, generation](std::optional<QImage> image) {
        if (generation != generation_) return;
        state_ = image ? State::loaded : State::failed;
        if (image) image_ = *image;
        if (changed_) changed_();
        Q_EMIT answered();
    });
}
