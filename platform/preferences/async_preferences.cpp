/*
 * Gives coroutine access to a shared PreferenceFile and holds no other state. Reads answer from
 * that object's memory, and each write becomes one list of changes passed to its store, where an
 * empty optional removes the key. Values are checked here beforehand, because the file object does
 * not check them when it applies changes.
 */
#include "platform/preferences/async_preferences.h"

using namespace Qt::StringLiterals;

namespace platform {

namespace {
Error unstorablePreference(const QString& key) {
    return Error{u"ArgumentError"_s, u"A preference cannot hold the value given for \"%1\""_s.arg(key)};
}
}  // namespace

AsyncPreferences::AsyncPreferences(std::shared_ptr<PreferenceFile> file) : file_(std::move(file)) {}

QCoro::Task<Expected<std::optional<Value>>> AsyncPreferences::get(QString key) const { co_return file_->value(key); }

QCoro::Task<Expected<ValueMap>> AsyncPreferences::getAll(std::optional<QSet<QString>> keys) const {
    auto stored = file_->load();
    // Covers both a failed load and a call without a filter. Requested keys that are not stored
    // are left out below, without an error.
    if (!stored || !keys) co_return stored;
    ValueMap chosen;
    for (const auto& [key, value] : *stored)
        if (keys->contains(key)) chosen.insert(key, value);
    co_return chosen;
}

QCoro::Task<Expected<void>> AsyncPreferences::set(QString key, Value value) {
    if (!PreferenceFile::isStorable(value)) co_return unstorablePreference(key);
    auto stored = file_->store({{std::move(key), std::move(value)}});
    co_return co_await std::move(stored);
}

QCoro::Task<Expected<void>> AsyncPreferences::remove(QString key) {
    auto stored = file_->store({{std::move(key), std::nullopt}});
    co_return co_await std::move(stored);
}

QCoro::Task<Expected<void>> AsyncPreferences::clear(std::optional<QSet<QString>> keys) {
    auto current = file_->load();
    if (!current) co_return current.error();
    std::vector<PreferenceFile::Change> changes;
    // Only keys found in memory become removals; filter names that are not stored are ignored.
    for (const auto& [key, value] : *current)
        if (!keys || keys->contains(key)) changes.emplace_back(key, std::nullopt);
    auto stored = file_->store(std::move(changes));
    co_return co_await std::move(stored);
}

QCoro::Task<Expected<void>> AsyncPreferences::change(std::vector<PreferenceFile::Change> changes) {
    // The whole list is checked before anything is applied, so one bad value leaves memory
    // unchanged.
    for (const auto& [key, value] : changes)
        if (value && !PreferenceFile::isStorable(*value)) co_return unstorablePreference(key);
    auto stored = file_->store(std::move(changes));
    co_return co_await std::move(stored);
}

}  // namespace platform
