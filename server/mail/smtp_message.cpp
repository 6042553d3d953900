/*
 * Turns one outbox mail into the full text uploaded to the relay. Both addresses are checked
 * before anything is built, because they go into the headers unencoded. The subject loses its line
 * breaks and is encoded where needed, and the body becomes base64. No state is kept between calls.
 */
#include "server/mail/smtp_message.h"

#include "platform/backend/mail_relay_setting.h"
#include "server/outbox.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace server {

namespace {

// The subject as a header value: plain when it is short printable ASCII, else encoded
// words of whole characters, each within the 75 characters a word may have.
QByteArray smtpSubjectHeader(QString subject) {
    // A line break left in would end the header, and the rest of the subject would be read as
    // further headers.
    subject.replace(u'\r', u' ').replace(u'\n', u' ');
    bool plain = subject.size() <= 900;
    for (const QChar c : subject) plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (plain) return subject.toLatin1();
    QByteArray header;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        // This folds the header; readers drop the white space between encoded words, so the pieces
        // join without a gap.
        if (!header.isEmpty()) header += "\r\n ";
        header += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < subject.size(); ++i) {
        // A surrogate pair stays together.
        const qsizetype length = subject.at(i).isHighSurrogate() && i + 1 < subject.size() ? 2 : 1;
        const QByteArray bytes = subject.mid(i, length).toUtf8();
        // With the 12 characters around it, a full chunk makes a word of 72.
        if (chunk.size() + bytes.size() > 45) flush();  // 45 bytes are 60 in base64
        chunk += bytes;
        i += length - 1;
    }
    flush();
    return header;
}

QByteArray smtpBodyBase64(const QString& body) {
    QString text = body;
    // Line ends are first reduced to LF; expanding LF directly would turn an existing CRLF into CR
    // CR LF.
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u'\n', u"\r\n"_s);
    const QByteArray encoded = text.toUtf8().toBase64();
    QByteArray lines;
    // 100 encoded characters give lines of 76 and 24; an empty body gives none.
    for (qsizetype at = 0; at < encoded.size(); at += 76) lines += encoded.mid(at, 76) + "\r\n";
    return lines;
}

}  // namespace

platform::Expected<QByteArray> composeSmtpMessage(const OutboxMail& mail, const QString& from) {
    if (!platform::isPlainMailAddress(mail.to))
        return platform::Error{u"invalid-argument"_s, u"The mail's address is not one a relay can take"_s};
    if (!platform::isPlainMailAddress(from))
        return platform::Error{u"invalid-argument"_s, u"The sender's address is not one a relay can take"_s};
    const QDateTime date = (mail.time.isValid() ? mail.time : QDateTime::currentDateTimeUtc()).toUTC();
    // The 16 random bytes become 32 hex digits before the sender's domain.
    const quint64 id[2] = {QRandomGenerator::system()->generate64(), QRandomGenerator::system()->generate64()};
    const QByteArray messageId =
        QByteArray(reinterpret_cast<const char*>(id), sizeof id).toHex() + '@' + from.section(u'@', 1).toUtf8();
    QByteArray message;
    message += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    message += "From: Kestrova <" + from.toUtf8() + ">\r\n";
    message += "To: <" + mail.to.toUtf8() + ">\r\n";
    message += "Subject: " + smtpSubjectHeader(mail.subject) + "\r\n";
    message += "Message-ID: <" + messageId + ">\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";
    message += "Content-Transfer-Encoding: base64\r\n";
    message += "\r\n";
    message += smtpBodyBase64(mail.body);
    return message;
}

}  // namespace server
