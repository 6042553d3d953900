/*
 * Builds the JavaScript text that the chat page is to run; nothing is executed here. Values pass
 * through literal() before build() joins them into push commands, while the probes and the reset
 * are fixed expressions.
 */
#include "app/utils/crisp_commands.h"

#include "platform/value/value.h"
#include "platform/value/value_json.h"

using namespace Qt::StringLiterals;

QString CrispCommands::literal(const QString& text) {
    QString json = platform::toJsonText(platform::Value(text));
    // Valid JSON, but a line end to older script engines, and a way out of a script
    // element: escape them too.
    json.replace(QChar(0x2028), u"\\u2028"_s);
    json.replace(QChar(0x2029), u"\\u2029"_s);
    // JavaScript reads "<\/" back as "</", so the value stays the same while "</script>" no longer
    // appears in the text.
    json.replace(u"</"_s, u"<\\/"_s);
    return json;
}

QString CrispCommands::build(const std::optional<QString>& nickname, const std::optional<QString>& email,
                             const std::vector<std::pair<QString, QString>>& sessionStrings) {
    QStringList lines;
    if (nickname && !nickname->trimmed().isEmpty())
        lines << u"window.$crisp.push(['set','user:nickname',["_s + literal(*nickname) + u"]]);"_s;
    if (email && !email->trimmed().isEmpty())
        lines << u"window.$crisp.push(['set','user:email',["_s + literal(*email) + u"]]);"_s;
    // A pair with an empty key or value gives no line; with nothing to set, the result is empty.
    for (const auto& [key, value] : sessionStrings)
        if (!key.isEmpty() && !value.isEmpty())
            lines << u"window.$crisp.push(['set','session:data',[["_s + literal(key) + u","_s + literal(value) +
                         u"]]]);"_s;
    return lines.join(u'\n');
}

QString CrispCommands::readinessProbe() {
    // An array or null also has typeof 'object', so the null check and the is function decide.
    return u"(typeof window.$crisp === 'object' && window.$crisp !== null && typeof window.$crisp.is === 'function')"_s;
}

QString CrispCommands::sessionReset() { return u"window.$crisp.push(['do','session:reset']);"_s; }

QString CrispCommands::sessionIdProbe() {
    return u"(window.$crisp && window.$crisp.get && window.$crisp.get('session:identifier')) || ''"_s;
}
