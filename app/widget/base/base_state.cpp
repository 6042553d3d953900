#include "app/widget/base/base_state.h"

#include <QMetaObject>
#include <QtGlobal>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

BaseState::BaseState(const AccountFacts& facts, QWidget* parent) : QWidget(parent), logError_(facts.logError) {
    // Each source calls back at once when it holds a value, so the facts are current
    // before the screen's own start runs.
    if (facts.isSuperAdmin)
        subscriptions_.add(facts.isSuperAdmin([this](const std::optional<bool>& v) { setIsSuperAdmin(v); }));
    if (facts.isManager) subscriptions_.add(facts.isManager([this](const std::optional<bool>& v) { setIsManager(v); }));
    if (facts.accountId)
        subscriptions_.add(facts.accountId([this](const std::optional<QString>& id) { setAccountId(id); }));
    // Queued: the derived screen's constructor has finished before its start runs, and
    // a screen destroyed first never starts.
    QMetaObject::invokeMethod(
        this,
        [this] {
            auto running = runPostInit();
            (void)running;  // runs on by itself and frees itself when done
        },
        Qt::QueuedConnection);
}

BaseState::~BaseState() { subscriptions_.clear(); }

QCoro::Task<void> BaseState::postInit() { co_return; }

QCoro::Task<void> BaseState::runPostInit() {
    const QPointer<BaseState> alive(this);
    const auto report = logError_;
    try {
        auto task = postInit();
        co_await std::move(task);
    } catch (const std::exception& error) {
        // A failed start must not end the program: the screen stays in its loading state.
        const QString message = u"Screen start failed: "_s + QString::fromUtf8(error.what());
        if (report)
            report(message);
        else
            qWarning("%s", qUtf8Printable(message));
        co_return;
    } catch (...) {
        const QString message = u"Screen start failed"_s;
        if (report)
            report(message);
        else
            qWarning("%s", qUtf8Printable(message));
        co_return;
    }
    if (!alive) co_return;
    initialized_ = true;
    Q_EMIT initializedChanged();
    updState();
}

void BaseState::setIsSuperAdmin(const std::optional<bool>& value) {
    const bool flag = value.value_or(false);
    if (flag == isSuperAdmin_) return;
    updState([this, flag] { isSuperAdmin_ = flag; });
}

void BaseState::setIsManager(const std::optional<bool>& value) {
    const bool flag = value.value_or(false);
    if (flag == isManager_) return;
    updState([this, flag] { isManager_ = flag; });
}

void BaseState::setAccountId(const std::optional<QString>& id) {
    if (accountId() == id) return;
    updState([this, id] { accountId_ = id; });
}

void BaseState::updState(std::function<void()> fn) {
    if (fn) {
        if (refreshing_)
            deferred_.push_back(std::move(fn));
        else
            fn();
    }
    scheduleRefresh();
}

void BaseState::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    // The context object drops the call when the screen is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { runRefresh(); }, Qt::QueuedConnection);
}

void BaseState::runRefresh() {
    refreshPending_ = false;
    auto deferred = std::exchange(deferred_, {});
    for (auto& fn : deferred) fn();
    refreshing_ = true;
    refresh();
    refreshing_ = false;
}
