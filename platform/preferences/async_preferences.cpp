#include "platform/preferences/async_preferences.h"

using namespace Qt::StringLiterals;

namespace platform {

AsyncPreferences::AsyncPreferences(std::shared_ptr<PreferenceFile> file) : file_(std::move(file)) {}

QCoro::Task<Expected<std::optional<Value>>> AsyncPreferences::get(QString key) const {
    auto stored = file_->load();
    if (!stored) co_return stored.error();
    if (const Value* value = stored->find(key)) co_return std::optional<Value>(*value);
    co_return std::optional<Value>();
}

QCoro::Task<Expected<ValueMap>> AsyncPreferences::getAll(std::optional<QSet<QString>> keys) const {
    auto stored = file_->load();
    if (!stored || !keys) co_return stored;
    ValueMap chosen;
    for (const auto& [key, value] : *stored)
        if (keys->contains(key)) chosen.insert(key, value);
    co_return chosen;
}

QCoro::Task<Expected<void>> AsyncPreferences::set(QString key, Value value) {
    if (!PreferenceFile::isStorable(value))
        co_return Error{u"ArgumentError"_s, u"A preference cannot hold the value given for \"%1\""_s.arg(key)};
    co_return file_->apply({{std::move(key), std::move(value)}});
}

QCoro::Task<Expected<void>> AsyncPreferences::remove(QString key) {
    co_return file_->apply({{std::move(key), std::nullopt}});
}

QCoro::Task<Expected<void>> AsyncPreferences::clear(std::optional<QSet<QString>> keys) {
    auto stored = file_->load();
    if (!stored) co_return stored.error();
    std::vector<PreferenceFile::Change> changes;
    for (const auto& [key, value] : *stored)
        if (!keys || keys->contains(key)) changes.emplace_back(key, std::nullopt);
    co_return file_->apply(changes);
}

}  // namespace platform
