/*
 * Works out a region code from a locale and replaces withdrawn codes. The system locale goes
 * through the same two static steps as a given one.
 */
#include "app/services/device_id_service.h"

using namespace Qt::StringLiterals;

QCoro::Task<void> DeviceIdService::storeDeviceId(QString) { co_return; }

QCoro::Task<std::optional<QString>> DeviceIdService::getRegionCode() const { co_return regionCodeOf(QLocale::system()); }

std::optional<QString> DeviceIdService::regionCodeOf(const QLocale& locale) {
    if (locale.territory() == QLocale::AnyTerritory) return std::nullopt;
    const QString code = QLocale::territoryToCode(locale.territory());
    if (code.isEmpty()) return std::nullopt;
    return correctedRegionCode(code);
}

QString DeviceIdService::correctedRegionCode(const QString& code) {
    static const QHash<QString, QString> current{
        {u"BU"_s, u"MM"_s}, {u"DD"_s, u"DE"_s}, {u"FX"_s, u"FR"_s},
        {u"TP"_s, u"TL"_s}, {u"YD"_s, u"YE"_s}, {u"ZR"_s, u"CD"_s},
    };
    // The second argument is the fallback: "ZR" gives "CD", while "US" is not in the table and
    // gives "US".
    return current.value(code, code);
}
