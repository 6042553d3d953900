#pragma once

#include "platform/core/clock.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

// Hands the web rules to the browser extension: one JSON file in a folder the host and
// the extension share, replaced whole at every call, and a D-Bus signal that tells the
// extension to read it again. Also tells whether the extension's application is installed.
class VantorelBridge {
public:
    static constexpr QLatin1StringView kFileName{"web_rules.json"};
    // The change signal: its interface and member together read "com.kestrova.webrules.changed".
    static constexpr QLatin1StringView kSignalPath{"/com/kestrova/webrules"};
    static constexpr QLatin1StringView kSignalInterface{"com.kestrova.webrules"};
    static constexpr QLatin1StringView kSignalName{"changed"};
    // Error codes of setWebRules, as the App matches them.
    static constexpr QLatin1StringView kNoAppGroup{"NO_APP_GROUP"};
    static constexpr QLatin1StringView kWriteFailed{"WRITE_FAILED"};
    static constexpr QLatin1StringView kNotifyFailed{"NOTIFY_FAILED"};
    static constexpr QLatin1StringView kInvalidArgs{"INVALID_ARGS"};

    // sharedFolder: where the extension looks ("" when the host was given none);
    // buildEnvironment: "stage" looks for the stage extension, anything else the shipped one.
    VantorelBridge(const platform::Clock& clock, QString sharedFolder, QDBusConnection bus, QString buildEnvironment,
                   QStringList applicationFolders);

    // $XDG_DATA_HOME/com.kestrova.webrules (~/.local/share/… by default).
    static QString defaultSharedFolder();

    // Writes the document built from the channel argument and sends the change signal.
    // Errors: INVALID_ARGS (not a map, or a domain or category list that is not a list of
    // texts; nothing written, the last good file stays), NO_APP_GROUP (no usable folder;
    // nothing written), WRITE_FAILED (the previous file stays whole), NOTIFY_FAILED (the
    // file is written but no listener was told).
    platform::Expected<void> setWebRules(const platform::Value& arguments);

    // True when a desktop entry of the extension's application is installed.
    bool isVantorelInstalled() const;

    // Why the channel argument cannot be written, or nothing when it can.
    static platform::Expected<void> checkArguments(const platform::Value& arguments);

    // The document for the given argument, written at the given moment; what is missing
    // or of another kind takes its default.
    static platform::Value document(const platform::Value& arguments, const QDateTime& now);

private:
    const platform::Clock& clock_;
    QString sharedFolder_;
    QDBusConnection bus_;
    QString buildEnvironment_;
    QStringList applicationFolders_;
};
