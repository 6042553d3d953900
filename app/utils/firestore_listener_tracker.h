#pragma once

#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// Watches the application's reads from the document store: every live query and many
// one-shot reads pass through it under a name ("UserService.usersStream"). It counts
// listeners, starts, snapshots, documents, errors and reads in flight, samples the
// resident memory every 30 s, and keeps crash-report keys and breadcrumb lines up to
// date, so a crash report shows what the program was listening to. Crash reporting is
// off on the desktop platforms: there it counts everything and writes nothing.
class FirestoreListenerTracker {
public:
    // A live source: listening with a callback gives the subscription that ends it.
    template <typename Snapshot>
    using Callback = std::function<void(const platform::Expected<Snapshot>&)>;
    template <typename Snapshot>
    using Source = std::function<platform::Subscription(Callback<Snapshot>)>;

    // The crash reporter's custom keys and log lines.
    class CrashReporter {
    public:
        virtual ~CrashReporter() = default;
        virtual void setCustomKey(const QString& key, const platform::Value& value) = 0;
        virtual void log(const QString& line) = 0;
    };

    // A source that instruments the given one (none for none). Listeners share one
    // subscription to the source: the first starts it, the last to leave ends it.
    template <typename Snapshot>
    static Source<Snapshot> track(const QString& name, Source<Snapshot> stream);

    // A read that completes as the given one does, counted while in flight.
    template <typename Snapshot>
    static std::optional<QCoro::Task<platform::Expected<Snapshot>>> trackFuture(
        const QString& name, std::optional<QCoro::Task<platform::Expected<Snapshot>>> read);

    // Publishes the current screen route under "ui_route" ("" for none).
    static void setCurrentRoute(const std::optional<QString>& route);

    static void setCrashReporter(CrashReporter* reporter);
    // The periodic sample (the timer only schedules it).
    static void _sample();

    // What tests look at or replace.
    struct Stats {
        qint64 active = 0;
        qint64 tracked = 0;  // tracked streams whose source or a listener is still held
        qint64 inflightGets = 0;
        qint64 totalErrors = 0;
        qint64 maxSnapshotDocs = 0;
        QString maxSnapshotName;
        std::map<QString, qint64> startsByName;
        std::map<QString, qint64> errorsByName;
        bool samplerArmed = false;
    };
    static Stats stats();
    static QString _activeSummary();
    // (emissions, documents) within the last 5 s.
    static std::pair<qint64, qint64> _emitStats();
    // Forces crash reporting on or off (none: by platform).
    static void setCrashReportingForTesting(std::optional<bool> supported);
    static void setRssProviderForTesting(std::function<qint64()> bytes);
    static void resetForTesting();

    // The parts the wrappers call.
    struct Hooks {
        static qint64 wrap(const QString& name);
        static void start(qint64 id);
        static void snapshot(qint64 id, qint64 docs, bool fromCache);
        static void error(qint64 id, const QString& code);
        static void stop(qint64 id);
        // The stream is gone: forget it.
        static void unwrap(qint64 id);
        static qint64 getStarted();
        static void getSucceeded(const QString& name, qint64 docs, qint64 startedAtMs);
        static void getFailed(const QString& name, const QString& code);
        static void getDone();
    };

private:
    template <typename Snapshot>
    static qint64 docCount(const Snapshot& s) {
        if constexpr (requires { s.size(); })
            return qint64(s.size());
        else if constexpr (requires { s.exists(); })
            return s.exists() ? 1 : 0;
        else
            return 0;
    }
    template <typename Snapshot>
    static bool fromCache(const Snapshot& s) {
        if constexpr (requires { s.metadata().fromCache; })
            return s.metadata().fromCache;
        else
            return false;
    }
};

template <typename Snapshot>
FirestoreListenerTracker::Source<Snapshot> FirestoreListenerTracker::track(const QString& name, Source<Snapshot> stream) {
    if (!stream) return {};
    // Lives while the tracked source or one of its listeners is held; the tracker's
    // entry for the stream goes with it.
    struct State {
        qint64 id = 0;
        Source<Snapshot> source;
        std::map<qint64, Callback<Snapshot>> listeners;
        qint64 nextListener = 0;
        platform::Subscription subscription;
        ~State() { Hooks::unwrap(id); }
    };
    auto state = std::make_shared<State>();
    state->id = Hooks::wrap(name);
    state->source = std::move(stream);
    return [state](Callback<Snapshot> callback) {
        const qint64 key = state->nextListener++;
        state->listeners.emplace(key, std::move(callback));
        if (state->listeners.size() == 1) {
            Hooks::start(state->id);
            std::weak_ptr<State> weak = state;
            state->subscription = state->source([weak](const platform::Expected<Snapshot>& event) {
                auto s = weak.lock();
                if (!s) return;
                if (event)
                    Hooks::snapshot(s->id, docCount(*event), fromCache(*event));
                else
                    Hooks::error(s->id, event.error().code);
                // A listener may leave while being told: tell a copy.
                const auto listeners = s->listeners;
                for (const auto& [k, listener] : listeners) listener(event);
            });
        }
        return platform::Subscription([state, key] {
            if (state->listeners.erase(key) == 0 || !state->listeners.empty()) return;
            Hooks::stop(state->id);
            state->subscription.cancel();
        });
    };
}

template <typename Snapshot>
std::optional<QCoro::Task<platform::Expected<Snapshot>>> FirestoreListenerTracker::trackFuture(
    const QString& name, std::optional<QCoro::Task<platform::Expected<Snapshot>>> read) {
    if (!read) return std::nullopt;
    const qint64 startedAt = Hooks::getStarted();
    return [](QString name, QCoro::Task<platform::Expected<Snapshot>> task, qint64 startedAt)
               -> QCoro::Task<platform::Expected<Snapshot>> {
        platform::Expected<Snapshot> result = co_await std::move(task);
        if (result)
            Hooks::getSucceeded(name, docCount(*result), startedAt);
        else
            Hooks::getFailed(name, result.error().code);
        Hooks::getDone();
        co_return result;
    }(name, std::move(*read), startedAt);
}
