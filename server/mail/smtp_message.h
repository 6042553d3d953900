#pragma once

#include "platform/core/expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace server {

struct OutboxMail;

// One outbox mail as the message a relay takes: the headers (Date, From, To, Subject
// encoded for any language, Message-ID, MIME-Version) and the text as UTF-8 in base64,
// with CRLF line ends. An address that is not a bare address is refused, so nothing in
// a mail can add a header or an SMTP command.
platform::Expected<QByteArray> composeSmtpMessage(const OutboxMail& mail, const QString& from);

}  // namespace server
