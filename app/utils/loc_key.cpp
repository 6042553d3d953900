/*
 * Resolves text addresses against two tables and a selected language held together in the process
 * state. The accessors return references into that state, so writing through them changes what
 * later look-ups show.
 */
#include "app/utils/loc_key.h"

#include "app/utils/process_state.h"

namespace {
struct Texts {
    LocalisationTables::Table english;
    LocalisationTables::Table selected;
    LangEnum language = LangEnum::EN;
};
Texts& texts() { return ProcessState::current().get<Texts>(); }
}  // namespace

LocalisationTables::Table& LocalisationTables::defaultLocalisations() { return texts().english; }

LocalisationTables::Table& LocalisationTables::selectedLocalisations() { return texts().selected; }

LangEnum& LocalisationTables::selectedLanguage() { return texts().language; }

QString LocKey::text() const {
    const QString address = mapKey();
    const auto& selected = LocalisationTables::selectedLocalisations();
    // An empty translation counts as missing and falls through to English.
    if (auto it = selected.constFind(address); it != selected.constEnd() && !it->value.isEmpty()) return it->value;
    const auto& english = LocalisationTables::defaultLocalisations();
    if (auto it = english.constFind(address); it != english.constEnd()) return it->value;
    return address;
}

QStringList LocKey::array() const {
    QStringList pieces;
    // "a, b,,c" gives a, b and c. The split follows the fallback, so an unknown address comes back
    // as a single piece.
    for (const QString& piece : text().split(u','))
        if (const QString t = piece.trimmed(); !t.isEmpty()) pieces.append(t);
    return pieces;
}

LocKey LocKey::fromMapKey(const QString& mapKey) {
    const QStringList parts = mapKey.split(QStringLiteral("::"));
    return LocKey(parts.value(0), parts.value(1));
}
