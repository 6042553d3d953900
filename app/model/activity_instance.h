#pragma once

#include "app/utils/tuple.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>
#include <vector>

// One checklist item: its text and whether it is checked (none: not yet answered).
using ChecklistItem = Tuple<QString, std::optional<bool>>;

// The content of an activity or template: what is to be done, its checklist, how many
// times the reward counts and its approval flags.
struct ActivityInstance {
    bool autoApproval = false;
    std::vector<ChecklistItem> checklist;
    qint64 multiply = 1;
    QString name;
    QString description;
    std::optional<QString> img;
    qint64 quantity = 0;
    QString localizedName;
    QString localizedDescription;
    bool requireEvidence = false;
    bool noBonus = false;

    struct Changes {
        std::optional<bool> autoApproval;
        std::optional<std::vector<ChecklistItem>> checklist;
        std::optional<qint64> multiply;
        std::optional<QString> name;
        std::optional<QString> description;
        // Given: the copy holds the inner value, so the picture can be cleared.
        std::optional<std::optional<QString>> img;
        std::optional<qint64> quantity;
        std::optional<QString> localizedName;
        std::optional<QString> localizedDescription;
        std::optional<bool> requireEvidence;
        std::optional<bool> noBonus;
    };

    // The empty content: what an activity or template built without one holds.
    static ActivityInstance empty() { return {}; }

    // Strict: a missing required key or a value of another kind throws RecordFormatError,
    // which is the failure of the enclosing record's reader.
    static ActivityInstance fromJson(const platform::ValueMap& map);
    // Moves an older checklist map into "checklistOrdered" and writes "checklist" empty.
    platform::ValueMap forRequest() const;
    // A name left equal to the translation of its built-in key is stored as "", so it
    // keeps following the language; likewise the description.
    ActivityInstance copyWith(const Changes& changes) const;

    QString displayName() const;
    QString displayDescription() const;
    bool isNameOverridden() const { return !name.trimmed().isEmpty(); }
    bool isDescriptionOverridden() const { return !description.trimmed().isEmpty(); }

    QString toString() const;

    friend bool operator==(const ActivityInstance&, const ActivityInstance&) = default;
};
