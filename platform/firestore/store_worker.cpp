#include "platform/firestore/store_worker.h"

#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace platform::firestore {

StoreWorker::StoreWorker() : context_(std::make_unique<QObject>()) {
    thread_.setObjectName(u"document-store"_s);
    context_->moveToThread(&thread_);
    thread_.start();
}

StoreWorker::~StoreWorker() { stop(); }

void StoreWorker::post(std::function<void()> job) {
    if (stopped_) return;
    QMetaObject::invokeMethod(context_.get(), std::move(job), Qt::QueuedConnection);
}

void StoreWorker::stop() {
    if (stopped_) return;
    stopped_ = true;
    // Queued after every job handed over, so the thread ends once they have run.
    QMetaObject::invokeMethod(context_.get(), [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    thread_.wait();
    // The thread is gone: its object may go from here.
    context_.reset();
}

}  // namespace platform::firestore
