#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class QFrame;

// The logged member's card, opened from the top bar's toggle: a clear layer over the
// whole window that closes the card on any press outside it (the toggle included) or on
// Esc, and the card 8 below the toggle, its right edge on the toggle's right edge. It
// lies beneath the popup layers, so a dialog opened from the card stays above it.
class AvatarCardOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 441;
    static constexpr int kCardPadding = 10;
    static constexpr int kGapBelowToggle = 8;

    // Over the window that holds `toggle`, showing `content` (taken) in the card.
    AvatarCardOverlay(QWidget* toggle, QWidget* content);
    ~AvatarCardOverlay() override;

    QFrame* card() const { return card_; }
    // Where the card goes for a toggle at `toggle` (in the layer's coordinates).
    static QRect cardGeometry(const QRect& toggle, int cardHeight);

    // Takes the card away (once); `closed` tells the owner.
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<QWidget> toggle_;
    QFrame* card_ = nullptr;
    bool dismissed_ = false;
};
