#pragma once

#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace platform::firestore {
class Firestore;
}

namespace server {

// Which families each device ("accountIds") and each avatar belong to, kept up to
// date from the store by the back end, for the rules: they may run on the store's own
// thread and may not read the store themselves. Safe to use from any thread.
class FamilyLinks {
public:
    // As AccessRules::DocumentLookup: "devices/{id}" gives {"accountIds": […]},
    // "accounts/{account}/avatars/{id}" an empty map; absent when unknown.
    std::optional<platform::ValueMap> lookup(const QString& path) const;

    void setDevices(QHash<QString, QStringList> accountsByDevice);
    void setAvatars(QSet<QString> avatarPaths);

    // Listens, with the back end's powers, to every device and avatar; the links follow
    // while the subscriptions live.
    std::vector<platform::Subscription> follow(platform::firestore::Firestore& store);

private:
    mutable QMutex mutex_;
    QHash<QString, QStringList> devices_;
    QSet<QString> avatars_;
};

}  // namespace server
