#include "platform/preferences/preference_file.h"

#include "platform/core/callback_awaiter.h"
#include "platform/core/file_saving.h"
#include "platform/value/value_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace platform {

PreferenceFile::PreferenceFile(QString path) : path_(std::move(path)) {
    writeTimer_.setSingleShot(true);
    writeTimer_.setInterval(0);  // the next pass of the event loop
    QObject::connect(&writeTimer_, &QTimer::timeout, [this] { flush(); });
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, &writeTimer_, [this] { flush(); });
}

PreferenceFile::~PreferenceFile() { flush(); }

Expected<void> PreferenceFile::ensureLoaded() {
    if (entries_) return {};
    QFile file(path_);
    if (!file.exists()) {
        entries_.emplace();
        return {};
    }
    if (!file.open(QIODevice::ReadOnly))
        return Error{u"unavailable"_s, u"Cannot read the preferences file %1: %2"_s.arg(path_, file.errorString())};
    const QByteArray text = file.readAll();
    auto parsed = parseJson(QByteArrayView(text));
    if (!parsed)
        return Error{u"FormatException"_s, u"The preferences file %1 is damaged: %2"_s.arg(path_, parsed.error().message)};
    const ValueMap* map = parsed->asMap();
    if (!map) return Error{u"FormatException"_s, u"The preferences file %1 does not hold a map"_s.arg(path_)};
    QHash<QString, Entry> entries;
    entries.reserve(map->size());
    for (const auto& [key, value] : *map) entries.insert(key, Entry{value, nextOrder_++});
    entries_ = std::move(entries);
    return {};
}

ValueMap PreferenceFile::ordered() const {
    std::vector<std::pair<quint64, ValueMap::Entry>> byOrder;
    byOrder.reserve(size_t(entries_->size()));
    for (auto it = entries_->cbegin(); it != entries_->cend(); ++it)
        byOrder.emplace_back(it->order, ValueMap::Entry{it.key(), it->value});
    std::sort(byOrder.begin(), byOrder.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ValueMap::Entry> entries;
    entries.reserve(byOrder.size());
    for (auto& [order, entry] : byOrder) entries.push_back(std::move(entry));
    return ValueMap::fromEntries(std::move(entries));
}

Expected<ValueMap> PreferenceFile::load() {
    if (auto loaded = ensureLoaded(); !loaded) return loaded.error();
    return ordered();
}

Expected<std::optional<Value>> PreferenceFile::value(const QString& key) {
    if (auto loaded = ensureLoaded(); !loaded) return loaded.error();
    const auto found = entries_->constFind(key);
    if (found == entries_->cend()) return std::optional<Value>();
    return std::optional<Value>(found->value);
}

Expected<void> PreferenceFile::apply(const std::vector<Change>& changes) {
    if (auto loaded = ensureLoaded(); !loaded) return loaded;
    for (const auto& [key, value] : changes) {
        const auto found = entries_->find(key);
        const bool present = found != entries_->end();
        if (!value && !present) continue;  // nothing to remove, nothing to write
        if (!undo_.contains(key)) undo_.insert(key, present ? std::optional<Entry>(*found) : std::nullopt);
        if (!value)
            entries_->erase(found);
        else if (present)
            found->value = *value;
        else
            entries_->insert(key, Entry{*value, nextOrder_++});
    }
    if (!undo_.isEmpty() && !writeTimer_.isActive()) writeTimer_.start();
    return {};
}

QCoro::Task<Expected<void>> PreferenceFile::store(std::vector<Change> changes) {
    if (auto applied = apply(changes); !applied) co_return applied.error();
    if (undo_.isEmpty()) co_return Expected<void>{};  // nothing changed, nothing to wait for
    auto stored = awaitCallback<Expected<void>>([this](Done done) { waiting_.push_back(std::move(done)); });
    co_return co_await std::move(stored);
}

Expected<void> PreferenceFile::write() const {
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return Error{u"unavailable"_s, u"Cannot create the folder of %1"_s.arg(path_)};
    if (auto saved = saveFile(path_, toJson(Value(ordered()), JsonStyle::Indented)); !saved)
        return Error{u"unavailable"_s, u"Cannot write the preferences file %1: %2"_s.arg(path_, saved.error().message)};
    return {};
}

Expected<void> PreferenceFile::flush() {
    writeTimer_.stop();
    if (undo_.isEmpty()) return {};
    const auto undo = std::exchange(undo_, {});
    const auto waiting = std::exchange(waiting_, {});
    const Expected<void> written = write();
    if (!written) {
        for (auto it = undo.cbegin(); it != undo.cend(); ++it) {
            if (*it)
                entries_->insert(it.key(), **it);
            else
                entries_->remove(it.key());
        }
        // Told to every waiting task as well; this is for changes nobody awaits.
        qWarning("%s", qPrintable(written.error().message));
    }
    for (const Done& done : waiting) done(written);
    return written;
}

Expected<void> PreferenceFile::reload() {
    const Expected<void> flushed = flush();
    auto previous = std::exchange(entries_, std::nullopt);
    if (auto loaded = ensureLoaded(); !loaded) {
        entries_ = std::move(previous);  // keep serving what was read before
        return loaded;
    }
    return flushed;
}

Expected<void> PreferenceFile::discard() {
    if (QFile::exists(path_) && !QFile::remove(path_))
        return Error{u"unavailable"_s, u"Cannot remove the preferences file %1"_s.arg(path_)};
    writeTimer_.stop();
    entries_.emplace();
    undo_.clear();
    const auto waiting = std::exchange(waiting_, {});
    for (const Done& done : waiting)
        done(Error{u"aborted"_s, u"The preferences file %1 was removed before the change was stored"_s.arg(path_)});
    return {};
}

bool PreferenceFile::isStorable(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Bool:
    case Value::Kind::Integer:
    case Value::Kind::Text:
        return true;
    case Value::Kind::Double:
        return std::isfinite(*value.asDouble());  // JSON has no NaN or infinity
    case Value::Kind::List:
        for (const auto& element : *value.asList())
            if (!element.isText()) return false;
        return true;
    default:
        return false;
    }
}

}  // namespace platform
