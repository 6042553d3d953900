#pragma once

#include "platform/core/expected.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QDBusMessage;

// What one desktop notification shows.
struct DesktopNotificationContent {
    QString title;
    QString body;
    // Pairs of action key and button title; the key "default" is a click on the
    // notification itself.
    QStringList actions;
    // The notification it replaces (0: none).
    uint replaces = 0;
};

// The desktop's notification service (org.freedesktop.Notifications) on the session
// bus: shows and closes notifications and reports the buttons pressed on them.
class DesktopNotificationServer : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView kService{"org.freedesktop.Notifications"};
    static constexpr QLatin1StringView kPath{"/org/freedesktop/Notifications"};
    static constexpr QLatin1StringView kInterface{"org.freedesktop.Notifications"};
    static constexpr QLatin1StringView kDefaultAction{"default"};

    using Shown = std::function<void(platform::Expected<uint> serverId)>;

    explicit DesktopNotificationServer(QDBusConnection bus, QObject* parent = nullptr);

    // True while some program serves notifications on the bus, or the bus can start one.
    bool isAvailable() const;
    // True when a call's error name says no service could take it (none runs, or the
    // bus failed to start one), as opposed to a refusal by a running service.
    static bool meansNoService(const QString& errorName);
    // The reason in a failure reply when none is.
    static QString unavailableMessage();

    // Shows the notification; `shown` gets the service's id for it, or the failure:
    // "unavailable" when no notification service runs, another code when it refused.
    void show(const DesktopNotificationContent& content, Shown shown);
    void close(uint serverId);

Q_SIGNALS:
    void actionInvoked(uint serverId, const QString& actionKey);
    void closed(uint serverId);

private Q_SLOTS:
    void onActionInvoked(const QDBusMessage& message);
    void onClosed(const QDBusMessage& message);

private:
    QDBusConnection bus_;
};
