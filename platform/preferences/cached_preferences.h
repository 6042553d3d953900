#pragma once

#include "platform/core/expected.h"
#include "platform/preferences/preference_file.h"
#include "platform/value/value.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace platform {

// The cached preference store: opened with an allow-list of keys, it serves those keys
// from the preference file's copy in memory. A write changes memory at once and then
// stores the change. A key outside the allow-list is refused with an "ArgumentError";
// a value of a kind preferences cannot hold likewise.
class CachedPreferences {
public:
    // Reads the file. A damaged file fails with "FormatException" (see
    // PreferenceFile::load); the caller may discard the file and open again.
    static Expected<std::unique_ptr<CachedPreferences>> open(std::shared_ptr<PreferenceFile> file,
                                                             QSet<QString> allowList);

    const QSet<QString>& allowList() const { return allowList_; }

    // The value under key, absent when the key is not stored.
    Expected<std::optional<Value>> get(const QString& key) const;
    bool containsKey(const QString& key) const;
    // The stored allowed keys, in the order they were first stored.
    QList<QString> keys() const;

    // Memory changes before these return; the task completes once the change is
    // stored, with the outcome of that write (which a worker thread makes from the next
    // pass of the event loop on). It may be dropped without awaiting: the change is
    // stored all the same.
    QCoro::Task<Expected<void>> set(const QString& key, Value value);
    QCoro::Task<Expected<void>> remove(const QString& key);
    // Removes every allowed key (keys outside the allow-list stay).
    QCoro::Task<Expected<void>> clear();

    // Re-reads the file (after storing what is pending).
    Expected<void> reload();

private:
    CachedPreferences(std::shared_ptr<PreferenceFile> file, QSet<QString> allowList);
    Expected<void> checkKey(const QString& key) const;
    static QCoro::Task<Expected<void>> completed(Expected<void> outcome);

    std::shared_ptr<PreferenceFile> file_;
    QSet<QString> allowList_;
};

}  // namespace platform
