#pragma once

#include "platform/firestore/index_definition.h"
#include "platform/value/value.h"

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace bench {

// The program's one Qt application, made on first use (the stores need one).
QCoreApplication& application();

namespace detail {

// The task's result; with `runEventLoop` the event loop runs (sleeping while nothing
// is to do) until the task has finished, without it a task that has not finished at
// once is a fault of the benchmark and ends the program.
template <typename T>
T resultOf(QCoro::Task<T> task, bool runEventLoop) {
    std::optional<T> result;
    auto capture = [](QCoro::Task<T> inner, std::optional<T>& out) -> QCoro::Task<> {
        out.emplace(co_await std::move(inner));
    };
    auto running = capture(std::move(task), result);
    while (!result && runEventLoop)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!result) std::abort();
    return std::move(*result);
}

}  // namespace detail

// The result of a task that completes without suspending.
template <typename T>
T completed(QCoro::Task<T> task) {
    return detail::resultOf(std::move(task), false);
}

// The result of a task that finishes on the event loop, e.g. once its change is on
// disk. CPU time is this (the UI) thread's own: it sleeps while the disk works.
template <typename T>
T settled(QCoro::Task<T> task) {
    return detail::resultOf(std::move(task), true);
}

// A fresh folder for one benchmark's files, removed with it; the program ends when
// none can be made rather than measure files in a place it did not choose.
class TemporaryFolder {
public:
    TemporaryFolder();

    QString path() const { return directory_.path(); }
    QString filePath(const QString& name) const { return directory_.filePath(name); }

private:
    QTemporaryDir directory_;
};

// One document to seed: its path and fields.
struct SeedDocument {
    QString path;
    platform::ValueMap fields;
};

// Writes `count` documents, the i-th made by `make(i)`, straight into the document file
// at `filePath` (made when missing; no program may have it open) with `indexes` kept in
// step, a few thousand to a commit: a million take a minute or two, where the store's
// client would take an hour. The program ends when a commit fails.
void seedDocuments(const QString& filePath, std::vector<platform::firestore::IndexDefinition> indexes, qint64 count,
                   const std::function<SeedDocument(qint64)>& make);

}  // namespace bench
