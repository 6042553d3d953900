/*
 * Keeps an in-memory copy of which accounts list each device and which avatar paths exist, so that
 * lookups need not touch the store. The two listeners started by follow turn each snapshot into a
 * fresh collection and hand it to a setter, which replaces the old one whole, so removed documents
 * drop out. One mutex guards both collections, as snapshots and lookups may come on different
 * threads.
 */
#include "server/rules/family_links.h"

#include "platform/firestore/firestore.h"
#include "server/rules/server_powers.h"

#include <QDebug>


using namespace Qt::StringLiterals;

namespace server {

std::optional<platform::ValueMap> FamilyLinks::lookup(const QString& path) const {
    const QStringList parts = path.split(u'/');
    const QMutexLocker lock(&mutex_);
    if (parts.size() == 2 && parts[0] == u"devices") {
        const auto it = devices_.constFind(parts[1]);
        if (it == devices_.constEnd()) return std::nullopt;
        platform::ValueList accounts;
        for (const QString& account : it.value()) accounts.push_back(account);
        return platform::ValueMap{{u"accountIds"_s, std::move(accounts)}};
    }
    if (parts.size() == 4 && parts[0] == u"accounts" && parts[2] == u"avatars" && avatars_.contains(path))
        return platform::ValueMap{};
    return std::nullopt;
}

void FamilyLinks::setDevices(QHash<QString, QStringList> accountsByDevice) {
    const QMutexLocker lock(&mutex_);
    devices_ = std::move(accountsByDevice);
}

void FamilyLinks::setAvatars(QSet<QString> avatarPaths) {
    const QMutexLocker lock(&mutex_);
    avatars_ = std::move(avatarPaths);
}

// The snapshot callbacks keep `this`, so these links must outlive the returned subscriptions.
std::vector<platform::Subscription> FamilyLinks::follow(platform::firestore::Firestore& store) {
    using platform::Expected;
    using platform::firestore::QuerySnapshot;
    std::vector<platform::Subscription> subscriptions;
    // The powers are needed only while the listener is issued. The outer lambda runs before
    // startWithServerPowers returns, so it may capture by reference.
    subscriptions.push_back(startWithServerPowers(store, [&] {
        return store.collection(u"devices"_s).snapshots([this](const Expected<QuerySnapshot>& snapshot) {
            if (!snapshot) {
                qWarning().noquote() << u"Following the devices for the rules failed: "_s + snapshot.error().message;
                // After an error the links last received stay in use.
                return;
            }
            QHash<QString, QStringList> devices;
            for (const auto& device : snapshot->docs()) {
                QStringList accounts;
                if (const auto* listed = device.data().value(u"accountIds").asList())
                    for (const platform::Value& account : *listed)
                        if (account.isText()) accounts.append(*account.asText());
                // A device without a list is entered too, with no accounts, so lookup gives an
                // empty list for it rather than nothing.
                devices.insert(device.id(), accounts);
            }
            setDevices(std::move(devices));
        });
    }));
    subscriptions.push_back(startWithServerPowers(store, [&] {
        return store.collectionGroup(u"avatars"_s).snapshots([this](const Expected<QuerySnapshot>& snapshot) {
            if (!snapshot) {
                qWarning().noquote() << u"Following the avatars for the rules failed: "_s + snapshot.error().message;
                return;
            }
            QSet<QString> avatars;
            // The full path is the key, because lookup is asked about an avatar under one
            // particular account.
            for (const auto& avatar : snapshot->docs()) avatars.insert(avatar.path());
            setAvatars(std::move(avatars));
        });
    }));
    return subscriptions;
}

}  // namespace server
