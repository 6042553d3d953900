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

    // A termination signal (SIGTERM, SIGINT, SIGHUP) outside a session's end. Until the
    // App runs (still starting, or its start failed and the error is shown) nobody could
    // answer it, so it ends the program; once the App runs it is asked like any request,
    // and one that comes before the App listens waits for it (at most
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
    // The user's session ends (log-out or power-off): the App is told to stop its
    // session ("willPowerOff", unless `appTold` says the session's observer already did)
    // and the program ends kSessionEndGraceMs later, without the PIN: nobody is there to
    // type it. Until then further requests and signals change nothing. Without a running
    // App the program ends at once.
    static constexpr int kSessionEndGraceMs = 1'000;
    void endSession(bool appTold = false);
    bool sessionEnding() const { return sessionEnding_; }
    void setSessionEndGrace(int milliseconds) { sessionEndTimer_.setInterval(milliseconds); }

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
    bool sessionEnding_ = false;
    QTimer signalWaitTimer_;
    QTimer sessionEndTimer_;
};
