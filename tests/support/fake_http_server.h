#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// A loopback HTTP/1.0 server for tests: answers each path from a table, counts the
// requests and records the last body posted. A target (path and query) is looked up
// as it is, then by its path alone; a queue of answers is used up in order, its
// last answer standing for the later requests.
class FakeHttpServer : public QTcpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    FakeHttpServer() {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    void answer(const QString& pathAndQuery, Answer a) { answers_[pathAndQuery] = {std::move(a)}; }
    void answerInTurn(const QString& pathAndQuery, QList<Answer> answers) {
        answers_[pathAndQuery] = std::move(answers);
    }
    int hits(const QString& pathAndQuery) const { return hits_.value(pathAndQuery); }
    // Requests of a path, whatever their query.
    int pathHits(const QString& path) const { return pathHits_.value(path); }
    QByteArray lastBody;
    QByteArray lastHeaders;
    QString lastTarget;

private:
    void onData(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer.left(end);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length) return;
        lastHeaders = head;
        lastBody = buffer.mid(end + 4, length);
        const QByteArray target = head.split(' ').value(1);
        const QString key = QString::fromUtf8(target);
        const QString path = key.section(u'?', 0, 0);
        lastTarget = key;
        hits_[key] += 1;
        pathHits_[path] += 1;
        Answer a{404, "missing"};
        for (const QString& k : {key, path}) {
            auto found = answers_.find(k);
            if (found == answers_.end() || found->isEmpty()) continue;
            a = found->size() > 1 ? found->takeFirst() : found->first();
            break;
        }
        socket->write("HTTP/1.0 " + QByteArray::number(a.status) + " X\r\nContent-Length: " +
                      QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body);
        socket->disconnectFromHost();
        buffers_.remove(socket);
    }

    QHash<QString, QList<Answer>> answers_;
    QHash<QString, int> hits_;
    QHash<QString, int> pathHits_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};
