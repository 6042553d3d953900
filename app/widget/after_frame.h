#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <utility>

// Runs `then` on a later turn of the event loop, only while `owner` still exists: a
// page's first step after it is up. The call is posted to the application rather than
// to the page, as placing a widget delivers the events posted to it at once.
template <typename Then>
void afterFrame(QObject* owner, Then then) {
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [guard = QPointer<QObject>(owner), then = std::move(then)]() mutable {
                           if (guard) then();
                       });
}
