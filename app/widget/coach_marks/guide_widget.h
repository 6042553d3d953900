#pragma once

#include "app/main/guide_data_holder.h"
#include "app/widget/coach_marks/coach_mark_overlay.h"
#include "platform/core/subscription.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <optional>

// Makes a control the target of one coach-mark step: when the walk's current step
// names its id, it measures the control and shows the card beside it, trying again
// every 200 ms (11 times at most) while the control is not laid out yet. The card goes
// with its control.
class GuideWidget : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 200;
    static constexpr int kMaxTicks = 10;  // a tick after these still tries, then it stops

    GuideWidget(QString id, GuideDataHolder& holder, QWidget* target);
    ~GuideWidget() override;

    // The one on `target`, or null.
    static GuideWidget* of(const QWidget* target);

    const QString& id() const { return id_; }
    QWidget* target() const { return static_cast<QWidget*>(parent()); }

    void onShowGuide(const std::optional<GuideEntity>& step);
    // The control's place in its window; none while it is hidden or has no size.
    std::optional<QRect> getRectFromKey() const;
    // The window's size; none before it has one.
    std::optional<QSize> screenSize() const;

    // One retry (what the 200 ms timer calls).
    void retryTick();
    bool isRetrying() const { return retry_.isActive(); }
    int ticks() const { return ticks_; }

    void triggerNext(const GuideEntity& step);
    void triggerPrev(const GuideEntity& step);
    void triggerClose();

    CoachMarkOverlay* overlay() const { return overlay_; }

private:
    void showOverlay(const GuideEntity& step, const QRect& target);
    void removeOverlay();

    QString id_;
    GuideDataHolder& holder_;
    QPointer<CoachMarkOverlay> overlay_;
    std::optional<GuideEntity> pending_;
    QTimer retry_;
    int ticks_ = 0;
    platform::Subscription subscription_;
};
