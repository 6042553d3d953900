#include "server/reactions/activity_reward.h"

#include "app/model/activity.h"
#include "app/model/fixed_amount.h"
#include "app/model/transaction.h"
#include "platform/firestore/firestore.h"
#include "server/reactions/family_paths.h"
#include "server/reactions/guarded_transaction.h"
#include "server/reactions/reaction_log.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace server {

namespace {

using platform::Expected;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::DocumentReference;
using platform::firestore::Firestore;

// One child's share of a payment, as "activity_payments" keeps it.
struct ActivityPaid {
    QString movementId;
    QString avatarId;
    double tokens = 0;
    double gems = 0;
};

std::vector<ActivityPaid> activityPaidOf(const platform::firestore::DocumentSnapshot& payment) {
    std::vector<ActivityPaid> paid;
    if (!payment.exists()) return paid;
    const Value* list = payment.data().find(u"paid");
    if (!list || !list->asList()) return paid;
    for (const Value& entry : *list->asList()) {
        const ValueMap* map = entry.asMap();
        if (!map) continue;
        const auto text = [map](QStringView key) {
            const Value* v = map->find(key);
            return v && v->asText() ? *v->asText() : QString();
        };
        const auto number = [map](QStringView key) {
            const Value* v = map->find(key);
            return v ? v->asNumber().value_or(0) : 0.0;
        };
        ActivityPaid share{text(u"movementId"), text(u"avatarId"), number(u"tokens"), number(u"gems")};
        if (isDocumentId(share.movementId) && isDocumentId(share.avatarId)) paid.push_back(share);
    }
    return paid;
}

// The children an approved activity pays: its "avat_" smart ids, once each.
QStringList activityPaidAvatars(const Activity& activity) {
    QStringList avatars;
    for (const QString& smartId : activity.belongSmartIds) {
        if (!smartId.startsWith(u"avat_")) continue;
        const QString id = smartId.mid(5);
        if (isDocumentId(id) && !avatars.contains(id)) avatars.append(id);
    }
    return avatars;
}

// Beyond any trust level a family sets (its editor takes four digits).
constexpr qint64 kMostTrust = 1'000'000'000;

// What the payment needs of a member: read field by field, so an avatar that another
// field of makes unreadable as a whole is still known for its role and trust.
struct PaidMember {
    QString id;
    QString userType;       // the role's stored name, in capitals
    qint64 trustLevel = 0;  // none stored: 0
    QString userId;

    static PaidMember of(const QString& id, const ValueMap& data) {
        PaidMember member{id, QString(), 0, QString()};
        if (const Value* type = data.find(u"userType"); type && type->asText())
            member.userType = type->asText()->toUpper();
        // Bounded, so no product of it overflows.
        if (const Value* trust = data.find(u"trustLevel"); trust && trust->asInteger())
            member.trustLevel = std::clamp<qint64>(*trust->asInteger(), -kMostTrust, kMostTrust);
        if (const Value* user = data.find(u"userId"); user && user->asText()) member.userId = *user->asText();
        return member;
    }
};

// A manager of the family: the account's "accountManagers" list its user (an adult's role
// alone makes no manager).
bool isFamilyManager(const PaidMember& member, const ValueMap& account) {
    const Value* managers = account.find(u"accountManagers");
    const ValueList* list = managers ? managers->asList() : nullptr;
    return list && !member.userId.isEmpty() &&
           std::find(list->begin(), list->end(), Value(member.userId)) != list->end();
}

// Whether the trusted-child approval lets `child` approve `activity` for itself, judged on
// the stored documents: a trusted child of the family, linked to it, on an activity that
// allows it, paying no more tokens than the child's trust level (gems never limit it).
bool mayApproveItself(const PaidMember& child, const Activity& activity) {
    if (child.userType != u"TRUSTED_CHILD" || !activity.instance.autoApproval || !activity.reward) return false;
    if (!activity.belongSmartIds.contains(u"avat_"_s + child.id)) return false;
    const double tokens = activity.totalTokens();
    if (!(tokens <= double(kMostTrust))) return false;  // also what is not a number
    return FixedAmount::toUnits(tokens, FixedAmount::kTokenScale) <= child.trustLevel * FixedAmount::kTokenScale;
}

// Approved at the moment it was completed, never waiting for a parent's approval.
bool approvedAtOnce(const Activity& activity) {
    return activity.approvedAt && (!activity.completedAt || *activity.completedAt == *activity.approvedAt);
}

::Transaction activityMovement(const QString& account, const QString& action, const ActivityPaid& share,
                               const Activity& activity, const Timestamp& at) {
    ::Transaction movement;
    movement.id = share.movementId;
    movement.accountId = account;
    movement.action = action;
    movement.avatarId = share.avatarId;
    movement.avatarMap = ValueMap{{share.avatarId, Value(QString())}};
    movement.createdAt = at;
    movement.description = activity.instance.name;
    movement.given = ActivityReward(0, share.gems, 0, share.tokens);
    return movement;
}

QCoro::Task<Expected<bool>> payActivityIn(GuardedTransaction& t, const Firestore& store, FamilyDocument place) {
    const DocumentReference activityRef = store.doc(place.path);
    const DocumentReference paymentRef =
        store.doc(familyCollection(place.account, u"activity_payments") + u'/' + place.id);
    auto readActivity = t.get(activityRef);
    auto activityDocument = co_await std::move(readActivity);
    if (!activityDocument) co_return activityDocument.error();
    // A removed activity keeps what it paid: deleting is not taking back.
    if (!activityDocument->exists()) co_return false;
    auto readPayment = t.get(paymentRef);
    auto payment = co_await std::move(readPayment);
    if (!payment) co_return payment.error();

    ReactionLog log;
    const Activity activity = Activity::fromDocumentSnapshot(place.id, activityDocument->data(), log);
    if (activity.isPlaceholder()) co_return false;
    const std::vector<ActivityPaid> paid = activityPaidOf(*payment);
    const bool approved = activity.status == ActivityStatusEnum::approved;
    const bool pays = approved && !activity.completedNoRewards.value_or(false) &&
                      (activity.totalTokens() != 0 || activity.totalGems() != 0);

    // A member's own activity (made by a member who is not a manager, not from a template)
    // approved as it was completed holds the member's word for what it pays: it is paid
    // only where the trusted-child approval lets that member approve it for itself. One
    // whose author the family does not know is judged so for the one child it pays. A
    // parent's approval of it, after it waited for one, pays as any other.
    QString unpaidReason;
    if (pays && paid.empty() && activity.createdBy && isDocumentId(*activity.createdBy) &&
        !activity.copyFromActivityTemplate && approvedAtOnce(activity)) {
        auto readAccount = t.get(store.doc(accountPath(place.account)));
        auto accountDocument = co_await std::move(readAccount);
        if (!accountDocument) co_return accountDocument.error();
        auto readCreator = t.get(store.doc(avatarPath(place.account, *activity.createdBy)));
        auto creatorDocument = co_await std::move(readCreator);
        if (!creatorDocument) co_return creatorDocument.error();
        const std::optional<PaidMember> creator =
            creatorDocument->exists() ? std::optional(PaidMember::of(creatorDocument->id(), creatorDocument->data()))
                                      : std::nullopt;
        if (!creator || !isFamilyManager(*creator, accountDocument->data())) {
            const QStringList children = activityPaidAvatars(activity);
            std::optional<PaidMember> approver;
            if (children.size() == 1 && creator && creator->id == children.front()) {
                approver = creator;
            } else if (children.size() == 1 && !creator) {
                auto readChild = t.get(store.doc(avatarPath(place.account, children.front())));
                auto childDocument = co_await std::move(readChild);
                if (!childDocument) co_return childDocument.error();
                if (childDocument->exists()) approver = PaidMember::of(childDocument->id(), childDocument->data());
            }
            if (!approver || !mayApproveItself(*approver, activity))
                unpaidReason =
                    u"Approved by a member who may not approve it: a member's own activity approved "
                    u"beyond what its trust level allows is paid only after a parent approves it"_s;
        }
    }
    if (!unpaidReason.isEmpty()) {
        // Logged and kept with the payment record once, so the reason can be looked up.
        if (payment->exists() && payment->data().value(u"unpaidReason") == Value(unpaidReason)) co_return false;
        qCWarning(lcReactions).noquote() << u"Activity %1 is not paid: %2"_s.arg(place.path, unpaidReason);
        t.set(paymentRef, ValueMap{{u"activityId"_s, Value(place.id)},
                                   {u"paid"_s, Value(ValueList{})},
                                   {u"unpaidReason"_s, Value(unpaidReason)}});
        co_return true;
    }

    std::vector<ActivityPaid> moves;
    QString action;
    Timestamp at;
    if (pays && paid.empty()) {
        // One completion is paid once, however often it is approved.
        at = activity.completedAt.value_or(activity.approvedAt.value_or(Timestamp()));
        const qint64 ms = at.millisecondsSinceEpoch();
        for (const QString& avatar : activityPaidAvatars(activity))
            moves.push_back(
                {activityRewardId(place.id, ms, avatar), avatar, activity.totalTokens(), activity.totalGems()});
        action = u"reward"_s;
    } else if (!approved && !paid.empty()) {
        at = activity.lastModifyAt.value_or(activity.rejectedAt.value_or(Timestamp()));
        for (const ActivityPaid& share : paid)
            moves.push_back({activityRejectId(share.movementId), share.avatarId, share.tokens, share.gems});
        action = u"activity-reject"_s;
    }
    if (moves.empty()) co_return false;

    std::vector<bool> exists;
    for (const ActivityPaid& move : moves) {
        auto readMovement = t.get(store.doc(familyCollection(place.account, u"transactions") + u'/' + move.movementId));
        auto movement = co_await std::move(readMovement);
        if (!movement) co_return movement.error();
        exists.push_back(movement->exists());
    }
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (exists[i]) continue;  // written before (a replay): never twice
        t.set(store.doc(familyCollection(place.account, u"transactions") + u'/' + moves[i].movementId),
              activityMovement(place.account, action, moves[i], activity, at).forRequest());
    }
    ValueList kept;
    if (action == u"reward")
        for (const ActivityPaid& move : moves)
            kept.push_back(ValueMap{{u"movementId"_s, Value(move.movementId)},
                                    {u"avatarId"_s, Value(move.avatarId)},
                                    {u"tokens"_s, Value(move.tokens)},
                                    {u"gems"_s, Value(move.gems)}});
    t.set(paymentRef, ValueMap{{u"activityId"_s, Value(place.id)}, {u"paid"_s, Value(std::move(kept))}});
    co_return true;
}

}  // namespace

QString activityRewardId(const QString& activityId, qint64 completedAtMs, const QString& avatarId) {
    return u"reward-%1-%2-%3"_s.arg(activityId).arg(completedAtMs).arg(avatarId);
}

QString activityRejectId(const QString& rewardId) { return u"reject-"_s + rewardId; }

QCoro::Task<Expected<bool>> payActivity(Firestore& store, QString path) {
    auto place = familyDocument(path, u"activities");
    if (!place) co_return platform::Error{u"invalid-argument"_s, u"Not an activity of a family account"_s};
    const FamilyDocument activity = *place;  // captured by copy: no init-capture in a std::function
    auto task = runGuardedTransaction<bool>(
        store, [&store, activity](GuardedTransaction& t) { return payActivityIn(t, store, activity); });
    co_return co_await std::move(task);
}

}  // namespace server
