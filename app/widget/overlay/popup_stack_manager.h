#pragma once

#include <QObject>

#include <functional>
#include <vector>

// Counts the popup layers open over one window and tells each layer when the count
// changed, so that together they blur and darken about as much as one popup. Any number
// of pushes and pops in one event-loop turn lead to one notification, at the end of it.
class PopupStackManager : public QObject {
    Q_OBJECT
public:
    using CallbackId = quint64;

    explicit PopupStackManager(QObject* parent = nullptr);

    // The manager of the overlay host `host`, made at its first use and owned by it.
    static PopupStackManager& of(QObject* host);

    // A new open layer: its id is the time in whole milliseconds (two layers opened in
    // the same millisecond share one; popping either removes one entry).
    qint64 push();
    // Removes the first entry equal to `id` (nothing when there is none).
    void pop(qint64 id);

    CallbackId registerCallback(std::function<void()> rebuild);
    void unregisterCallback(CallbackId id);

    int openCount() const { return static_cast<int>(openPopupIds_.size()); }
    const std::vector<qint64>& openPopupIds() const { return openPopupIds_; }

    // Each layer's share of one fixed blur (a Gaussian sigma) and one fixed shade.
    static double blurIntensityFor(int openCount);
    static double overlayOpacityFor(int openCount);
    double getBlurIntensity() const { return blurIntensityFor(openCount()); }
    double getOverlayOpacity() const { return overlayOpacityFor(openCount()); }

    // Tells every layer now when a notification is pending (what the end of the turn does).
    void notifyPending();
    bool notificationScheduled() const { return notificationScheduled_; }
    // How many notifications went out.
    int notifications() const { return notifications_; }

private:
    void scheduleNotification();

    struct Callback {
        CallbackId id;
        std::function<void()> rebuild;
    };
    std::vector<qint64> openPopupIds_;
    std::vector<Callback> rebuildCallbacks_;
    CallbackId nextCallbackId_ = 1;
    bool notificationScheduled_ = false;
    int notifications_ = 0;
};
