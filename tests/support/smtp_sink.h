#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <optional>
#include <vector>

namespace testing_support {

// A small SMTP server on loopback that keeps what it is sent: EHLO/HELO, AUTH PLAIN and
// LOGIN (when credentials are asked for), MAIL, RCPT, DATA, RSET, NOOP, QUIT. It offers no
// STARTTLS. Told to, it refuses each mail with a given code (a 4xx or 5xx) at MAIL FROM.
class SmtpSink {
public:
    struct Mail {
        QString from;
        QStringList recipients;
        QByteArray data;  // as received, dot-stuffing undone
        QString user;     // who logged in, if anyone

        // A header's value, unfolded; empty when absent.
        QByteArray header(const QByteArray& name) const;
        // The text, decoded from base64 when the mail says it is.
        QString text() const;
    };

    SmtpSink();
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    bool isListening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }

    // Only this log-in is taken (AUTH is then offered and required).
    void requireLogin(const QString& user, const QString& password);
    // Each mail from now on is refused with this code; none: taken again.
    void refuseWith(std::optional<int> code) { refusal_ = code; }

    const std::vector<Mail>& mails() const { return mails_; }
    int refusedMails() const { return refused_; }

private:
    struct Session;
    void onConnection();

    QTcpServer server_;
    std::optional<std::pair<QString, QString>> login_;
    std::optional<int> refusal_;
    std::vector<Mail> mails_;
    int refused_ = 0;
};

}  // namespace testing_support
