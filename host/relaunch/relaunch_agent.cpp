#include "host/relaunch/relaunch_agent.h"

#include "host/automatic_start.h"

#include "platform/core/error_codes.h"
#include "platform/core/file_saving.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// systemd reads ExecStart like a shell would only for quotes, "\", "%" and "$": quoting
// and escaping these makes any path one literal word.
QString relaunchCommandWord(const QString& path) {
    QString escaped = path;
    escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s).replace(u"%"_s, u"%%"_s).replace(u"$"_s, u"$$"_s);
    return u'"' + escaped + u'"';
}

// A manager that does not answer within this time is treated as absent. An install
// makes three calls, and all end before the App's own wait for the host (10 s) does.
constexpr int kRelaunchManagerTimeoutMs = 3'000;

constexpr QLatin1StringView kManagerService{"org.freedesktop.systemd1"};

}  // namespace

RelaunchAgent::RelaunchAgent(QDBusConnection sessionBus, QString configFolder, QString program,
                             std::optional<QString> dataFolder)
    : bus_(std::move(sessionBus)),
      configFolder_(std::move(configFolder)),
      program_(std::move(program)),
      dataFolder_(std::move(dataFolder)) {}

QString RelaunchAgent::defaultConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

platform::Expected<QString> RelaunchAgent::unitName(const QString& label) {
    static const QRegularExpression labelForm(u"^[A-Za-z0-9_-][A-Za-z0-9._-]{0,99}$"_s);
    if (!labelForm.match(label).hasMatch())
        return platform::Error{platform::errc::kInvalidArgument, u"not a valid agent label"_s};
    return QString(label + u".monitor.service"_s);
}

QString RelaunchAgent::unitPath(const QString& unitName) const {
    return configFolder_ + u"/systemd/user/"_s + unitName;
}

QString RelaunchAgent::unitText() const {
    return u"[Unit]\n"
           u"Description=Kestrova, started again whenever it ends\n"
           u"PartOf=graphical-session.target\n"
           u"After=graphical-session.target\n"
           u"\n"
           u"[Service]\n"
           u"ExecStart=%1%2 %3\n"
           u"Restart=always\n"
           u"RestartSec=30\n"
           u"\n"
           u"[Install]\n"
           u"WantedBy=graphical-session.target\n"_s.arg(
               relaunchCommandWord(program_),
               dataFolder_ ? u" --data-dir "_s + relaunchCommandWord(*dataFolder_) : QString(),
               QString(kAutomaticStartOption));
}

platform::Expected<void> RelaunchAgent::install(const QString& label) {
    const auto name = unitName(label);
    if (!name) return name.error();
    if (!QDir::isAbsolutePath(program_) || !QDir::isAbsolutePath(configFolder_) ||
        (dataFolder_ && (!QDir::isAbsolutePath(*dataFolder_) || dataFolder_->contains(u'\n'))) ||
        program_.contains(u'\n'))
        return platform::Error{platform::errc::kFailedPrecondition,
                               u"the program's or the settings' folder is unknown"_s};

    // Without a manager nobody would read the unit: nothing is written, and the answer says so.
    if (auto reachable = managerReachable(); !reachable) return reachable;

    const QString path = unitPath(*name);
    const QByteArray text = unitText().toUtf8();
    QFile existing(path);
    const bool current = existing.open(QIODevice::ReadOnly) && existing.read(text.size() + 1) == text;
    if (!current) {
        if (!QDir().mkpath(QFileInfo(path).path()))
            return platform::Error{platform::errc::kUnavailable, u"cannot make the folder of the unit"_s};
        if (auto saved = platform::saveFile(path, text); !saved) return saved.error();
    }
    if (auto reloaded = callManager(u"Reload"_s, {}); !reloaded) return reloaded;
    if (auto enabled = callManager(u"EnableUnitFiles"_s, {QStringList{*name}, false, true}); !enabled) return enabled;
    // Enabling only takes effect at the next log-in: the unit is started now so the program
    // is watched from here on. A start while this copy runs ends quietly and is retried.
    return callManager(u"StartUnit"_s, {*name, u"replace"_s});
}

platform::Expected<void> RelaunchAgent::managerReachable() const {
    const platform::Error absent{kNoServiceManager,
                                 u"the systemd user manager cannot be reached: the unit was not written"_s};
    if (!bus_.isConnected() || !bus_.interface()) return absent;
    const QDBusReply<bool> running = bus_.interface()->isServiceRegistered(kManagerService);
    if (!running.isValid() || !running.value()) return absent;
    return {};
}

platform::Expected<void> RelaunchAgent::remove(const QString& label) {
    const auto name = unitName(label);
    if (!name) return name.error();
    const QString path = unitPath(*name);
    if (!QFile::exists(path)) return {};

    const auto disabled = callManager(u"DisableUnitFiles"_s, {QStringList{*name}, false});
    // The file goes even when the manager is away, so the unit does not come back at the
    // next log-in.
    if (!QFile::remove(path)) return platform::Error{platform::errc::kUnavailable, u"cannot delete the unit"_s};
    if (!disabled) return disabled;
    return callManager(u"Reload"_s, {});
}

platform::Expected<void> RelaunchAgent::callManager(const QString& method, const QList<QVariant>& arguments) const {
    if (!bus_.isConnected())
        return platform::Error{kNoServiceManager, u"no session bus: the systemd user manager cannot be reached"_s};
    QDBusMessage call = QDBusMessage::createMethodCall(kManagerService, u"/org/freedesktop/systemd1"_s,
                                                       u"org.freedesktop.systemd1.Manager"_s, method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kRelaunchManagerTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return {};
    const QString error = reply.errorName();
    // The bus may also try to start the manager on demand and fail (Spawn.*).
    if (error == u"org.freedesktop.DBus.Error.ServiceUnknown" || error == u"org.freedesktop.DBus.Error.NoReply" ||
        error == u"org.freedesktop.DBus.Error.Disconnected" || error.startsWith(u"org.freedesktop.DBus.Error.Spawn."))
        return platform::Error{kNoServiceManager, u"the systemd user manager cannot be reached ("_s + error + u')'};
    return platform::Error{platform::errc::kUnavailable, method + u" failed: "_s + error};
}
