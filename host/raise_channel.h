#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// The line between the program that owns a data folder and a second start on the same
// folder: the owner listens on a local socket named after the folder (reachable by the
// same user only) and raises its window when asked; the second start asks, then ends.
class RaiseListener : public QObject {
    Q_OBJECT
public:
    explicit RaiseListener(QObject* parent = nullptr);

    // The socket name for a data folder: the same for every spelling of its path.
    static QString socketName(const QString& dataFolder);

    // Listens on `name`. Only the folder's owner calls this, so a socket left by an
    // owner that crashed is removed first. False (with a warning) when it cannot.
    bool listen(const QString& name);

Q_SIGNALS:
    void raiseRequested();

private:
    QLocalServer* server_ = nullptr;
};

// Asks the owner listening on `name` to raise its window; `done(true)` once it
// answered, `done(false)` when no one answered within `timeoutMs`.
void requestRaise(const QString& name, int timeoutMs, std::function<void(bool)> done, QObject* context);
