#pragma once

#include <QTimer>
#include <QWidget>

// The harness's mark over one test element: a tinted box with the element's id, laid
// over the element and following its size. It reads the pointer as gestures: a tap
// (told once the double-tap time has passed without a second press), a double tap and
// a long press (500 ms held).
class TestableOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMillis = 500;

    TestableOverlay(QString testableId, QWidget* element);

    const QString& testableId() const { return testableId_; }
    // Drawn fully for an element's own overlay, fainter under the global one.
    void setDrawOpacity(qreal opacity);
    qreal drawOpacity() const { return opacity_; }

    // What the gesture timers run when their time is up.
    void tapTimeElapsed();
    void longPressTimeElapsed();
    bool tapPending() const { return tapTimer_.isActive(); }

Q_SIGNALS:
    void tapped();
    void doubleTapped();
    void longPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString testableId_;
    qreal opacity_ = 1.0;
    QTimer tapTimer_;
    QTimer longPressTimer_;
    bool secondPress_ = false;
    bool longPressed_ = false;
    // The release that ends a double click is no tap of its own.
    bool swallowRelease_ = false;
};
