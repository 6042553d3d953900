/*
 * Keeps a computer's quit PIN as a keyed digest and answers whether a typed PIN matches it. Both
 * functions start in unlockPinAsk, which checks the key, the fields and the caller's account, and
 * then make sure with unlockPinDevice that the device is the family's. Setting a PIN writes or
 * removes the digest; checking one reads it through keptUnlockPinDigest, which also turns a PIN
 * still stored in the clear on the device into a digest. PlainUnlockPins follows the devices that
 * hold such a PIN and runs the same replacement without waiting for a check.
 */
#include "server/functions/device_unlock_pin.h"

#include "platform/core/clock.h"
#include "platform/core/error_codes.h"
#include "platform/core/file_saving.h"
#include "platform/firestore/firestore.h"
#include "server/function_registry.h"
#include "server/functions/caller_checks.h"
#include "server/functions/function_context.h"
#include "server/functions/request_fields.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <sodium.h>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;
using platform::Value;
using platform::ValueMap;

namespace server {

namespace {

constexpr char16_t kUnlockPinKeyFile[] = u"unlock_pin.key";
const QString kUnlockPinsCollection = u"device_unlock_pins"_s;
// Three wrong PINs lock the dialog for three minutes: 60 an hour is what the dialog
// allows, so more can only be guessing around it.
constexpr int kUnlockPinChecksPerDeviceAndHour = 60;
constexpr int kUnlockPinSetsPerCallerAndHour = 30;
// Wider than the 6 digits a PIN can have, so a wrong guess of 7 to 16 characters is answered as
// wrong and counted rather than refused as malformed.
constexpr qsizetype kUnlockPinMaxTyped = 16;

// Bound to the device, so one device's digest says nothing about another's PIN.
QString unlockPinDigest(const QByteArray& key, const QString& deviceId, const QString& pin) {
    // The line break keeps the two parts apart: without it "dev1" with "23456" and "dev12" with
    // "3456" would both hash "dev123456".
    const QByteArray input = (deviceId + u'\n' + pin).toUtf8();
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    // The key matters because PINs are few: 4 to 6 digits allow 1,110,000 of them, and without a
    // key all could be hashed and compared with a stored digest.
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()),
                       reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
    return QString::fromLatin1(out.toHex());
}

// The sizes must match first, since sodium_memcmp reads the same number of bytes from both; its
// time does not depend on where they differ. An empty stored digest fails on size, which is how a
// damaged record comes to match nothing.
bool unlockPinSameDigest(const QString& stored, const QString& candidate) {
    const QByteArray a = stored.toLatin1();
    const QByteArray b = candidate.toLatin1();
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

bool unlockPinWellFormed(const QString& pin) {
    if (pin.size() < 4 || pin.size() > 6) return false;
    // Compares with the ASCII digits, as QChar::isDigit would also accept digits of other scripts.
    return std::all_of(pin.begin(), pin.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool unlockPinDeviceListsAccount(const ValueMap& device, const QString& accountId) {
    const platform::ValueList* listed = device.value(u"accountIds").asList();
    return listed && std::any_of(listed->begin(), listed->end(), [&](const Value& v) { return v == Value(accountId); });
}

// With an empty key crypto_generichash would compute an unkeyed digest, which matches none made
// with the key, so both callers stop here first.
Expected<void> requireUnlockPinKey(const FunctionContext& context) {
    if (context.unlockPinKey.isEmpty())
        return Error{QString(platform::errc::kUnavailable), u"The quit PINs cannot be checked on this installation"_s};
    return {};
}

// The device, which must list the caller's account: "not-found" when it does not exist,
// "permission-denied" when it is another family's.
QCoro::Task<Expected<ValueMap>> unlockPinDevice(const FunctionContext& context, QString deviceId, QString accountId) {
    auto reading = context.documents.collection(u"devices"_s).doc(deviceId).get();
    auto device = co_await std::move(reading);
    if (!device) co_return device.error();
    if (!device->exists()) co_return Error{QString(platform::errc::kNotFound), u"There is no such device"_s};
    ValueMap data = device->data();
    if (!unlockPinDeviceListsAccount(data, accountId))
        co_return Error{QString(platform::errc::kPermissionDenied), u"The device is not the caller's family's"_s};
    co_return data;
}

}  // namespace

static_assert(kUnlockPinKeyBytes == crypto_generichash_KEYBYTES);

// Reads the key file, or makes it when there is none. An existing file that cannot be read or has
// another size is an error and is not replaced: a new key would leave the digests kept under the
// old one without a match.
Expected<QByteArray> loadUnlockPinKey(const QString& directory) {
    const QString path = QDir(directory).filePath(QString::fromUtf16(kUnlockPinKeyFile));
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return Error{QString(platform::errc::kUnavailable), u"Cannot read the quit PIN key"_s};
        const QByteArray key = file.readAll();
        if (key.size() == crypto_generichash_KEYBYTES) return key;
        return Error{QString(platform::errc::kDataLoss), u"The quit PIN key is damaged"_s};
    }
    QByteArray key(crypto_generichash_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    if (!QDir().mkpath(directory))
        return Error{QString(platform::errc::kUnavailable), u"Cannot create the server's key folder"_s};
    // Saved before it is returned, as digests made with a key that is not on disk could not be
    // checked after a restart.
    if (auto saved = platform::saveFile(path, key, platform::FileAccess::OwnerOnly); !saved) return saved.error();
    return key;
}

namespace {

// What both PIN calls are given: the device, the PIN text (judged by `fits`), and the
// caller's family.
struct UnlockPinAsk {
    QString deviceId;
    QString pin;
    QString accountId;
};

// The parameter fits is a plain function pointer, so the lambdas given for it cannot capture
// anything. The caller is read without a check, which holds only for functions registered with
// Caller::SignedIn.
Expected<UnlockPinAsk> unlockPinAsk(const FunctionContext& context, const FunctionRequest& request,
                                    bool (*fits)(const QString&), const QString& rule) {
    if (auto ready = requireUnlockPinKey(context); !ready) return ready.error();
    const RequestFields fields(request.body);
    auto deviceId = fields.documentId(u"deviceId");
    if (!deviceId) return deviceId.error();
    const QString* pin = request.body.value(u"pin").asText();
    // A pin that is not text is refused and not taken for an empty one, because an empty PIN
    // removes the kept one in setDeviceUnlockPin.
    if (!pin || !fits(*pin)) return RequestFields::invalid(u"pin", rule);
    auto accountId = accountOf(*request.caller);
    if (!accountId) return accountId.error();
    return UnlockPinAsk{*deviceId, *pin, *accountId};
}

}  // namespace

void addSetDeviceUnlockPin(const FunctionContext& context) {
    context.registry.add(
        u"setDeviceUnlockPin"_s,
        [&context = context](FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
            const auto ask = unlockPinAsk(context, request, [](const QString& pin) {
                return pin.isEmpty() || unlockPinWellFormed(pin);
            }, u"must be 4 to 6 digits, or empty"_s);
            if (!ask) co_return ask.error();
            const QString& deviceId = ask->deviceId;
            const QString& pin = ask->pin;
            const QString& accountId = ask->accountId;
            // Counted after the form check and before the first read, so a malformed request uses
            // up no share and a caller over the limit costs no document reads.
            if (auto limited = limitCalls(context, u"unlock-pin-set"_s, request.caller->uid,
                                          kUnlockPinSetsPerCallerAndHour, kHour);
                !limited)
                co_return limited.error();

            auto readingAccount = context.documents.collection(u"accounts"_s).doc(accountId).get();
            const auto account = co_await std::move(readingAccount);
            if (!account) co_return account.error();
            const platform::ValueList* managers =
                account->exists() ? account->data().value(u"accountManagers").asList() : nullptr;
            if (!managers || std::none_of(managers->begin(), managers->end(),
                                          [&](const Value& m) { return m == Value(request.caller->uid); }))
                co_return Error{QString(platform::errc::kPermissionDenied),
                                u"Only a manager of the family sets a computer's quit PIN"_s};
            auto finding = unlockPinDevice(context, deviceId, accountId);
            auto device = co_await std::move(finding);
            if (!device) co_return device.error();

            // One batch, so the new state of the digest and the end of the plain PIN are stored
            // together. If the digest were removed and the plain PIN stayed, the next
            // keptUnlockPinDigest would take that PIN up again.
            auto batch = context.documents.batch();
            const auto kept = context.documents.collection(kUnlockPinsCollection).doc(deviceId);
            // No document means no PIN; a kept document with an empty digest would instead match
            // nothing.
            if (pin.isEmpty())
                batch.remove(kept);
            else
                batch.set(kept, ValueMap{{u"digest"_s, unlockPinDigest(context.unlockPinKey, deviceId, pin)},
                                         {u"updatedAt"_s, platform::Timestamp::fromMillisecondsSinceEpoch(
                                                              context.clock.nowMillis())}});
            if (device->contains(u"unlockPin"))
                batch.update(context.documents.collection(u"devices"_s).doc(deviceId),
                             ValueMap{{u"unlockPin"_s, Value::deleteField()}});
            auto committing = batch.commit();
            if (auto committed = co_await std::move(committing); !committed) co_return committed.error();
            co_return FunctionResponse::empty();
        },
        FunctionRegistry::Caller::SignedIn);
}

void addCheckDeviceUnlockPin(const FunctionContext& context) {
    context.registry.add(
        u"checkDeviceUnlockPin"_s,
        [&context = context](FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
            const auto ask = unlockPinAsk(context, request, [](const QString& typed) {
                return typed.size() <= kUnlockPinMaxTyped;
            }, u"must be a short text"_s);
            if (!ask) co_return ask.error();
            const QString& deviceId = ask->deviceId;
            const QString& typed = ask->pin;
            const QString& accountId = ask->accountId;
            auto finding = unlockPinDevice(context, deviceId, accountId);
            auto device = co_await std::move(finding);
            if (!device) co_return device.error();
            // Counted per device and not per caller, so a family's sign-ins share its 60 checks an
            // hour; done after unlockPinDevice, so another family's calls do not use them up.
            if (auto limited = limitCalls(context, u"unlock-pin-check"_s, deviceId,
                                          kUnlockPinChecksPerDeviceAndHour, kHour);
                !limited)
                co_return limited.error();

            const QString candidate = unlockPinDigest(context.unlockPinKey, deviceId, typed);
            auto reading = keptUnlockPinDigest(context, deviceId);
            const auto kept = co_await std::move(reading);
            if (!kept) co_return kept.error();
            // No PIN: the computer may be quit.
            const bool right = !*kept || unlockPinSameDigest(**kept, candidate);
            // A wrong PIN is a normal answer with false; errors are left for checks that could not
            // be made.
            co_return FunctionResponse::json(Value(ValueMap{{u"result"_s, right}}));
        },
        FunctionRegistry::Caller::SignedIn);
}

// Has three outcomes besides an error: no value when the device has no PIN, an empty text when the
// kept record is damaged, and otherwise the digest, made on the spot when only a plain PIN was
// found.
QCoro::Task<Expected<std::optional<QString>>> keptUnlockPinDigest(const FunctionContext& context, QString deviceId) {
    if (auto ready = requireUnlockPinKey(context); !ready) co_return ready.error();
    const auto kept = context.documents.collection(kUnlockPinsCollection).doc(deviceId);
    const auto deviceDocument = context.documents.collection(u"devices"_s).doc(deviceId);
    const QByteArray key = context.unlockPinKey;
    const qint64 now = context.clock.nowMillis();
    // Read and replaced in one transaction: a PIN set meanwhile is never overwritten by
    // the digest of an older plain one.
    auto reading = context.documents.runTransaction<std::optional<QString>>(
        [&kept, &deviceDocument, &deviceId, &key,
         now](platform::firestore::Transaction& transaction) -> QCoro::Task<Expected<std::optional<QString>>> {
            auto readingKept = transaction.get(kept);
            auto stored = co_await std::move(readingKept);
            if (!stored) co_return stored.error();
            // Both documents are read before either is written, as a Firestore transaction
            // requires.
            auto readingDevice = transaction.get(deviceDocument);
            auto device = co_await std::move(readingDevice);
            if (!device) co_return device.error();
            const QString* plain = device->exists() ? device->data().value(u"unlockPin").asText() : nullptr;
            if (stored->exists()) {
                // A plain PIN left beside a kept digest is the older one: it only goes.
                if (plain) transaction.update(deviceDocument, ValueMap{{u"unlockPin"_s, Value::deleteField()}});
                // A damaged record matches no PIN rather than letting anyone out.
                const QString* digest = stored->data().value(u"digest").asText();
                co_return std::optional<QString>(digest ? *digest : QString());
            }
            if (!plain || plain->isEmpty()) co_return std::optional<QString>();
            // A PIN an older version kept in the clear: from now on only its digest is kept.
            const QString digest = unlockPinDigest(key, deviceId, *plain);
            transaction.set(kept, ValueMap{{u"digest"_s, digest},
                                           {u"updatedAt"_s, platform::Timestamp::fromMillisecondsSinceEpoch(now)}});
            transaction.update(deviceDocument, ValueMap{{u"unlockPin"_s, Value::deleteField()}});
            co_return std::optional<QString>(digest);
        });
    // The body refers to locals of this coroutine, which live in its frame until this wait is
    // over.
    co_return co_await std::move(reading);
}

PlainUnlockPins::PlainUnlockPins(const FunctionContext& context) : context_(context) {
    // Only devices that still hold a PIN in the clear match, so the follower costs
    // nothing once they are replaced.
    devices_ = context_.documents.collection(u"devices"_s)
                   .where(platform::firestore::FieldPath(u"unlockPin"_s), u">", Value(QString()))
                   .snapshots([this](const Expected<platform::firestore::QuerySnapshot>& snapshot) {
                       if (!snapshot) {
                           qWarning().noquote() << u"Plain quit PINs cannot be followed: "_s + snapshot.error().message;
                           return;
                       }
                       // A replaced PIN is deleted from its device, which then no longer matches
                       // the query. One that failed still matches and is tried again when a later
                       // snapshot lists it.
                       for (const auto& device : snapshot->docs()) replace(device.id());
                   });
}

PlainUnlockPins::~PlainUnlockPins() = default;

// Snapshots can come faster than a replacement ends, so busy_ lets only one run per device at a
// time.
void PlainUnlockPins::replace(const QString& deviceId) {
    if (busy_.contains(deviceId)) return;
    busy_.insert(deviceId);
    // The coroutine takes all it needs as parameters, which are copied into its frame; captures
    // would be gone with the lambda at the end of this statement.
    [](QPointer<PlainUnlockPins> self, QString deviceId) -> QCoro::Task<void> {
        auto replacing = keptUnlockPinDigest(self->context_, deviceId);
        const auto replaced = co_await std::move(replacing);
        // The object may have been destroyed during the wait, so self is checked before busy_ is
        // touched.
        if (!self) co_return;
        // Removed after a failure too, or this object would skip the device from then on.
        self->busy_.remove(deviceId);
        if (!replaced)
            qWarning().noquote() << u"A plain quit PIN was not replaced: "_s + replaced.error().message;
    }(QPointer<PlainUnlockPins>(this), deviceId);
}

}  // namespace server
