/*
 * Plays the server's half of an SMTP conversation on a loopback port and stores what clients send.
 * Each accepted connection gets its own Session: socket signals bring bytes to onReadable, which
 * cuts them into lines, and onLine either answers a command or carries on the AUTH or DATA
 * exchange that the stage says is under way. Finished mails, the required log-in and the refusal
 * settings live in the sink and are shared by its sessions. Everything is driven by Qt signals, so
 * an event loop must run on the sink's thread before a client gets any answer.
 */
#include "tests/support/smtp_sink.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

using namespace Qt::StringLiterals;

namespace testing_support {

namespace {

// The `index`th word of a command line.
QByteArray smtpSinkWord(const QByteArray& line, int index) {
    // Split keeps empty pieces, so two spaces in a row make an empty word between them.
    const QList<QByteArray> words = line.split(' ');
    return index < words.size() ? words[index] : QByteArray();
}

QString smtpSinkAddressIn(const QByteArray& argument) {
    const qsizetype open = argument.indexOf('<');
    const qsizetype close = argument.indexOf('>', open);
    if (open < 0 || close < 0) return QString::fromUtf8(argument.trimmed());
    return QString::fromUtf8(argument.mid(open + 1, close - open - 1));
}

}  // namespace

// One connection's exchange.
struct SmtpSink::Session {
    // Decides how the next line is read: only in Commands is it searched for a verb, so a mail
    // line saying "QUIT" is plain content during Data.
    enum class Stage { Commands, AuthPlain, AuthLoginUser, AuthLoginPassword, Data };
    SmtpSink& sink;
    QTcpSocket* socket;
    // Bytes received but not yet ended by CRLF, since a read may stop in the middle of a line.
    QByteArray buffer;
    Stage stage = Stage::Commands;
    QString pendingUser;
    QString user;
    bool authenticated = false;
    // Holds a value from an accepted MAIL until the final dot or RSET; RCPT and DATA test it to
    // enforce the command order.
    std::optional<Mail> mail;

    void reply(const QByteArray& line) { socket->write(line + "\r\n"); }

    bool tryLogin(const QString& name, const QString& password) {
        if (sink.login_ && sink.login_->first == name && sink.login_->second == password) {
            authenticated = true;
            user = name;
            reply("235 2.7.0 Authentication successful");
            return true;
        }
        reply("535 5.7.8 Authentication credentials invalid");
        return false;
    }
    void authPlain(const QByteArray& encoded) {
        // The decoded form is three fields parted by NUL bytes: "\0ann\0pw" splits into "", "ann"
        // and "pw". The first, an identity to act as, is ignored.
        const QList<QByteArray> parts = QByteArray::fromBase64(encoded).split('\0');
        if (parts.size() != 3) {
            reply("501 5.5.2 Cannot decode");
            return;
        }
        tryLogin(QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2]));
    }

    void onLine(const QByteArray& line) {
        switch (stage) {
        case Stage::Data:
            if (line == ".") {
                stage = Stage::Commands;
                // Moving out of the optional leaves it engaged, so the reset below is what makes
                // the next RCPT need a new MAIL.
                sink.mails_.push_back(std::move(*mail));
                mail.reset();
                reply("250 2.0.0 Ok: queued");
            } else {
                // A client doubles a leading dot so that content can't look like the end mark:
                // "..x" is stored as ".x". The CRLF that onReadable cut off is put back.
                mail->data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
            }
            return;
        case Stage::AuthPlain:
            stage = Stage::Commands;
            authPlain(line);
            return;
        case Stage::AuthLoginUser:
            pendingUser = QString::fromUtf8(QByteArray::fromBase64(line));
            stage = Stage::AuthLoginPassword;
            reply("334 UGFzc3dvcmQ6");
            return;
        case Stage::AuthLoginPassword:
            stage = Stage::Commands;
            tryLogin(pendingUser, QString::fromUtf8(QByteArray::fromBase64(line)));
            return;
        case Stage::Commands: break;
        }
        const QByteArray verb = smtpSinkWord(line, 0).toUpper();
        // The argument is cut from the original line, not the upper-cased verb's copy, because
        // base64 and addresses depend on case.
        const QByteArray argument = line.mid(verb.size()).trimmed();
        if (verb == "EHLO") {
            // A hyphen after the code announces further reply lines; the last one has a space
            // instead.
            reply("250-sink.test");
            if (sink.login_) reply("250-AUTH PLAIN LOGIN");
            reply("250 8BITMIME");
        } else if (verb == "HELO") {
            reply("250 sink.test");
        } else if (verb == "AUTH") {
            const QByteArray mechanism = smtpSinkWord(argument, 0).toUpper();
            const QByteArray initial = smtpSinkWord(argument, 1);
            if (!sink.login_) {
                reply("503 5.5.1 No authentication here");
            } else if (mechanism == "PLAIN") {
                // The credentials may come with the command or, after an empty challenge, on a
                // line of their own.
                if (initial.isEmpty()) {
                    stage = Stage::AuthPlain;
                    reply("334 ");
                } else {
                    authPlain(initial);
                }
            } else if (mechanism == "LOGIN") {
                if (initial.isEmpty()) {
                    stage = Stage::AuthLoginUser;
                    reply("334 VXNlcm5hbWU6");
                } else {
                    pendingUser = QString::fromUtf8(QByteArray::fromBase64(initial));
                    stage = Stage::AuthLoginPassword;
                    reply("334 UGFzc3dvcmQ6");
                }
            } else {
                reply("504 5.5.4 Unknown mechanism");
            }
        } else if (verb == "MAIL") {
            // Checked before the refusal, so a mail turned away for lack of a log-in doesn't count
            // in refused_.
            if (sink.login_ && !authenticated) {
                reply("530 5.7.0 Authentication required");
            } else if (sink.refusal_) {
                ++sink.refused_;
                reply(QByteArray::number(*sink.refusal_) + " Refused for the test");
            } else {
                // Replaces any unfinished mail. The user is copied now and stays empty without a
                // log-in.
                mail = Mail{smtpSinkAddressIn(argument), {}, {}, user};
                reply("250 2.1.0 Ok");
            }
        } else if (verb == "RCPT") {
            if (!mail) {
                reply("503 5.5.1 Need MAIL first");
            } else {
                mail->recipients << smtpSinkAddressIn(argument);
                reply("250 2.1.5 Ok");
            }
        } else if (verb == "DATA") {
            if (!mail || mail->recipients.isEmpty()) {
                reply("503 5.5.1 Need RCPT first");
            } else {
                stage = Stage::Data;
                reply("354 End data with <CR><LF>.<CR><LF>");
            }
        } else if (verb == "RSET") {
            // Drops the mail in progress but keeps the log-in.
            mail.reset();
            reply("250 2.0.0 Ok");
        } else if (verb == "NOOP") {
            reply("250 2.0.0 Ok");
        } else if (verb == "QUIT") {
            reply("221 2.0.0 Bye");
            // Qt sends what is still waiting to be written before it disconnects, so the 221 gets
            // out.
            socket->disconnectFromHost();
        } else {
            reply("502 5.5.2 Command not recognised");
        }
    }

    void onReadable() {
        buffer += socket->readAll();
        // One read can bring several lines or part of one: "NOOP\r\nQU" handles NOOP and keeps
        // "QU" for the next read.
        for (qsizetype end; (end = buffer.indexOf("\r\n")) >= 0;) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 2);
            onLine(line);
        }
    }
};

SmtpSink::SmtpSink() {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { onConnection(); });
    // Port 0 lets the system pick a free port, which port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
}

SmtpSink::~SmtpSink() { server_.close(); }

// Sessions look at login_ on each command, so this also affects connections already open.
void SmtpSink::requireLogin(const QString& user, const QString& password) { login_ = {user, password}; }

void SmtpSink::onConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The socket is the server's child: both go with the sink.
        auto session = std::make_shared<Session>(Session{*this, socket});
        // The lambda's copy keeps the session alive until the socket is destroyed.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [session] { session->onReadable(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        session->reply("220 sink.test ESMTP ready");
    }
}

// "Subject: a" followed by the line " b" gives "a b". When a header is repeated, the last one
// wins.
QByteArray SmtpSink::Mail::header(const QByteArray& name) const {
    const qsizetype end = data.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = data.left(end < 0 ? data.size() : end).split('\n');
    QByteArray value;
    bool inside = false;
    for (QByteArray line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        if (inside && (line.startsWith(' ') || line.startsWith('\t'))) {
            value += line;
            continue;
        }
        inside = false;
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0) {
            value = line.mid(colon + 1).trimmed();
            inside = true;
        }
    }
    return value;
}

QString SmtpSink::Mail::text() const {
    const qsizetype end = data.indexOf("\r\n\r\n");
    const QByteArray body = end < 0 ? QByteArray() : data.mid(end + 4);
    // Encoded bodies are broken into lines, so the breaks are removed from a copy before decoding.
    // Other encodings are returned undecoded.
    if (header("Content-Transfer-Encoding").trimmed().compare("base64", Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(QByteArray::fromBase64(QByteArray(body).replace("\r\n", "")));
    return QString::fromUtf8(body);
}

}  // namespace testing_support
