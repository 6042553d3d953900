/*
 * Chooses between an item's own text and its translation, both for display and for storage.
 */
#include "app/model/built_in_text.h"

#include "app/utils/loc_key.h"

QString displayTextOf(const QString& own, const QString& localizedKey) {
    const QString trimmed = own.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
    if (!localizedKey.isEmpty()) return LocKey::fromMapKey(localizedKey).text();
    return {};
}

QString editedTextOf(const std::optional<QString>& given, const QString& current, const QString& localizedKey) {
    // A current text is compared as it stands; only a given one is trimmed.
    const QString text = given ? given->trimmed() : current;
    if (!localizedKey.isEmpty() && text == LocKey::fromMapKey(localizedKey).text()) return {};
    return text;
}
