/*
 * Mirrors three account facts and signals their changes. The sources call the setters, which are
 * public and can also be called directly.
 */
#include "app/widget/base/base_store.h"

BaseStore::BaseStore(const AccountFacts& facts, QObject* parent) : QObject(parent) {
    // Each source calls back at once when it holds a value.
    if (facts.isSuperAdmin)
        subscriptions_.add(
            facts.isSuperAdmin([this](const std::optional<bool>& v) { setIsSuperAdmin(v.value_or(false)); }));
    if (facts.isManager)
        subscriptions_.add(facts.isManager([this](const std::optional<bool>& v) { setIsManager(v.value_or(false)); }));
    if (facts.accountId)
        subscriptions_.add(facts.accountId([this](const std::optional<QString>& id) { setAccountId(id); }));
}

BaseStore::~BaseStore() { subscriptions_.clear(); }

void BaseStore::setIsSuperAdmin(bool value) {
    // An equal value is dropped, so listeners hear real changes only. The field is set before the
    // signal, so a slot reading the getter sees the new value.
    if (isSuperAdmin_ == value) return;
    isSuperAdmin_ = value;
    Q_EMIT isSuperAdminChanged(value);
}

void BaseStore::setIsManager(bool value) {
    if (isManager_ == value) return;
    isManager_ = value;
    Q_EMIT isManagerChanged(value);
}

void BaseStore::setAccountId(const std::optional<QString>& id) {
    if (accountId_ == id) return;
    accountId_ = id;
    Q_EMIT accountIdChanged(id);
}

// The facts keep their last values after this.
void BaseStore::dispose() { subscriptions_.clear(); }
