#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ProgressButton;
class QWidget;

// This computer's session as its start and stop buttons, one shown at a time by the
// stopped flag, and the hide-window icon, shown only while the session runs. A press
// shows its button busy until the toggle answers. The buttons are the owner's to build
// and lay out; this only drives them.
class SessionToggleButtons {
public:
    using Toggle = std::function<QCoro::Task<bool>(bool stop, std::optional<QString> stopReason)>;

    explicit SessionToggleButtons(bool stopped) : stopped_(stopped) {}

    // Takes the built buttons and shows the face the flag asks for; `hideWindow` may be null.
    void setButtons(ProgressButton* start, ProgressButton* stop, QWidget* hideWindow);
    bool stopped() const { return stopped_; }
    // Kept even before the buttons are there.
    void setStopped(bool stopped);
    // Starts the session; `refused` runs when it did not go through.
    void start(QObject* owner, const Toggle& toggle, std::function<void()> refused);
    void stop(QObject* owner, const Toggle& toggle);

private:
    bool stopped_;
    QPointer<ProgressButton> start_;
    QPointer<ProgressButton> stop_;
    QPointer<QWidget> hideWindow_;
};
