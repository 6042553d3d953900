/*
 * Drives a start and a stop button and an optional hide-window widget from one stopped flag. A
 * press marks its button busy and runs the caller's toggle; the answer only ends the busy state,
 * and the button shown changes when setStopped() is called.
 */
#include "app/ui/mobile_main/dashboard_screen/session_toggle_buttons.h"

#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"

using namespace Qt::StringLiterals;

void SessionToggleButtons::setButtons(ProgressButton* start, ProgressButton* stop, QWidget* hideWindow) {
    start_ = start;
    stop_ = stop;
    hideWindow_ = hideWindow;
    // Applies a flag that setStopped() may have stored before the widgets existed.
    setStopped(stopped_);
}

void SessionToggleButtons::setStopped(bool stopped) {
    stopped_ = stopped;
    if (start_) start_->setVisible(stopped_);
    if (stop_) stop_->setVisible(!stopped_);
    if (hideWindow_) hideWindow_->setVisible(!stopped_);
}

void SessionToggleButtons::start(QObject* owner, const Toggle& toggle, std::function<void()> refused) {
    if (!toggle) return;
    if (start_) start_->setBusy(true);
    guarded(owner, toggle(false, std::nullopt), [this, refused = std::move(refused)](bool started) {
        // Checked again because the button may be destroyed while the toggle runs.
        if (start_) start_->setBusy(false);
        if (!started && refused) refused();
    });
}

void SessionToggleButtons::stop(QObject* owner, const Toggle& toggle) {
    if (!toggle) return;
    if (stop_) stop_->setBusy(true);
    // The stop reason the action log keeps.
    guarded(owner, toggle(true, u"User stops session"_s), [this](bool) {
        if (stop_) stop_->setBusy(false);
    });
}
