/*
 * Reads, writes, copies and prints one localised text. Reading stops at the first field of the
 * wrong type and returns an error naming it, so a caller gets either a complete text or none.
 */
#include "app/utils/localisation_new.h"

#include "app/utils/text_form.h"

using namespace Qt::StringLiterals;

namespace {
// " Main Page " becomes "main_page". Trimming comes before the replacement, otherwise outer blanks
// would turn into underscores.
QString idPart(const QString& text) { return text.toLower().trimmed().replace(u' ', u'_'); }
}  // namespace

QString LocalisationNew::id() const { return idPart(pageKey) + u'_' + idPart(textKey); }

platform::Expected<LocalisationNew> LocalisationNew::fromJson(LangEnum language, const platform::ValueMap& map) {
    LocalisationNew text;
    text.locale = language;
    // Each key is paired with the member it fills, so one check serves all three.
    for (auto [key, target] : {std::pair{u"pageKey"_s, &text.pageKey}, std::pair{u"textKey"_s, &text.textKey},
                               std::pair{u"value"_s, &text.value}}) {
        const QString* s = map.value(key).asText();
        if (!s) return platform::Error{u"TypeError"_s, u"\"" + key + u"\" is not a text"};
        *target = *s;
    }
    const platform::Value& comment = map.value(u"comment");
    if (comment.asText())
        text.comment = *comment.asText();
    else if (!comment.isNull())
        return platform::Error{u"TypeError"_s, u"\"comment\" is not a text"_s};
    return text;
}

platform::ValueMap LocalisationNew::toJson() const {
    platform::ValueMap map{{u"pageKey"_s, pageKey}, {u"textKey"_s, textKey}, {u"value"_s, value}};
    // The key is written for English even without a comment, and left out for other languages.
    if (locale == LangEnum::EN) map.insert(u"comment"_s, comment ? platform::Value(*comment) : platform::Value());
    return map;
}

LocalisationNew LocalisationNew::copyWith(Changes c) const {
    LocalisationNew copy = *this;
    if (c.pageKey) copy.pageKey = *c.pageKey;
    if (c.textKey) copy.textKey = *c.textKey;
    if (c.value) copy.value = *c.value;
    if (c.locale) copy.locale = *c.locale;
    // An absent change keeps the old value, so a comment can be replaced or emptied here but not
    // removed.
    if (c.comment) copy.comment = *c.comment;
    return copy;
}

QString LocalisationNew::toString() const {
    // The leading :: is needed because the member toString hides the free function.
    return u"LocalisationNew{pageKey: " + pageKey + u", textKey: " + textKey + u", value: " + value +
           u", locale: " + ::toString(locale) + u", comment: " + textForm(comment) + u'}';
}
