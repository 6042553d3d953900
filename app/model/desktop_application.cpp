/*
 * Carries an installed application from the host's report to its stored document and back to the
 * form the screens use. DesktopApplication reads the report and writes the document with toMap;
 * Application later reads that document and becomes an AppIdentifier. The readers run inside
 * guards that turn a format failure into an Error. The key spelling ties the steps together:
 * Application looks for the very keys the toMap methods write, so they must change together.
 */
#include "app/model/desktop_application.h"

#include "app/model/app_identifier.h"
#include "app/model/device.h"
#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

platform::Expected<MacInstalledApp> MacInstalledApp::fromJson(const ValueMap& map) {
    return guarded([&] { return MacInstalledApp{text(map, u"path"), text(map, u"displayName")}; });
}

ValueMap MacInstalledApp::toMap() const { return ValueMap{{u"Path"_s, path}, {u"DisplayName"_s, displayName}}; }

platform::Expected<WindowsInstalledApp> WindowsInstalledApp::fromJson(const ValueMap& map) {
    return guarded([&] {
        // A missing name becomes empty text instead of a failure, so a stored "ProcessName" can be
        // empty; toAppIdentifier allows for that.
        return WindowsInstalledApp{textOr(map, u"DisplayName", QString()), textOr(map, u"ProcessName", QString())};
    });
}

ValueMap WindowsInstalledApp::toMap() const {
    return ValueMap{{u"DisplayName"_s, displayName}, {u"ProcessName"_s, processName}};
}

platform::Expected<DesktopApplication> DesktopApplication::fromJson(const ValueMap& map) {
    return guarded([&] {
        DesktopApplication application;
        // Each part is optional and neither excludes the other. valueOrFail hands a failure inside
        // a part on to the outer guard, so one bad part fails the whole application.
        if (auto windows = optionalMap(map, u"windowsInstalled"))
            application.windowsInstalled = valueOrFail(WindowsInstalledApp::fromJson(*windows));
        if (auto mac = optionalMap(map, u"macInstalled"))
            application.macInstalled = valueOrFail(MacInstalledApp::fromJson(*mac));
        application.id = text(map, u"id");
        return application;
    });
}

// "name" and "platform" describe the computer, not the application, whose own name is only inside
// its part. An absent part is still written, as an empty Value, so both keys are present.
ValueMap DesktopApplication::toMap(const QString& accountId, const Device& device) const {
    return ValueMap{{u"id"_s, id},
                    {u"accountIds"_s, platform::ValueList{accountId}},
                    {u"deviceId"_s, device.id},
                    {u"name"_s, device.name},
                    {u"platform"_s, device.platform},
                    {u"windowsInstalled"_s, windowsInstalled ? Value(windowsInstalled->toMap()) : Value()},
                    {u"macInstalled"_s, macInstalled ? Value(macInstalled->toMap()) : Value()}};
}

platform::Expected<Application> Application::fromDocumentSnapshot(const QString& id, const ValueMap& map,
                                                                  const QString& deviceId) {
    return guarded([&] {
        Application application{id, deviceId, {}, std::nullopt};
        // The Windows part wins when both are stored, and the Mac part is then not looked at. A
        // Mac application leaves `processName` unset.
        if (auto windows = optionalMap(map, u"windowsInstalled")) {
            application.displayName = text(*windows, u"DisplayName");
            application.processName = optionalText(*windows, u"ProcessName");
        } else {
            const auto mac = optionalMap(map, u"macInstalled");
            if (!mac) fail(u"\"macInstalled\": missing, and no \"windowsInstalled\""_s);
            application.displayName = text(*mac, u"DisplayName");
        }
        return application;
    });
}

AppIdentifier Application::toAppIdentifier() const {
    // Empty counts as missing: a Windows application with display name "Editor" and process name
    // "" is identified as "Editor", not by an empty text that others would share.
    const bool hasProcessName = processName && !processName->isEmpty();
    return AppIdentifier{hasProcessName ? *processName : displayName, displayName, deviceId};
}
