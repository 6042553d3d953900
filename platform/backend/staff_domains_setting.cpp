/*
 * Reads the list of staff e-mail domains and checks each entry by its form alone, without looking
 * a name up. An absent file or setting gives an empty list, while a single bad entry makes the
 * whole setting an error, so no shortened list is ever returned.
 */
#include "platform/backend/staff_domains_setting.h"

#include "platform/backend/installation_settings.h"

using namespace Qt::StringLiterals;

namespace platform {

bool isPlainDomainName(const QString& domain) {
    if (domain.isEmpty() || domain.size() > 253) return false;
    const QStringList labels = domain.split(u'.');
    // One label alone, such as "localhost", is refused.
    if (labels.size() < 2) return false;
    for (const QString& label : labels) {
        // The empty-label test catches "example..org" and a trailing dot as in "example.org.",
        // since split keeps empty parts.
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-')) return false;
        for (const QChar c : label)
            if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-')) return false;
    }
    return true;
}

Expected<QStringList> staffEmailDomainsSetting(const QStringList& settingsFolders) {
    auto settings = readInstallationSettings(settingsFolders);
    if (!settings) return settings.error();
    if (!*settings) return QStringList();
    const Value* setting = (*settings)->values.find(u"staffEmailDomains"_s);
    if (!setting || setting->isNull()) return QStringList();
    const auto malformed = [&] {
        return Error{u"FormatException"_s,
                     u"The setting \"staffEmailDomains\" in %1 must be a list of domain names such as "
                     u"\"example.org\""_s.arg((*settings)->file)};
    };
    const ValueList* list = setting->asList();
    if (!list) return malformed();
    QStringList domains;
    for (const Value& item : *list) {
        const QString* text = item.asText();
        // Entries are not trimmed: " example.org" fails on its space.
        if (!text || !isPlainDomainName(*text)) return malformed();
        // Compared in lower case, so "Example.org" and "example.org" give one entry, at the place
        // of the first.
        if (!domains.contains(text->toLower())) domains.append(text->toLower());
    }
    return domains;
}

}  // namespace platform
