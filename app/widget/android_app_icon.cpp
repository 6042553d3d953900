/*
 * Paints the icon of one Android application in a rounded square. The constructor asks `appInfo`
 * for the entry, `showEntry` starts a `NetworkPicture` for a usable one, and `pictureChanged`
 * keeps a scaled copy. Painting asks `shown()`, which derives the state from `picture_` and
 * `network_`, so no separate state has to be kept in step.
 */
#include "app/widget/android_app_icon.h"

#include "app/widget/guarded.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/picture_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kAndroidAppIconGlyph = 0xe859;  // "android"

}  // namespace

AndroidAppIcon::AndroidAppIcon(Dependencies dependencies, QString packageName, qreal size, QWidget* parent)
    : QWidget(parent), packageName_(std::move(packageName)), size_(size) {
    setObjectName(u"tid_android_app_icon_"_s + packageName_);
    setAccessibleName(packageName_);
    // Rounded up so a fractional size is not cut off: 22.5 gives a widget of 23 pixels, while
    // painting still uses 22.5.
    const int side = int(std::ceil(size_));
    setFixedSize(side, side);
    if (!dependencies.appInfo || packageName_.isEmpty()) return;
    guarded(this, dependencies.appInfo(packageName_),
            [this](const std::optional<AndroidAppInfo>& info) { showEntry(info); });
}

QSize AndroidAppIcon::sizeHint() const { return size(); }

AndroidAppIcon::Shown AndroidAppIcon::shown() const {
    // The kept picture is tested first, so it outranks the network state. A load that ended
    // without a picture falls through to the placeholder.
    if (!picture_.isNull()) return Shown::picture;
    if (network_ && network_->state() == NetworkPicture::State::loading) return Shown::loading;
    return Shown::placeholder;
}

void AndroidAppIcon::showEntry(const std::optional<AndroidAppInfo>& info) {
    // An icon address of blanks counts as none; `network_` then stays null and the placeholder
    // remains.
    if (!info || !info->isOk() || info->iconUrl.value_or(QString()).trimmed().isEmpty()) return;
    if (info->name && !info->name->isEmpty()) setAccessibleName(*info->name);
    network_ = new NetworkPicture([this] { pictureChanged(); }, this);
    network_->follow(*info->iconUrl);
    update();
}

void AndroidAppIcon::pictureChanged() {
    if (network_->state() == NetworkPicture::State::loaded && !network_->image().isNull()) {
        // Kept at the drawn size in device pixels, not at the stored size.
        const int side = int(std::lround(size_ * devicePixelRatioF()));
        // Expanding makes the shorter side fit and lets the longer one overhang: at size 20 and
        // pixel ratio 2, a 200x100 image becomes 80x40.
        picture_ = network_->image().scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    update();
}

void AndroidAppIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size_, size_);
    const qreal radius = size_ / 5;
    QPainterPath rounded;
    rounded.addRoundedRect(box, radius, radius);
    switch (shown()) {
    case Shown::picture:
        painter.setClipPath(rounded);
        PicturePainter::drawCover(painter, box, picture_);
        break;
    case Shown::loading:
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kTextInk, 0x1A / 255.0));
        painter.drawPath(rounded);
        PicturePainter::drawLoading(painter, box, std::min<qreal>(80, size_ * 2));
        break;
    case Shown::placeholder:
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kTextInk, 0x1A / 255.0));
        painter.drawPath(rounded);
        PicturePainter::drawGlyph(painter, box, kAndroidAppIconGlyph, int(std::lround(size_ * 0.6)),
                                  KitColors::withAlpha(KitColors::kTextInk, 0.5));
        break;
    }
}
