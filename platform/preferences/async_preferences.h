#pragma once

#include "platform/core/expected.h"
#include "platform/preferences/preference_file.h"
#include "platform/value/value.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform {

// The uncached preference store: no allow-list; every key of the file, for keys that
// are large or rarely read (the log, caches). Reads come from the file's copy in
// memory; a change is made there at once and the task completes once it is stored.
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
    // Sets and removes several keys in one write, all or none: a change with a value
    // sets its key, one without removes it. Refused whole when a value cannot be held.
    QCoro::Task<Expected<void>> change(std::vector<PreferenceFile::Change> changes);

private:
    std::shared_ptr<PreferenceFile> file_;
};

}  // namespace platform
