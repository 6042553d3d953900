#pragma once

#include "platform/core/expected.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class AuthService;
class CloudFunctionsClient;

// The pairing code a computer nobody has signed in to shows (as a QR code) so that a
// parent's signed-in device can sign it in: asked of the back end while at least one
// view shows it, renewed every minute, counted down every second for the views, and
// the answer awaited in the hand-off document named by the code. Only the answer to
// the latest request counts.
class PairingCodeService : public QObject {
    Q_OBJECT
public:
    // The host's device information as JSON text ({"name", "platform", …}).
    using DeviceInfoSource = std::function<QCoro::Task<platform::Expected<QString>>()>;
    // Absent: no answer yet (or idle); none: the last request failed; else the code.
    using CodeState = std::optional<std::optional<QString>>;

    PairingCodeService(AuthService& authService, DeviceInfoSource deviceInfo, CloudFunctionsClient& functions,
                       QObject* parent = nullptr);
    ~PairingCodeService() override;

    // The view is told (callback) at every change of the code; a view subscribed again
    // replaces its callback. The first view starts the request.
    void subscribe(QObject* view, std::function<void()> callback);
    // The last view to go stops everything.
    void unsubscribe(QObject* view);

    // Asks for a new code (also the views' retry).
    QCoro::Task<void> generatePairingCode();
    // Back to idle: timers stopped, the hand-off document of the code deleted.
    QCoro::Task<void> stop();

    // What the QR code carries: url?code=…, with "&server=…" when the family's server was
    // named (then without a url: "?code=…&server=…"), the bare code with neither, "" without
    // a code.
    QString getQrImageData() const;
    // The request body: {"deviceName", "platform"} as JSON text, from the host's answer.
    QCoro::Task<platform::Expected<QString>> getDeviceData();

    // The timers' ticks: a new code (every 60 s) and one second less (every second).
    void refreshTick();
    void countdownTick();

    const CodeState& code() const { return code_; }
    const std::optional<QString>& url() const { return url_; }
    // The family's server the code belongs to ("wss://HOST:PORT#sha256=HEX"), when the
    // program runs against one; the QR code carries it for the joining side to pin.
    const std::optional<QString>& server() const { return server_; }
    bool hasCode() const { return hasCode_; }
    int secondsLeft() const { return secondsLeft_; }
    int subscriberCount() const { return int(views_.size()); }
    bool isRefreshing() const { return refreshTimer_.isActive(); }
    bool isCountingDown() const { return countdownTimer_.isActive(); }

    static constexpr int kCodeSeconds = 60;
    static constexpr std::chrono::seconds kRefreshPeriod{60};
    static constexpr std::chrono::seconds kCountdownPeriod{1};

Q_SIGNALS:
    // The code stream: every change of `code()`.
    void codeChanged();
    // True when the other device's token for the current code arrived; false on stop.
    void signingInChanged(bool signingIn);
    // The countdown stream: the seconds left.
    void secondsLeftChanged(int secondsLeft);

private:
    QCoro::Task<void> setupRefreshTimer(QString code);
    void startCountdown();
    void startGenerating();

    AuthService& authService_;
    DeviceInfoSource deviceInfo_;
    CloudFunctionsClient& functions_;

    CodeState code_;
    std::optional<QString> url_;
    std::optional<QString> server_;
    bool hasCode_ = false;
    int generation_ = 0;
    int secondsLeft_ = kCodeSeconds;
    QHash<QObject*, QMetaObject::Connection> views_;
    QTimer refreshTimer_;
    QTimer countdownTimer_;
};
