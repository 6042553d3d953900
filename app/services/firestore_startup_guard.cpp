/*
 * Counts starts that were not yet proven healthy and clears the document store's cache when too
 * many follow each other. run() raises the stored count and then begins watching; the count
 * returns to 0 once the timer runs out or the application is hidden. dispose() ends the watch
 * without marking the start healthy.
 */
#include "app/services/firestore_startup_guard.h"

#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/services/start_logged.h"

#include <QGuiApplication>

using namespace Qt::StringLiterals;

FirestoreStartupGuard::FirestoreStartupGuard(AppSharedPreferences& preferences, ClearCache clearCache,
                                             LogService& log, ReportError reportError, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      clearCache_(std::move(clearCache)),
      log_(log),
      reportError_(std::move(reportError)) {
    healthTimer_.setSingleShot(true);
    healthTimer_.setInterval(kHealthyAfterMs);
    connect(&healthTimer_, &QTimer::timeout, this, &FirestoreStartupGuard::markHealthy);
}

FirestoreStartupGuard::~FirestoreStartupGuard() { dispose(); }

QCoro::Task<void> FirestoreStartupGuard::run() {
    const qint64 count = preferences_.getStartupFailedCount();
    // From 0, unhealthy starts store 1, then 2; the next one reads 2, clears the cache and stores
    // 1. A failed clear is reported, but the start goes on.
    if (count > 1) {
        auto clearing = clearCache_();
        auto cleared = co_await std::move(clearing);
        if (!cleared) {
            const QString text = cleared.error().message;
            log_.error(u"Firestore startup guard: clearPersistence failed "_s + text);
            if (reportError_) reportError_(text);
        }
    }
    auto storing = preferences_.setStartupFailedCount(count < 2 ? count + 1 : 1);
    if (auto stored = co_await std::move(storing); !stored)
        log_.error(u"Firestore startup guard: cannot store the start count: "_s + stored.error().message);
    // Watching begins only after the count is written; otherwise an early healthy mark of 0 could
    // be overwritten by it.
    healthTimer_.start();
    if (qGuiApp)
        stateConnection_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                   &FirestoreStartupGuard::onApplicationStateChanged);
}

void FirestoreStartupGuard::dispose() {
    healthTimer_.stop();
    disconnect(stateConnection_);
}

void FirestoreStartupGuard::markHealthy() {
    // Stopping the watch first makes a later hide find the timer inactive, so a start is marked
    // once.
    dispose();
    // Neither caller can await, so the write is started and left to finish, with the log passed
    // along for its failure.
    startLogged(preferences_.setStartupFailedCount(0), log_, u"Firestore startup guard: cannot store the healthy start"_s);
}

void FirestoreStartupGuard::onApplicationStateChanged(Qt::ApplicationState state) {
    // Only a start still being watched is marked; a late hide changes nothing.
    if (state == Qt::ApplicationHidden && healthTimer_.isActive()) markHealthy();
}
