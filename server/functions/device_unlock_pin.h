#pragma once

#include "platform/core/expected.h"

#include "platform/core/subscription.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace server {

struct FunctionContext;

// The key's length, for a server that keeps it elsewhere than in a file.
inline constexpr int kUnlockPinKeyBytes = 32;

// A computer's quit PIN is kept only as a digest keyed with this installation's own key
// (a file in the server's key folder, or with the accounts when they are shared; never in
// the documents), in
// "device_unlock_pins/{device}", which no App client may read or write. The key is made
// on first use.
platform::Expected<QByteArray> loadUnlockPinKey(const QString& directory);

// "setDeviceUnlockPin", body {"deviceId", "pin": 4 to 6 digits, or "" for none}: keeps
// the PIN's digest for the device and drops a PIN an older version kept in the device
// document. Only a manager of the caller's account, which the device must list, may
// set it (403 otherwise; 404 for a device that does not exist). Answers 200 with an
// empty body.
void addSetDeviceUnlockPin(const FunctionContext& context);

// "checkDeviceUnlockPin", body {"deviceId", "pin"}: {"result": true} when the typed PIN
// is the device's, or when the device has none; {"result": false} otherwise. The
// caller must belong to an account the device lists (403 otherwise). A PIN an older
// version kept in the device document is checked once, then replaced by its digest.
// A few checks an hour per device, so the PIN cannot be found by trying.
void addCheckDeviceUnlockPin(const FunctionContext& context);

// The device's kept PIN digest, none when it has no PIN. A PIN an older version kept in
// the clear in the device document is replaced by its digest first, so a family member's
// App no longer reads it. The caller has checked that the device is the caller's family's.
QCoro::Task<platform::Expected<std::optional<QString>>> keptUnlockPinDigest(const FunctionContext& context,
                                                                            QString deviceId);

// Replaces every quit PIN an older version kept in the clear in a device document by
// its digest, at start and whenever one appears, so no family member's App reads it
// before the computer is next checked.
class PlainUnlockPins : public QObject {
    Q_OBJECT
public:
    explicit PlainUnlockPins(const FunctionContext& context);
    ~PlainUnlockPins() override;

private:
    void replace(const QString& deviceId);

    const FunctionContext& context_;
    platform::Subscription devices_;
    QSet<QString> busy_;
};

}  // namespace server
