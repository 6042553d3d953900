#pragma once

#include "app/widget/base/account_facts.h"
#include "app/widget/subscription_bag.h"

#include <QObject>
#include <QString>

#include <optional>

// The three facts about the signed-in person as a store with change signals, for a root
// or store that is not a screen. It follows the selection holder from construction until
// `dispose` (or its destruction).
class BaseStore : public QObject {
    Q_OBJECT
public:
    explicit BaseStore(const AccountFacts& facts, QObject* parent = nullptr);
    ~BaseStore() override;

    bool isSuperAdmin() const { return isSuperAdmin_; }
    bool isManager() const { return isManager_; }
    std::optional<QString> accountId() const { return accountId_; }

    void setIsSuperAdmin(bool value);
    void setIsManager(bool value);
    void setAccountId(const std::optional<QString>& id);

    // Stops following the holder. A store that follows more ends that too, so a caller
    // holding any store may end it through this.
    virtual void dispose();

Q_SIGNALS:
    void isSuperAdminChanged(bool value);
    void isManagerChanged(bool value);
    void accountIdChanged(const std::optional<QString>& id);

private:
    SubscriptionBag subscriptions_;
    bool isSuperAdmin_ = false;
    bool isManager_ = false;
    std::optional<QString> accountId_;
};
