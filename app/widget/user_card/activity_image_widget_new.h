#pragma once

#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/picture_painter.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class NetworkPicture;
class QAbstractButton;
class QTimer;

// The square, rounded picture tile of an activity, template, goal or bonus: a built-in
// picture ("avatars/…"), a cloud picture through the shared image cache, or the image
// placeholder when there is none. The caller gives the size and the corner radius. A
// cloud picture that fails is asked again up to ten times, 4 s apart, before the tile
// gives up and shows the image placeholder: a picture stored a moment ago may not be
// served yet.
class ActivityImageWidgetNew : public QWidget {
    Q_OBJECT
public:
    using Content = PicturePainter::TileContent;

    struct CornerAction {
        char16_t icon = 0;
        std::function<void()> onPressed;
    };

    struct Options {
        std::optional<QString> imageUrl;
        qreal radius = 16;
        int size = 48;
        // The border is blue when selected, white otherwise.
        bool isSelected = false;
        bool noBorder = false;
        std::optional<QColor> backgroundColor;  // the brand blue at 20 % when absent
        // Run when the picture is tapped; without it the picture takes no taps.
        std::function<void()> onTap;
        // Shown instead of the image icon when there is no picture; taken over.
        QWidget* placeholder = nullptr;
        // A round white button in the bottom-right corner.
        std::optional<CornerAction> cornerAction;
        // A small mark over the bottom-right corner, 4 pixels outside the tile; taken over.
        QWidget* badge = nullptr;
        // The picture in grey on a grey ground (a finished activity).
        bool isGrey = false;
    };

    static inline const QColor kDefaultFill = KitColors::withAlpha(KitColors::kPrimary, 0.2);
    static inline const QColor kSelectedBorder = KitColors::kPrimary;
    static inline const QColor kGreyFill = KitColors::kDisabledGrey;
    static constexpr int kPlaceholderIconSize = 28;
    static constexpr int kBorderWidth = 2;
    static constexpr int kBadgeOutside = 4;
    static constexpr int kMaxRetries = 10;
    static constexpr qint64 kRetryDelayMs = 4000;

    explicit ActivityImageWidgetNew(Options options, QWidget* parent = nullptr);

    Content content() const;
    const Options& options() const { return options_; }
    // The outer corner radius: the picture's, plus the border when there is one.
    qreal outerRadius() const { return options_.noBorder ? options_.radius : options_.radius + kBorderWidth; }
    QSize sizeHint() const override;

    // The retries of a cloud picture: how many were made, and whether one is waiting.
    int retryCount() const { return retryCount_; }
    bool retryScheduled() const { return retryScheduled_; }
    // After a failed load: one retry 4 s from now, unless one is waiting or none is left.
    void scheduleRetry();
    // Runs the waiting retry once its time has come on the device clock (the timer calls
    // it; tests after moving the clock): forgets the address in the cache, failure
    // included, and loads it afresh. False when none was due.
    bool retryIfDue();

    // A picture in grey: each pixel its luminance, alpha kept.
    static QImage toGrey(QImage image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onPictureChanged();
    void placeChildren();
    QRectF tileRect() const;

    Options options_;
    NetworkPicture* network_ = nullptr;
    QTimer* retryTimer_ = nullptr;
    QPointer<QAbstractButton> cornerButton_;
    QPointer<QWidget> placeholder_;
    QPointer<QWidget> badge_;
    int retryCount_ = 0;
    bool retryScheduled_ = false;
    qint64 retryDueAtMs_ = 0;
};
