#pragma once

#include "app/utils/lang_enum.h"
#include "app/utils/localisation_new.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The two text tables of the process state, keyed by the address pageKey::key: the English
// texts and those of the selected language (a copy of English when that is
// selected), and which language is selected. Filled by the localisation service;
// empty tables and English at start.
struct LocalisationTables {
    using Table = QHash<QString, LocalisationNew>;
    static Table& defaultLocalisations();
    static Table& selectedLocalisations();
    static LangEnum& selectedLanguage();
};

// The address of a localised text: the page (or library) that owns it and its
// key there. Looked up at the moment it is shown, so it follows the language.
class LocKey {
public:
    LocKey() = default;
    LocKey(QString pageKey, QString key) : pageKey_(std::move(pageKey)), key_(std::move(key)) {}

    const QString& pageKey() const { return pageKey_; }
    const QString& key() const { return key_; }
    QString mapKey() const { return pageKey_ + u"::" + key_; }

    // The selected language's text when it is not empty, else the English one (even
    // when empty), else the address itself.
    QString text() const;
    // `text` split at ",", pieces trimmed, empty ones dropped.
    QStringList array() const;

    // "a::b" → page a, key b; a missing piece is "", pieces after the second ignored.
    static LocKey fromMapKey(const QString& mapKey);

    QString toString() const { return mapKey(); }
    friend bool operator==(const LocKey&, const LocKey&) = default;

private:
    QString pageKey_;
    QString key_;
};

inline size_t qHash(const LocKey& k, size_t seed = 0) noexcept { return qHashMulti(seed, k.pageKey(), k.key()); }

// The text at page::key. Each source file that shows texts has its own private
// helper `loc(key, pageKey = kLocPage)` over this, with kLocPage its default page;
// written with literal keys (u"key"_s) so the English seed check can find them.
inline QString locText(const QString& pageKey, const QString& key) { return LocKey(pageKey, key).text(); }
