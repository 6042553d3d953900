#pragma once

#include "platform/core/background_work.h"
#include "platform/core/callback_awaiter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// Runs `work` on Qt's thread pool and answers on the UI thread: for self-contained work
// (unpacking, parsing) long enough to stall the screens. `work` must not touch objects
// of the UI thread. Awaited from the UI thread only.
template <typename Work, typename T = std::invoke_result_t<Work&>>
QCoro::Task<T> inBackground(Work work) {
    using Answer = std::shared_ptr<T>;
    auto answering = awaitCallback<Answer>([&work](std::function<void(Answer)> done) {
        BackgroundWork::started();
        QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
            auto answer = std::make_shared<T>(work());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done, answer] { done(answer); }, Qt::QueuedConnection);
            BackgroundWork::answered();
        });
    });
    Answer answer = co_await answering;
    co_return std::move(*answer);
}

}  // namespace platform
