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

// The uncached preference store: no allow-list and no memory; every call reads or
// changes the file itself. For keys that are large or rarely read (the log, caches).
class AsyncPreferences {
public:
    explicit AsyncPreferences(std::shared_ptr<PreferenceFile> file);

    QCoro::Task<Expected<std::optional<Value>>> get(QString key) const;
    // Every stored key, or only those in `keys` when given.
    QCoro::Task<Expected<ValueMap>> getAll(std::optional<QSet<QString>> keys = std::nullopt) const;
    QCoro::Task<Expected<void>> set(QString key, Value value);
    QCoro::Task<Expected<void>> remove(QString key);
    // Removes every stored key, or only those in `keys` when given.
    QCoro::Task<Expected<void>> clear(std::optional<QSet<QString>> keys = std::nullopt);

private:
    std::shared_ptr<PreferenceFile> file_;
};

}  // namespace platform
