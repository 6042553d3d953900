#pragma once

#include <QString>

#include <optional>

// What the host reports about this computer.
struct DeviceInfo {
    std::optional<QString> deviceId;              // the machine id; left out of the JSON when unreadable
    QString name;                                 // the host name
    QString platformVersion;                      // the operating system's name and version, and the kernel's
    QString platform = QStringLiteral("darwin");  // the desktop edition's platform, as peers expect

    // This computer, under the platform's id for it (left out when absent).
    static DeviceInfo ofThisComputer(std::optional<QString> deviceId);

    // Compact JSON, optional fields left out.
    QString toJson() const;
};

class DeviceIdentity {
public:
    // The machine id from /etc/machine-id: 32 hexadecimal digits, lower case. Nothing when
    // the file is missing or holds anything else.
    static std::optional<QString> readPlatformUuid(const QString& path = QStringLiteral("/etc/machine-id"));
};
