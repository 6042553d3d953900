/*
 * Gathers custom keys and log lines in memory and writes them with each recorded error as one
 * record. Masking happens at two moments: log lines as they arrive, and the error, reason, stack
 * and text keys when the report is built. Both use one function, which first blanks the values of
 * personal fields and then searches the result for e-mail addresses and tokens.
 */
#include "platform/sinks/crash_reporter.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
constexpr qsizetype kKeptLogLines = 64;

const QString kCrashMask = u"[redacted]"_s;

// Field names (compared without case, "_" and "-") whose values name or unlock a person.
const QSet<QString>& crashPersonalFields() {
    static const QSet<QString> fields{
        u"name"_s,          u"firstname"_s,  u"lastname"_s,  u"fullname"_s,     u"displayname"_s,  u"username"_s,
        u"nickname"_s,      u"avatarname"_s, u"email"_s,     u"emailaddress"_s, u"phone"_s,        u"phonenumber"_s,
        u"pin"_s,           u"pincode"_s,    u"unlockpin"_s, u"quitcode"_s,     u"password"_s,     u"passcode"_s,
        u"secret"_s,        u"token"_s,      u"idtoken"_s,   u"accesstoken"_s,  u"refreshtoken"_s, u"customtoken"_s,
        u"authorization"_s, u"apikey"_s};
    return fields;
}

// Reduces a name to the form the set above uses, so "First_Name", "first-name" and "firstName" all
// become "firstname". New entries in the set must be written in that form or they never match.
QString crashFieldKey(QString name) {
    name.remove(u'_');
    name.remove(u'-');
    return name.toLower();
}
}  // namespace

bool CrashReporter::isPersonalField(const QString& name) { return crashPersonalFields().contains(crashFieldKey(name)); }

QString CrashReporter::redacted(const QString& text) {
    static const QRegularExpression email(u"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"_s);
    // Signed tokens (three base64url parts, the first a JSON header) and bearer credentials.
    static const QRegularExpression jwt(u"eyJ[A-Za-z0-9_-]*\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*"_s);
    static const QRegularExpression bearer(u"Bearer\\s+[A-Za-z0-9._~+/=-]+"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    // name: value, "name": "value", name=value; the value quoted or up to the next
    // separator (a name may hold blanks, so a blank does not end it).
    static const QRegularExpression field(
        u"(\"?)([A-Za-z_][A-Za-z0-9_-]*)\\1(\\s*[:=]\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|'[^']*'|[^,;&}\\])\\n]+)"_s);
    const QString& out = text;
    QString result;
    result.reserve(out.size());
    qsizetype last = 0;
    // Copies the text in pieces: what lies before a personal value, then the mask. In "pin=1234,
    // ok" the value is 1234, so the result is "pin=[redacted], ok". A skipped field leaves `last`
    // alone, and its text is copied with the next piece.
    for (auto it = field.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!isPersonalField(match.captured(2))) continue;
        result += QStringView(out).mid(last, match.capturedStart(4) - last);
        const QString value = match.captured(4);
        // The quotes are kept so that JSON-like text keeps its shape.
        result += value.startsWith(u'"') ? u'"' + kCrashMask + u'"' : kCrashMask;
        last = match.capturedEnd(4);
    }
    result += QStringView(out).mid(last);
    result.replace(email, kCrashMask);
    result.replace(jwt, kCrashMask);
    result.replace(bearer, kCrashMask);
    return result;
}

CrashReporter::CrashReporter(QString path, const Clock& clock) : sink_(std::move(path), clock) {}

void CrashReporter::setCustomKey(const QString& key, Value value) { keys_.insert(key, std::move(value)); }

void CrashReporter::log(const QString& message) {
    logs_.append(redacted(message));
    // With 65 lines, 65 - 64 = 1 is dropped from the front, the oldest.
    if (logs_.size() > kKeptLogLines) logs_.remove(0, logs_.size() - kKeptLogLines);
}

Expected<void> CrashReporter::recordError(const QString& error, const QString& stack, const QString& reason,
                                          bool fatal) {
    // Returns success, so disabled collection is no failure to the caller; keys and lines are
    // still gathered meanwhile.
    if (!enabled_) return {};
    ValueList logs;
    for (const auto& line : logs_) logs.emplace_back(line);
    ValueMap keys;
    for (const auto& [key, value] : keys_) {
        // Keys are stored as given and filtered only here, into a copy, so `keys_` still holds the
        // raw values.
        if (isPersonalField(key)) continue;
        keys.insert(key, value.isText() ? Value(redacted(*value.asText())) : value);
    }
    return sink_.append(ValueMap{{u"fatal"_s, fatal},
                                 {u"error"_s, redacted(error)},
                                 {u"reason"_s, redacted(reason)},
                                 {u"stack"_s, redacted(stack)},
                                 {u"userId"_s, userIdentifier_},
                                 {u"keys"_s, Value(std::move(keys))},
                                 {u"logs"_s, Value(std::move(logs))}});
}

}  // namespace platform
