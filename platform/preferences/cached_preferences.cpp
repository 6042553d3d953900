/*
 * Serves a fixed set of keys from a shared PreferenceFile. The values live in the file object;
 * this class keeps only the pointer to it and the allow-list, against which reads and writes are
 * tested. Opening reads the file first, so a damaged one is reported there instead of by the first
 * read.
 */
#include "platform/preferences/cached_preferences.h"

using namespace Qt::StringLiterals;

namespace platform {

CachedPreferences::CachedPreferences(std::shared_ptr<PreferenceFile> file, QSet<QString> allowList)
    : file_(std::move(file)), allowList_(std::move(allowList)) {}

Expected<std::unique_ptr<CachedPreferences>> CachedPreferences::open(std::shared_ptr<PreferenceFile> file,
                                                                     QSet<QString> allowList) {
    std::unique_ptr<CachedPreferences> store(new CachedPreferences(std::move(file), std::move(allowList)));
    if (auto loaded = store->file_->ensureLoaded(); !loaded) return loaded.error();
    return store;
}

Expected<void> CachedPreferences::reload() { return file_->reload(); }

Expected<void> CachedPreferences::checkKey(const QString& key) const {
    if (!allowList_.contains(key))
        return Error{u"ArgumentError"_s, u"The preference key \"%1\" is not in the allow-list"_s.arg(key)};
    return {};
}

Expected<std::optional<Value>> CachedPreferences::get(const QString& key) const {
    if (auto allowed = checkKey(key); !allowed) return allowed.error();
    return file_->value(key);
}

// A file that cannot be read counts as not holding the key, since a bool has no room for the
// error.
bool CachedPreferences::containsKey(const QString& key) const {
    if (!allowList_.contains(key)) return false;
    const auto stored = file_->value(key);
    return stored && stored->has_value();
}

QList<QString> CachedPreferences::keys() const {
    QList<QString> keys;
    if (const auto stored = file_->load())
        for (const auto& [key, value] : *stored)
            if (allowList_.contains(key)) keys.append(key);
    return keys;
}

// Wraps an outcome known at once in a task. The writers below are plain functions, not coroutines,
// so a refused call needs this to return the same type as one that reaches store.
QCoro::Task<Expected<void>> CachedPreferences::completed(Expected<void> outcome) { co_return outcome; }

QCoro::Task<Expected<void>> CachedPreferences::set(const QString& key, Value value) {
    if (auto allowed = checkKey(key); !allowed) return completed(allowed.error());
    if (!PreferenceFile::isStorable(value))
        return completed(Error{u"ArgumentError"_s, u"A preference cannot hold the value given for \"%1\""_s.arg(key)});
    return file_->store({{key, std::move(value)}});
}

QCoro::Task<Expected<void>> CachedPreferences::remove(const QString& key) {
    if (auto allowed = checkKey(key); !allowed) return completed(allowed.error());
    return file_->store({{key, std::nullopt}});
}

QCoro::Task<Expected<void>> CachedPreferences::clear() {
    std::vector<PreferenceFile::Change> changes;
    // Allowed keys are listed whether stored or not; the file object skips the absent ones when it
    // applies the changes.
    for (const auto& key : allowList_) changes.emplace_back(key, std::nullopt);
    return file_->store(std::move(changes));
}

}  // namespace platform
