/*
 * Keeps one id for each open popup layer and derives from the number of ids how strongly a layer
 * blurs and darkens. push() and pop() change the list and queue a single notifyPending() call,
 * with notificationScheduled_ folding further changes into it. That call runs the registered
 * callbacks, which can then read the new values.
 */
#include "app/widget/overlay/popup_stack_manager.h"

#include "app/utils/device_clock.h"

#include <QMetaObject>

#include <algorithm>

namespace {
constexpr double kPopupStackBlur = 5.0;
constexpr double kPopupStackBlurSpread = 0.7;
constexpr double kPopupStackShade = 0.4;
}  // namespace

PopupStackManager::PopupStackManager(QObject* parent) : QObject(parent) {}

PopupStackManager& PopupStackManager::of(QObject* host) {
    Q_ASSERT(host);
    auto* found = host->findChild<PopupStackManager*>(QString(), Qt::FindDirectChildrenOnly);
    return found ? *found : *new PopupStackManager(host);
}

qint64 PopupStackManager::push() {
    const qint64 id = DeviceClock::nowMillis();
    openPopupIds_.push_back(id);
    scheduleNotification();
    return id;
}

void PopupStackManager::pop(qint64 id) {
    const auto found = std::find(openPopupIds_.begin(), openPopupIds_.end(), id);
    if (found != openPopupIds_.end()) openPopupIds_.erase(found);
    scheduleNotification();
}

PopupStackManager::CallbackId PopupStackManager::registerCallback(std::function<void()> rebuild) {
    const CallbackId id = nextCallbackId_++;
    // Ids come from a counter that only goes up, so a removed id is not handed out again to a
    // later callback.
    rebuildCallbacks_.push_back({id, std::move(rebuild)});
    return id;
}

void PopupStackManager::unregisterCallback(CallbackId id) {
    std::erase_if(rebuildCallbacks_, [id](const Callback& callback) { return callback.id == id; });
}

double PopupStackManager::blurIntensityFor(int openCount) {
    if (openCount <= 0) return 0.0;
    if (openCount == 1) return kPopupStackBlur;
    // Two layers get 5.0 / (2 * 0.7), about 3.57 each; three get 5.0 / 2.1, about 2.38.
    return kPopupStackBlur / (openCount * kPopupStackBlurSpread);
}

double PopupStackManager::overlayOpacityFor(int openCount) {
    if (openCount <= 0) return 0.0;
    // One layer gets 0.4, two get 0.2 each. The check above keeps a count of zero from dividing.
    return kPopupStackShade / openCount;
}

void PopupStackManager::scheduleNotification() {
    if (notificationScheduled_) return;
    notificationScheduled_ = true;
    QMetaObject::invokeMethod(this, &PopupStackManager::notifyPending, Qt::QueuedConnection);
}

void PopupStackManager::notifyPending() {
    // After a direct call has done the work, the queued call still arrives; the cleared flag makes
    // it return without telling the layers twice.
    if (!notificationScheduled_) return;
    ++notifications_;
    // A layer may close while being told: work on a copy, skipping the ones gone since.
    const auto callbacks = rebuildCallbacks_;
    for (const Callback& callback : callbacks) {
        const bool stillRegistered = std::any_of(rebuildCallbacks_.begin(), rebuildCallbacks_.end(),
                                                 [&](const Callback& c) { return c.id == callback.id; });
        if (stillRegistered) callback.rebuild();
    }
    notificationScheduled_ = false;
}
