#pragma once

#include <QLocale>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// This computer's identity as the platform knows it: where the device id is kept
// natively (phones only) and the region of the system locale.
class DeviceIdService {
public:
    // The desktop keeps the device id in its preferences: nothing to do here.
    QCoro::Task<void> storeDeviceId(QString deviceId);

    // The system locale's region code, corrected to its current name; none when the
    // locale names no region.
    QCoro::Task<std::optional<QString>> getRegionCode() const;

    // The region code of a locale, as above.
    static std::optional<QString> regionCodeOf(const QLocale& locale);
    // A withdrawn region code's current one ("ZR" → "CD"); any other code unchanged.
    static QString correctedRegionCode(const QString& code);
};
