#pragma once

#include "platform/core/expected.h"

#include <QDBusConnection>
#include <QString>

#include <optional>

// Keeps the host running: a systemd user unit whose one command is the host program
// itself, restarted 30 s after it ends however it ended, started with the graphical
// session at every log-in. The unit lives in the user's configuration folder; nothing is
// written to a temporary folder and no script is run. The unit manager is reached over
// D-Bus (org.freedesktop.systemd1 on the session bus).
class RelaunchAgent {
public:
    // The unit manager cannot be reached: no systemd user instance on this session bus.
    static constexpr QLatin1StringView kNoServiceManager{"NO_SERVICE_MANAGER"};

    // configFolder: $XDG_CONFIG_HOME (see defaultConfigFolder); program: the host's
    // absolute path, which with kAutomaticStartOption is the unit's whole command line: a
    // start while another copy runs (one started at log-in) ends quietly, and the unit tries
    // again after its delay, so it takes over once that copy has ended.
    // dataFolder: the absolute data folder the program was told to use, if any; the unit
    // starts it on the same one.
    RelaunchAgent(QDBusConnection sessionBus, QString configFolder, QString program,
                  std::optional<QString> dataFolder = std::nullopt);

    static QString defaultConfigFolder();

    // The unit's name for a label: "<label>.monitor.service". The label is a reverse-domain
    // name (letters, digits, ".", "-", "_", at most 100), anything else is refused.
    static platform::Expected<QString> unitName(const QString& label);

    // Writes the unit (only when it differs from the one in place), has the manager read
    // it again, enables it and starts it. Nothing is written when no manager runs. A
    // failure leaves what was done; the next call completes it.
    platform::Expected<void> install(const QString& label);

    // Disables and deletes the unit. It does not stop a running host: the host may be the
    // unit's own process, and the App asks for this while it keeps running.
    platform::Expected<void> remove(const QString& label);

    // The unit file's text for this program.
    QString unitText() const;
    QString unitPath(const QString& unitName) const;

private:
    platform::Expected<void> managerReachable() const;
    platform::Expected<void> callManager(const QString& method, const QList<QVariant>& arguments) const;

    QDBusConnection bus_;
    QString configFolder_;
    QString program_;
    std::optional<QString> dataFolder_;
};
