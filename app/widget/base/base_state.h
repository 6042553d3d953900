#pragma once

#include "app/widget/base/account_facts.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The base of the stateful screens and dialogs. It keeps the three facts about the
// signed-in person current for the screen's whole life, starts the screen's own
// asynchronous start (`postInit`) once the screen is fully built, and turns any number of
// `updState` calls in one event-loop turn into one `refresh()`. Widgets are made once in
// the constructor; `refresh()` sets them from the state. Until `initialized()` a screen
// shows its loading state.
class BaseState : public QWidget {
    Q_OBJECT
public:
    explicit BaseState(const AccountFacts& facts, QWidget* parent = nullptr);
    ~BaseState() override;

    bool initialized() const { return initialized_; }
    bool isSuperAdmin() const { return isSuperAdmin_; }
    bool isManager() const { return isManager_; }
    // A screen may answer from elsewhere (a dialog that follows the holder directly).
    virtual std::optional<QString> accountId() const { return accountId_; }

    // Runs `fn` (a change of the screen's state) and asks for one refresh at the end of
    // this turn. Called while refreshing, `fn` waits for that next refresh too. Nothing
    // runs once the screen is destroyed.
    void updState(std::function<void()> fn = {});

Q_SIGNALS:
    // `postInit` has finished: the screen leaves its loading state.
    void initializedChanged();

protected:
    // The screen's own start: subscribe, load, make controllers. Started by a queued call
    // once construction is over, after the three facts are current. A screen checks
    // `guard()` after every `co_await` before touching itself.
    virtual QCoro::Task<void> postInit();
    // Sets the widgets from the state; called at most once per turn.
    virtual void refresh() {}

    // The screen's subscriptions, ended first when the screen is destroyed.
    SubscriptionBag& subscriptions() { return subscriptions_; }
    // Null once the screen is gone: `if (!alive) co_return;` after each wait.
    QPointer<BaseState> guard() { return QPointer<BaseState>(this); }

private:
    void setIsSuperAdmin(const std::optional<bool>& value);
    void setIsManager(const std::optional<bool>& value);
    void setAccountId(const std::optional<QString>& id);
    QCoro::Task<void> runPostInit();
    void scheduleRefresh();
    void runRefresh();

    SubscriptionBag subscriptions_;
    std::function<void(const QString&)> logError_;
    bool initialized_ = false;
    bool isSuperAdmin_ = false;
    bool isManager_ = false;
    std::optional<QString> accountId_;
    bool refreshPending_ = false;
    bool refreshing_ = false;
    std::vector<std::function<void()>> deferred_;
};
