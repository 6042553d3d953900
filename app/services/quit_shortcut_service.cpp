/*
 * Turns the current date and a configured secret into a short numeric code and checks typed text
 * against it. acceptsCode calls getCurrentSecretCode, which runs the secret reader, takes the date
 * from TimeService and hands both to codeFor; an empty secret ends that path without a code.
 */
#include "app/services/quit_shortcut_service.h"

#include "app/services/app_shared_preferences.h"
#include "app/services/time_service.h"

#include <QMessageAuthenticationCode>

using namespace Qt::StringLiterals;

namespace {
QByteArray quitCodeSecretSetting() {
    const platform::Value& setting =
        AppSharedPreferences::env().value(QString::fromUtf16(QuitShortcutService::kSecretSetting));
    const QString* text = setting.asText();
    return text ? text->toUtf8() : QByteArray();
}
}  // namespace

QuitShortcutService::QuitShortcutService(TimeService& time, std::function<QByteArray()> secret)
    : time_(time), secret_(secret ? std::move(secret) : quitCodeSecretSetting) {}

QString QuitShortcutService::codeFor(const QDate& day, const QByteArray& secret) {
    // The year is not part of the message, so one secret gives the same code on the same day of
    // every year.
    const QByteArray message = day.toString(u"MM-dd"_s).toLatin1();
    const QByteArray mac = QMessageAuthenticationCode::hash(message, secret, QCryptographicHash::Sha256);
    quint32 number = 0;
    // The quint8 cast stops a byte above 0x7F from being sign-extended over the bytes already
    // gathered. Bytes 00 0F 42 47 give 1000007, which modulo 1000000 is 7 and is padded to
    // "000007".
    for (int i = 0; i < 4; ++i) number = (number << 8) | quint8(mac.at(i));
    quint32 modulus = 1;
    for (int i = 0; i < kDigits; ++i) modulus *= 10;
    return u"%1"_s.arg(qulonglong(number % modulus), kDigits, 10, QChar(u'0'));
}

std::optional<QString> QuitShortcutService::getCurrentSecretCode() const {
    const QByteArray secret = secret_();
    if (secret.isEmpty()) return std::nullopt;
    return codeFor(time_.dateTimeNow().date(), secret);
}

bool QuitShortcutService::acceptsCode(const QString& entered) const {
    const auto code = getCurrentSecretCode();
    // The loop below indexes `entered` by the code's length, so the sizes must match first.
    if (!code || entered.isEmpty() || entered.size() != code->size()) return false;
    // Compared without an early exit, so the time taken says nothing of the code.
    char16_t difference = 0;
    for (qsizetype i = 0; i < code->size(); ++i)
        difference |= char16_t(code->at(i).unicode() ^ entered.at(i).unicode());
    return difference == 0;
}
