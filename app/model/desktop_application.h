#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

class AppIdentifier;
class Device;

// The Mac part of an installed application. The host sends "path"/"displayName"; the
// stored document holds "Path"/"DisplayName".
class MacInstalledApp {
public:
    static platform::Expected<MacInstalledApp> fromJson(const platform::ValueMap& map);
    platform::ValueMap toMap() const;

    QString path;
    QString displayName;
};

// The Windows part: "DisplayName" and "ProcessName" in both forms.
class WindowsInstalledApp {
public:
    static platform::Expected<WindowsInstalledApp> fromJson(const platform::ValueMap& map);
    platform::ValueMap toMap() const;

    QString displayName;
    QString processName;
};

// One installed application of a computer as the host reports it; stored under
// "devices/{deviceId}/applications/{id}". No guard: a failure reaches the caller, which
// stops that synchronisation round before writing anything.
class DesktopApplication {
public:
    static platform::Expected<DesktopApplication> fromJson(const platform::ValueMap& map);

    // {"id", "accountIds", "deviceId", "name", "platform", "windowsInstalled", "macInstalled"}.
    platform::ValueMap toMap(const QString& accountId, const Device& device) const;

    QString id;
    std::optional<WindowsInstalledApp> windowsInstalled;
    std::optional<MacInstalledApp> macInstalled;
};

// A stored installed application as the parents' screens read it back.
class Application {
public:
    // The Windows part's names when it is there, else the Mac part's display name; a
    // document with neither part fails.
    static platform::Expected<Application> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map,
                                                                const QString& deviceId);

    // As a category member: the process name identifies it; an application without one
    // (a Mac application, or a Windows one whose host sent no process name) is
    // identified by its display name.
    AppIdentifier toAppIdentifier() const;

    QString id;
    QString deviceId;
    QString displayName;
    std::optional<QString> processName;
};
