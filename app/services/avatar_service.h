#pragma once

#include "app/model/avatar.h"
#include "app/model/user.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>
#include <functional>
#include <optional>
#include <vector>

namespace platform::firestore {
class CollectionReference;
class QuerySnapshot;
}

class FirestoreProvider;
class GlobalDataHolder;
class LogService;

// The selected account's avatars, the family members whose screen time is managed
// ("accounts/{account id}/avatars"). Without a selected account nothing is read or
// written (the attempt is logged).
class AvatarService {
public:
    using AvatarsCallback = std::function<void(const std::vector<Avatar>&)>;

    AvatarService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log);

    // An empty handle without a selected account.
    [[nodiscard]] platform::Subscription avatarsStream(AvatarsCallback onAvatars);

    // Fails (logged) when the document does not exist.
    void update(const QString& avatarId, const platform::ValueMap& fields);
    // The same write, awaited: true once stored; false (logged) when refused or failed.
    QCoro::Task<bool> updateAndWait(QString avatarId, platform::ValueMap fields);

    // One weekday's new free time (`limitSeconds`) and maximum, `day` "mon" … "sun".
    struct AllowanceDay {
        QString day;
        qint64 limitSeconds = 0;
        qint64 maxSeconds = 0;
    };
    // Sets those days' two fields, each by its own path, so another day or a day's
    // warning changed meanwhile is kept. A member whose stored allowance is missing or
    // incomplete gets it whole (as the record reads it, with these days set), since a
    // part of one could not be read back. Awaited: true once stored; false (logged) when
    // refused, failed or without a selected account.
    QCoro::Task<bool> updateAllowanceDays(QString avatarId, std::vector<AllowanceDay> days);
    // Sets the time warning of all seven days, each by its own path (whole, as above, when
    // the stored allowance is missing or incomplete). Awaited as above.
    QCoro::Task<bool> updateAllowanceWarning(QString avatarId, qint64 warningSeconds);
    // Refused (logged) for a placeholder, which would overwrite the avatar's balance.
    void set(const QString& avatarId, const Avatar& avatar);
    void remove(const QString& avatarId);
    // The same deletion, awaited: true once stored; false (logged) otherwise.
    QCoro::Task<bool> removeAndWait(QString avatarId);

    std::vector<Avatar> avatarListFromSnapshot(const platform::firestore::QuerySnapshot& snapshot) const;

    // A new member of the selected family in one write: its user document, its avatar and
    // the avatar's link in each mode of `modeIds` (added to the mode's list, so links
    // written meanwhile stay). All are stored or none is; writing the same ids again
    // stores the same member. Refused without a selected account, for a placeholder, or
    // when a mode is gone; a failure is logged and passed on.
    QCoro::Task<platform::Expected<void>> addMember(User user, Avatar avatar, QStringList modeIds);

private:
    std::optional<platform::firestore::CollectionReference> avatars(const QString& methodName) const;

    FirestoreProvider& firestore_;
    GlobalDataHolder& globalDataHolder_;
    LogService& log_;
};
