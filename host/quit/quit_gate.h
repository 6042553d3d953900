#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// The one gate every request to end the program passes: the Quit event of the
// application, termination signals and the App's own quit. The program never ends on
// the user's word alone: until the App allows it, a request only tells the App
// ("quitMenuClick") and is refused.
class QuitGate : public QObject {
    Q_OBJECT
public:
    using SendEvent = std::function<void(const QString& event)>;
    using Terminate = std::function<void()>;

    // `terminate` ends the event loop (and lets the main window close).
    explicit QuitGate(Terminate terminate, QObject* parent = nullptr);
    ~QuitGate() override;

    // Where the gate reports a refused request.
    void setEventSender(SendEvent sendEvent) { sendEvent_ = std::move(sendEvent); }

    // From now on every request to end the program is let through. Never taken back.
    void allowTermination() { terminationAllowed_ = true; }
    bool terminationAllowed() const { return terminationAllowed_; }

    // A power-off or restart the App asked for: the session's end will ask the program to
    // quit, so requests pass while it is under way. Once settled, the gate stays open if
    // the action was taken and closes again if it failed, so a failed power-off does not
    // leave the program free to be quit without the App.
    void openForPowerAction() { ++powerActionsUnderWay_; }
    void settlePowerAction(bool taken);

    // A request to end the program from any source.
    void requestTermination();

    // A termination signal (SIGTERM at log-out, SIGINT, SIGHUP). Until the App runs
    // nobody could answer it, so it ends the program; once the App runs it is asked like
    // any request, and one that comes before the App listens waits for it (at most
    // kSignalWaitForAppMs, then the program ends).
    void requestTerminationBySignal();
    static constexpr int kSignalWaitForAppMs = 10'000;
    void setSignalWaitForApp(int milliseconds) { signalWaitTimer_.setInterval(milliseconds); }
    // Whether the App listens for the gate's events.
    void setListenerCheck(std::function<bool()> appListens) { appListens_ = std::move(appListens); }
    // The App has started: from now on a signal asks it instead of ending the program.
    void setAppRunning(bool running) { appRunning_ = running; }
    // The App started listening: a signal that waited for it is passed on.
    void appStartedListening();
    bool signalWaiting() const { return signalWaitTimer_.isActive(); }
    // Ends the program so that it starts again (the program's start runs it anew once
    // everything has closed); the termination permission is left as it is.
    void restart();
    bool restartRequested() const { return restartRequested_; }

    // Routes the application's own Quit events through the gate.
    void watchApplication();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool passes() const {
        return terminationAllowed_ || restartRequested_ || powerActionsUnderWay_ > 0 || endingUnanswered_;
    }
    void endUnanswered();

    Terminate terminate_;
    SendEvent sendEvent_;
    bool terminationAllowed_ = false;
    bool restartRequested_ = false;
    int powerActionsUnderWay_ = 0;
    bool watching_ = false;
    std::function<bool()> appListens_;
    bool appRunning_ = false;
    // A signal came while nobody could answer it: the program ends.
    bool endingUnanswered_ = false;
    QTimer signalWaitTimer_;
};
