#pragma once

#include "app/model/action.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class Activity;
class Avatar;
class CustomDateRange;
class Device;
class FirestoreProvider;
class GlobalDataHolder;
class LogService;
class Profile;
class CorrectedClock;
class TimeService;

// The account's action log ("accounts/{id}/actions"): audit entries of what a parent,
// a child or the system did, written already handled, and device commands that one
// device addresses to another, written open until the target marks them done or
// failed. Reasons are stored in English: other clients read them as they are.
class ActionService {
public:
    using Actions = std::vector<Action>;
    using OnActions = std::function<void(const Actions&)>;

    // The user id written where the system acts or is the target.
    static inline const QString kSystemUser = QStringLiteral("SYSTEM_USER");
    // Open commands older than this are no longer delivered.
    static constexpr qint64 kOpenCommandWindowSeconds = 86'400;
    static constexpr qint64 kOpenCommandLimit = 1000;

    ActionService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log, TimeService& time);
    ActionService(const ActionService&) = delete;
    ActionService& operator=(const ActionService&) = delete;

    void dispose();

    // Stores the action whole under its id (a fresh id when it has none), replacing
    // what was there. The write goes on in the background; its failure is logged.
    // Nothing is written while no account is selected.
    void set(const Action& action);
    // The same, completing when the write has completed (true) or failed (false, logged).
    QCoro::Task<bool> setAndWait(Action action);
    // Marks an open command failed now with `reason`, writing only its two failure
    // fields: the target device may have carried it out meanwhile, and its doneAt stays.
    void cancel(const QString& actionId, const QString& reason);

    // Writes the audit entry that the activity's new status calls for, when its status
    // changed from the previous one.
    void setActivity(const Activity& activity, const std::optional<Avatar>& actingAvatar,
                     const std::vector<Avatar>& avatars, const Activity& previous);

    void approveActivity(const Activity& activity, const std::optional<Avatar>& actingAvatar,
                         const std::optional<Avatar>& targetAvatar);
    void approvalRequiredActivity(const Activity& activity, const std::optional<Avatar>& actingAvatar,
                                  const std::optional<Avatar>& targetAvatar);
    void rejectActivity(const Activity& activity, const std::optional<Avatar>& actingAvatar,
                        const std::optional<Avatar>& targetAvatar);
    void undoActivity(const Activity& activity, const std::optional<Avatar>& actingAvatar);
    void deleteActivity(const Activity& activity, const std::optional<Avatar>& actingAvatar,
                        const std::optional<Avatar>& targetAvatar);
    void deleteMode(const Profile& mode, const Avatar& actingAvatar);
    void deleteDevice(const Device& device, const Avatar& actingAvatar);
    void deleteUser(const Avatar& deletedAvatar, const Avatar& actingAvatar);
    void modeRuleAction(const QString& reason, const std::optional<QString>& targetDeviceId = std::nullopt,
                        const std::optional<QString>& targetUserId = std::nullopt);
    // The same entry, for a caller that goes on only once it is stored: false, logged,
    // when it was not (or no account is selected).
    QCoro::Task<bool> modeRuleActionAndWait(QString reason, std::optional<QString> targetUserId,
                                            std::optional<QString> targetDeviceId = std::nullopt);

    // Commands to another device: written open (no doneAt).
    void changeModeAction(const std::optional<Avatar>& actingAvatar, const QString& deviceId, const Avatar& targetAvatar,
                          const QString& targetDeviceId, const Profile& mode);
    // The same, for a caller that acts on the outcome: true once the command is stored.
    QCoro::Task<bool> changeModeActionAndWait(std::optional<Avatar> actingAvatar, QString deviceId, Avatar targetAvatar,
                                              QString targetDeviceId, Profile mode);
    // The same, for a caller that follows what becomes of the command: its id, fixed
    // before the write, once stored; none when it was not stored.
    QCoro::Task<std::optional<QString>> changeModeActionWithId(std::optional<Avatar> actingAvatar, QString deviceId,
                                                               Avatar targetAvatar, QString targetDeviceId,
                                                               Profile mode);
    void avatarLogoutAction(const std::optional<Avatar>& actingAvatar, const QString& deviceId,
                            const QString& targetDeviceId);
    // The same command, completing once stored (true) or failed (false, logged).
    QCoro::Task<bool> avatarLogoutActionAndWait(std::optional<Avatar> actingAvatar, QString deviceId,
                                                QString targetDeviceId);
    void accountLogoutAction(const std::optional<Avatar>& actingAvatar, const QString& deviceId,
                             const QString& targetDeviceId);
    void timeCorrectionAction(const std::optional<Avatar>& actingAvatar, const QString& deviceId,
                              const QString& targetDeviceId);

    // The open commands of the last day (the cutoff is fixed now), newest first, for
    // every device of the account. None while no account is selected. Errors are
    // logged and not passed on.
    std::optional<platform::Subscription> unhandledActionsStream(OnActions onActions);
    // The parent's event table: entries of the range, made on or addressed to the
    // device when one is given, newest first, at most `limit`.
    std::optional<platform::Subscription> actionsTableStream(const CustomDateRange& range, qint64 limit,
                                                             const std::optional<QString>& deviceId,
                                                             OnActions onActions);

    // One action of the account now and at every change: none while it does not exist
    // (or cannot be read, logged). No handle while no account is selected.
    std::optional<platform::Subscription> actionStream(const QString& id,
                                                       std::function<void(const std::optional<Action>&)> onAction);

    const std::optional<platform::firestore::CollectionReference>& collection() const { return actions_; }

private:
    struct Actor {
        QString userId;
        QString name;
    };
    Actor actor(const std::optional<Avatar>& actingAvatar) const;
    QString currentDeviceId() const;
    void writeAudit(const QString& kind, const QString& reason, const QString& userId, const QString& targetUserId);
    Action changeModeCommand(const std::optional<Avatar>& actingAvatar, const QString& deviceId,
                             const Avatar& targetAvatar, const QString& targetDeviceId, const Profile& mode) const;
    void writeCommand(const QString& kind, const QString& reason, const std::optional<Avatar>& actingAvatar,
                      const QString& targetUserId, const QString& deviceId, const QString& targetDeviceId,
                      platform::Value payload = {});
    QCoro::Task<bool> write(platform::firestore::DocumentReference document, platform::ValueMap data);

    FirestoreProvider& firestore_;
    GlobalDataHolder& holder_;
    LogService& log_;
    const CorrectedClock& clock_;
    std::optional<platform::firestore::CollectionReference> actions_;
    platform::Subscription accountSubscription_;
};
