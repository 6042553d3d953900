#pragma once

#include <QString>

#include <optional>

// Built-in items (modes, categories, activities, goals …) carry their name as a
// translation key ("page::key") and store an own text only when the parent typed one.

// The text to show: the own text trimmed, else the translation of the key, else "".
QString displayTextOf(const QString& own, const QString& localizedKey);

// The stored form of an edited text: the given text trimmed (or the current one when
// none is given), and "" when that equals the translation of the item's key, so an
// item left under its translated name keeps following the language.
QString editedTextOf(const std::optional<QString>& given, const QString& current, const QString& localizedKey);

// The name and description rule of copyWith, for records that have both.
template <typename Record, typename Changes>
void applyEditedNameAndDescription(Record& copy, const Record& current, const Changes& changes) {
    copy.localizedName = changes.localizedName.value_or(current.localizedName);
    copy.name = editedTextOf(changes.name, current.name, copy.localizedName);
    copy.localizedDescription = changes.localizedDescription.value_or(current.localizedDescription);
    copy.description = editedTextOf(changes.description, current.description, copy.localizedDescription);
}
