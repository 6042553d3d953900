/*
 * Turns each PIN into a keyed hash when the set is built, and hashes a typed PIN the same way to
 * compare the two. Both sides use one random key made at first use, so digests match only within
 * one process and must not be stored.
 */
#include "app/utils/pin_set.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace {

// A key of this process: the digests mean nothing outside it.
const std::array<unsigned char, crypto_generichash_KEYBYTES>& processKey() {
    static const auto key = [] {
        std::array<unsigned char, crypto_generichash_KEYBYTES> bytes{};
        // A result of 1 means that the library was already started, so only a negative one is a
        // failure.
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
        randombytes_buf(bytes.data(), bytes.size());
        return bytes;
    }();
    return key;
}

}  // namespace

PinSet::PinSet(const std::vector<QString>& pins) {
    digests_.reserve(pins.size());
    for (const QString& pin : pins) digests_.push_back(digest(pin));
}

QByteArray PinSet::digest(const QString& pin) {
    const QByteArray bytes = pin.toUtf8();
    const auto& key = processKey();
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), std::size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()), key.data(),
                       key.size());
    return out;
}

bool PinSet::accepts(const QString& typed) const {
    // Empty input is refused even if the set was built with an empty PIN.
    if (typed.isEmpty()) return false;
    const QByteArray candidate = digest(typed);
    // Every member is compared, whatever matched before.
    int matched = 0;
    // Every digest has the same fixed length, which the comparison relies on.
    for (const QByteArray& stored : digests_)
        matched |= int(sodium_memcmp(stored.constData(), candidate.constData(), std::size_t(candidate.size())) == 0);
    return matched != 0;
}
