#pragma once

#include "platform/core/expected.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

#include <qcoro/qcorotask.h>

class AppSharedPreferences;
class LogService;

// Protects the start against a damaged local document cache: when two starts in a
// row did not survive their first 30 seconds, the next one clears the cache before
// anything reads from it. A start survives when 30 s pass or the application is
// hidden, whichever comes first.
class FirestoreStartupGuard : public QObject {
public:
    using ClearCache = std::function<QCoro::Task<platform::Expected<void>>()>;
    using ReportError = std::function<void(const QString& text)>;

    FirestoreStartupGuard(AppSharedPreferences& preferences, ClearCache clearCache, LogService& log,
                          ReportError reportError, QObject* parent = nullptr);
    ~FirestoreStartupGuard() override;

    // Awaited by the start before the first document read.
    QCoro::Task<void> run();
    // Stops watching the start.
    void dispose();

    // What the timer and the application's state changes call.
    void markHealthy();
    void onApplicationStateChanged(Qt::ApplicationState state);

    bool isWatching() const { return healthTimer_.isActive(); }
    static constexpr int kHealthyAfterMs = 30'000;

private:
    AppSharedPreferences& preferences_;
    ClearCache clearCache_;
    LogService& log_;
    ReportError reportError_;
    QTimer healthTimer_;
    QMetaObject::Connection stateConnection_;
};
