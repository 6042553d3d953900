#pragma once

#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QLineF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ProgressButton;
class QLabel;
class QStackedLayout;

// The pairing code as the sign-in page shows it: the text the QR code carries, or the
// failure of the last request. A source without a value is a request under way.
struct QrPairingCode {
    bool failed = false;
    QString qrData;
    friend bool operator==(const QrPairingCode&, const QrPairingCode&) = default;
};

// The countdown frame around the code: erased side by side as the code's time runs out.
struct RectangularProgressPainter {
    double progress = 1;  // 1: the whole time left; 0: none
    QColor color;
    qreal strokeWidth = 4;

    // The sides still drawn in a w × h box, in the order right, top, left, bottom;
    // empty when no time is left.
    std::vector<QLineF> segments(qreal w, qreal h) const;
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const RectangularProgressPainter& previous) const {
        return previous.progress != progress || previous.color != color;
    }
};

// The pairing QR code of a computer nobody has signed in to: a parent's signed-in phone
// scans it and signs this computer in. It follows the code that the route's service
// holds and renews; it keeps no timer of its own.
class QrCodePairingWidget : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // Subscribing counts this widget as one that shows the code (the first starts
        // the request); ending the subscription lets the code go with the last one.
        LiveSource<QrPairingCode> code;
        LiveSource<int> secondsLeft;
        std::function<void()> retry;
    };

    static constexpr int kCodeSeconds = 60;
    static constexpr int kBadgeFromSeconds = 5;
    static constexpr qreal kStrokeWidth = 4;

    QrCodePairingWidget(Dependencies dependencies, qreal size = 144, QColor color = KitColors::kOnColour,
                        QWidget* parent = nullptr);
    ~QrCodePairingWidget() override;

    // White above half the time, orange above a quarter, red below.
    static QColor progressColor(double progress);
    // The frame as drawn now.
    RectangularProgressPainter framePainter() const;

    bool isLoading() const { return !code_; }
    bool hasFailed() const { return code_ && code_->failed; }
    int secondsLeft() const { return secondsLeft_; }
    // The modules of the QR code of `text` (row by row, true for dark), none when it
    // cannot be encoded.
    static std::vector<std::vector<bool>> encode(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();

    Dependencies dependencies_;
    qreal size_;
    QColor color_;
    std::optional<QrPairingCode> code_;
    std::vector<std::vector<bool>> modules_;
    int secondsLeft_ = kCodeSeconds;
    QStackedLayout* stack_ = nullptr;
    QWidget* spinnerPage_ = nullptr;
    QWidget* codePage_ = nullptr;
    QWidget* failedPage_ = nullptr;
    QLabel* badge_ = nullptr;
    SubscriptionBag subscriptions_;
};
