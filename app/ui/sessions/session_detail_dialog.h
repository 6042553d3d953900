#pragma once

#include "app/enum/toast_type.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/session.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/device_status_icon.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

// One session, live: who used which device in which mode, when it started and whether it
// still runs, how its time was counted, why it was against the rules, which multipliers
// applied and its note. A running session can be stopped: its device is told to sign the
// child out, and once that command is stored the session is marked finished; a failure
// shows an error and changes nothing. A spinner shows until the session is known, a card
// when it does not exist.
class SessionDetailDialog : public DialogFrame {
    Q_OBJECT
public:
    using OnSession = std::function<void(const std::optional<Session>&)>;
    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Device>> devices;
        // The session's document, none while it does not exist; no subscription without
        // an account (the spinner stays).
        std::function<std::optional<platform::Subscription>(const QString& sessionId, OnSession onSession)>
            sessionStream;
        std::function<platform::Timestamp()> now;  // the corrected clock
        // The sign-out command for the session's device, then `finished`: true once both
        // are stored.
        std::function<QCoro::Task<bool>(QString sessionId, QString deviceId)> stopSession;
        std::function<void(const QString& text, ToastType type)> showToast;
    };
    enum class View { waiting, notFound, detail };

    static constexpr int kStatusCheckMs = 1000;

    SessionDetailDialog(QString sessionId, Dependencies dependencies, QWidget* parent = nullptr);
    ~SessionDetailDialog() override;

    // Shows the dialog in a popup over the window of `from`.
    static void open(QWidget* from, QString sessionId, Dependencies dependencies);

    View view() const { return view_; }
    const std::optional<Session>& session() const { return session_ ? *session_ : noSession_; }
    SessionStatusEnum status() const { return status_; }
    DeviceStatusIcon* statusIcon() const { return statusIcon_; }
    KsIconButton* stopButton() const { return stop_; }
    bool isStopping() const { return stopping_; }
    // The status again on the clock; the view follows when it changed (a timer calls it).
    void checkStatus();
    // What the stop button does.
    QCoro::Task<void> stop();

    // The historical multipliers newest first, each with the end of its stretch.
    struct MultiplierRow {
        HistoricalMultiplier multiplier;
        QString start;
        QString end;
    };
    static std::vector<MultiplierRow> multiplierRows(const Session& session, const platform::Timestamp& now);

private:
    void rebuild();
    QWidget* waitingView();
    QWidget* notFoundView();
    QWidget* detailView(const Session& session);
    QWidget* multiplierHistory(const Session& session, QWidget* parent);
    platform::Timestamp now() const;

    QString sessionId_;
    Dependencies dependencies_;
    // Not yet known (absent), none, or the session.
    std::optional<std::optional<Session>> session_;
    std::optional<Session> noSession_;
    QHash<QString, Avatar> avatars_;
    QHash<QString, Profile> modes_;
    QHash<QString, Device> devices_;
    SessionStatusEnum status_ = SessionStatusEnum::FINISHED_NORMAL;
    View view_ = View::waiting;
    bool stopping_ = false;
    SubscriptionBag subscriptions_;
    QTimer statusTimer_;

    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<DeviceStatusIcon> statusIcon_;
    QPointer<QLabel> statusText_;
    QPointer<KsIconButton> stop_;
};
