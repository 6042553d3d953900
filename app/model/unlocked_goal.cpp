/*
 * Builds the record of a goal an avatar has redeemed, either from a stored document or from the
 * Goal itself. The field table covers reading, writing and copying, except that the id and the
 * creation and update times are set outside it on a read. fromGoal fills a new record directly and
 * can fail only for a goal without an id.
 */
#include "app/model/unlocked_goal.h"

#include "app/model/goal.h"
#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

// Both a missing status and a text the parser does not know end as waiting_approval, so neither is
// taken for an approval.
UnlockedGoalStatus storedUnlockedGoalStatus(const ValueMap& map, QStringView key) {
    const Value* status = present(map, key);
    return UnlockedGoalStatusParser::toUnlockedGoalStatus(status ? status->toString() : u"waiting_approval"_s)
        .value_or(UnlockedGoalStatus::waiting_approval);
}

// Fills in the class for each row. A row whose reader is nullptr is left alone by the read but can
// still be written or copied, as with createdAt and updatedAt.
#define FIELD(name, ...) RECORD_FIELD(UnlockedGoal, name, __VA_ARGS__)

// In the order of the stored map. The two instants a document may lack are read after
// the table, with the time of reading.
constexpr auto kUnlockedGoalFields = std::to_array({
    FIELD(name, read::textOrEmpty),
    FIELD(description, read::textOrEmpty),
    FIELD(avatarId, read::textOrEmpty),
    FIELD(cost, readGoalCount),
    FIELD(img, read::optional<QString>),
    FIELD(goalId, read::textOrEmpty),
    FIELD(transactionId, read::textOrEmpty),
    FIELD(status, storedUnlockedGoalStatus),
    FIELD(createdAt, nullptr),
    FIELD(updatedAt, nullptr),
    FIELD(approvedAt, read::optional<Timestamp>),
    FIELD(receivedAt, read::optional<Timestamp>),
    FIELD(rejectedAt, read::optional<Timestamp>),
    field<UnlockedGoal, &UnlockedGoal::id, nullptr, &UnlockedGoal::Changes::id>(u"id", FieldUse::Copy),
});

#undef FIELD

}  // namespace

platform::Expected<UnlockedGoal> UnlockedGoal::fromDocumentSnapshot(const QString& id, const ValueMap& map,
                                                                    const Timestamp& now) {
    // The two timestamp reads stay inside guarded, so a value of the wrong kind there becomes an
    // Error like one in the table.
    return guarded([&] {
        UnlockedGoal goal;
        goal.id = id;
        readFields(goal, map, kUnlockedGoalFields);
        // The fallback is the caller's `now`, so a document lacking both instants gets the same
        // time for both, and a later read with another `now` gives other values.
        goal.createdAt = optionalTimestamp(map, u"createdAt").value_or(now);
        goal.updatedAt = optionalTimestamp(map, u"updatedAt").value_or(now);
        return goal;
    });
}

// The id row is marked for copying only, so the map written here has no id; whoever stores it must
// pass the id separately.
ValueMap UnlockedGoal::forRequest() const { return writeFields(*this, kUnlockedGoalFields); }

UnlockedGoal UnlockedGoal::copyWith(const Changes& changes) const { return copyFields(*this, changes, kUnlockedGoalFields); }

platform::Expected<UnlockedGoal> UnlockedGoal::fromGoal(const Goal& goal, const QString& avatarId, const QString& id,
                                                        const Timestamp& time, const QString& transactionId) {
    // Checked first because *goal.id is dereferenced below, and that is undefined for an empty
    // optional.
    if (!goal.id) return platform::Error{u"StateError"_s, u"A goal without an id cannot be redeemed"_s};
    UnlockedGoal unlocked;
    unlocked.id = id;
    // The display texts and the cost are copied, so the record keeps what the goal showed when
    // redeemed even if the goal changes later.
    unlocked.name = goal.displayName();
    unlocked.description = goal.displayDescription();
    unlocked.avatarId = avatarId;
    unlocked.cost = goal.cost;
    unlocked.img = goal.img;
    unlocked.goalId = *goal.id;
    unlocked.transactionId = transactionId;
    // One `time` serves both fields, so a new record has equal creation and update times. The
    // status and the approval, receipt and rejection times are not set here and keep their
    // defaults.
    unlocked.createdAt = time;
    unlocked.updatedAt = time;
    return unlocked;
}

QString UnlockedGoal::toString() const {
    const auto opt = [](const std::optional<Timestamp>& t) { return t ? Value(*t).toString() : u"null"_s; };
    // The status needs ::toString, as this member function hides the free one of the same name.
    return u"UnlockedGoal{id: "_s + id + u", name: "_s + name + u", description: "_s + description +
           u", avatarId: "_s + avatarId + u", cost: "_s + QString::number(cost) + u", img: "_s +
           img.value_or(u"null"_s) + u", goalId: "_s + goalId + u", transactionId: "_s + transactionId +
           u", status: "_s + ::toString(status) + u", createdAt: "_s + Value(createdAt).toString() +
           u", updatedAt: "_s + Value(updatedAt).toString() + u", approvedAt: "_s + opt(approvedAt) +
           u", receivedAt: "_s + opt(receivedAt) + u", rejectedAt: "_s + opt(rejectedAt) + u"}"_s;
}
