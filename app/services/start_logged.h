#pragma once

#include "app/model/record_log.h"
#include "platform/core/expected.h"

#include <QString>

#include <exception>

#include <qcoro/qcorotask.h>

namespace start_logged_detail {

template <typename T>
QCoro::Task<void> awaitAndLog(QCoro::Task<platform::Expected<T>> task, RecordLog& log, QString what) {
    try {
        auto result = co_await std::move(task);
        if (!result) log.error(what + u": " + result.error().message);
    } catch (const std::exception& error) {
        log.error(what + u": " + QString::fromUtf8(error.what()));
    }
}

}  // namespace start_logged_detail

// Starts a write that nobody waits for. Its failure is logged under `what` and never
// thrown, so a write "not awaited" cannot vanish without a trace.
template <typename T>
void startLogged(QCoro::Task<platform::Expected<T>> task, RecordLog& log, QString what) {
    // The coroutine runs on after its task handle is dropped and frees itself when done.
    auto running = start_logged_detail::awaitAndLog(std::move(task), log, std::move(what));
    (void)running;
}
