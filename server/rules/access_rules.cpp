#include "server/rules/access_rules.h"

#include "platform/firestore/core_query.h"
#include "platform/firestore/filter.h"
#include "server/rules/family_roles.h"

#include <QLoggingCategory>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcAccessRules, "kestrova.server.rules")

namespace server {

namespace {

using platform::Value;
using platform::ValueMap;
using platform::firestore::AccessRequest;
using platform::firestore::CoreQuery;
using platform::firestore::Operator;
using Op = AccessRequest::Operation;

// What the sign-in hand-off document may hold: the fields its writers set.
constexpr const char16_t* kHandOffKeys[] = {u"customToken", u"accountId", u"accessToken", u"idToken",
                                            u"href",        u"deviceName", u"platform",   u"createdAt",
                                            u"ttl",         u"onboarding", u"email",      nullptr};

// What a cached address holds.
constexpr const char16_t* kGeocodedKeys[] = {u"formattedAddress", nullptr};

// The longest a hand-off lives: the e-mail confirmation's 6 h, and room for a writer's
// clock running a little ahead of the back end's.
constexpr qint64 kHandOffLifetimeSeconds = 6 * 3600 + 10 * 60;

constexpr unsigned kPublished = kSignedIn;  // content the service publishes to every user

constexpr std::array kRules{
    // The family account and everything under it, for its members; what each of them
    // may write there is the roles table's (family_roles.cpp). Daily summaries, the
    // standing orders' bookmarks and the activities' payments are the back end's.
    AccessRule{u"accounts/{account}", kMember | kStaff, kMember | kStaff},
    AccessRule{u"accounts/{account}/dailysummary/{summary}", kMember | kStaff, kNobody},
    AccessRule{u"accounts/{account}/standing_order_runs/{order}", kMember | kStaff, kNobody},
    // What an activity was paid, which the back end alone keeps so nobody is paid twice.
    AccessRule{u"accounts/{account}/activity_payments/{activity}", kMember | kStaff, kNobody},
    AccessRule{u"accounts/{account}/actions/{action}", kMember | kStaff, kMemberCommandsByManager},
    AccessRule{u"accounts/{account}/**", kMember | kStaff, kMember},
    // Sign-in identities: the user, and the families its "accountsMap" links it to.
    AccessRule{u"users/{uid}", kSelf | kAccountsMap | kStaff, kSelf | kAccountsMap},
    // Computers and phones, by the families in their "accountIds", and their applications.
    AccessRule{u"devices/{device}", kListsAccount | kStaff, kListsAccount},
    AccessRule{u"devices/{device}/applications/{application}", kDeviceOfPath | kStaff, kDeviceOfPath},
    AccessRule{u"devices/{device}/mobile_applications/{application}", kDeviceOfPath | kStaff, kDeviceOfPath},
    // A device's alert switches, written by the e-mail action links.
    AccessRule{u"device_alert_settings/{device}", kDeviceOfPath | kStaff, kNobody},
    // Heartbeats, written by the heartbeat function.
    AccessRule{u"device_healthcheck/{heartbeat}", kAccountField | kDeviceField | kAvatarField | kStaff, kNobody},
    // The sign-in hand-off: the key is the secret.
    AccessRule{u"authentication/{key}", kKeyHolder | kStaff, kKeyHolder, kHandOffKeys, kHandOffLifetimeSeconds},
    // Logins waiting for their owner's confirmation hold password hashes: the back end's.
    AccessRule{u"pending_logins/{user}", kNobody, kNobody},
    // Push requests for the back end, naming a device of the family.
    AccessRule{u"notifications/{request}", kStaff, kDeviceField},
    AccessRule{u"geocoded_locations/{place}", kSignedIn, kSignedIn, kGeocodedKeys},
    // Votes and reports carry the family's "accountId".
    AccessRule{u"survey_votes/{vote}", kAccountField | kStaff, kAccountField | kStaff},
    AccessRule{u"report_votes/{vote}", kAccountField | kStaff, kAccountField | kStaff},
    // A report names who sent it from where: under review only its family and staff read
    // it; once staff take it out of review, every family does.
    AccessRule{u"report_issue/{issue}", kAccountField | kOutOfReview | kStaff, kAccountField | kStaff},
    // Published content, curated by staff.
    AccessRule{u"surveys/{survey}", kPublished, kStaff},
    AccessRule{u"release_notes/{note}", kPublished, kStaff},
    AccessRule{u"release_notification/{notification}", kPublished, kStaff},
    AccessRule{u"quizzes_questions/{question}", kPublished, kStaff},
    AccessRule{u"image_gallery/{picture}", kPublished, kStaff | kMarksUse},
    AccessRule{u"android_apps/{package}", kPublished, kStaff},
    // The back office's own.
    AccessRule{u"localisations_*/{text}", kStaff, kStaff},
    AccessRule{u"web_automation/{test}", kStaff, kStaff},
    AccessRule{u"mobile_automation/{test}", kStaff, kStaff},
    AccessRule{u"account_reports/{report}", kStaff, kNobody},
};

// Who may set a field of a document outside the families, beyond the row that lets the
// caller write the document at all (a family's documents follow the roles table,
// family_roles.cpp). A field no row names is any writer's. "*" stands for every field
// of the document that no row of its own names, and for creating or deleting it.
// Staff are the back office and set what they curate; the back end writes past the rules.
enum class FieldSetter {
    Manager,      // a manager of the family (its "accountManagers" list the caller)
    BackEnd,      // the back end's reactions and functions only
    BackEndOrNo,  // the back end; a member may only set it to false (to be worked out again)
    Member,       // any member, where "*" keeps the rest of the document to managers
    Once,         // whoever may write the document, while the field is not set yet
    OnCreate,     // whoever creates the document; nobody changes it afterwards
};

struct FieldRule {
    const char16_t* pattern;
    const char16_t* field;
    FieldSetter setter;
};

constexpr FieldRule kFieldRules[]{
    // A computer's quit PIN is kept as a digest by the back end's PIN functions only.
    {u"devices/{device}", u"unlockPin", FieldSetter::BackEnd},
    // The shared address cache: a missing address is filled in, a known one stays.
    {u"geocoded_locations/{place}", u"formattedAddress", FieldSetter::Once},
    {u"geocoded_locations/{place}", u"*", FieldSetter::BackEnd},
    // A report's votes are counted by the back end from the vote documents; its status
    // and tags are staff's once it is sent.
    {u"report_issue/{issue}", u"votes", FieldSetter::BackEnd},
    {u"report_issue/{issue}", u"status", FieldSetter::OnCreate},
    {u"report_issue/{issue}", u"tags", FieldSetter::OnCreate},
    // Votes are released and reset by staff.
    {u"report_votes/{vote}", u"released", FieldSetter::BackEndOrNo},
};

// Open votes a family may hold on the reports at once.
constexpr qint64 kMaxOpenReportVotes = 5;

// Stands for "any document" of a listed collection: no id can hold a slash.
const QString kAnyId = u"/"_s;

struct Match {
    QString account;
    QString uid;
    QString device;
};

bool isId(const QString& segment) { return !segment.isEmpty() && !segment.contains(u'/'); }

std::optional<Match> match(QStringView pattern, const QStringList& path) {
    const QList<QStringView> parts = pattern.split(u'/');
    Match found;
    qsizetype i = 0;
    for (; i < parts.size(); ++i) {
        const QStringView part = parts[i];
        if (part == u"**") return path.size() > i ? std::optional(found) : std::nullopt;
        if (i >= path.size()) return std::nullopt;
        const QString& segment = path[i];
        if (part.startsWith(u'{') && part.endsWith(u'}')) {
            if (part == u"{account}") found.account = segment;
            else if (part == u"{uid}") found.uid = segment;
            else if (part == u"{device}") found.device = segment;
        } else if (part.endsWith(u'*')) {
            if (segment == kAnyId || !segment.startsWith(part.chopped(1))) return std::nullopt;
        } else if (part != segment) {
            return std::nullopt;
        }
    }
    return i == path.size() ? std::optional(found) : std::nullopt;
}

bool onlyKeys(const ValueMap& data, const char16_t* const* keys) {
    for (const auto& [key, value] : data) {
        bool known = false;
        for (auto k = keys; *k && !known; ++k) known = key == QStringView(*k);
        if (!known) return false;
    }
    return true;
}

bool expiresWithin(const ValueMap& data, qint64 seconds, const platform::Clock& clock) {
    const Value* ttl = data.find(u"ttl");
    const auto expiry = ttl ? ttl->asTimestamp() : std::nullopt;
    return expiry && expiry->seconds <= clock.nowMillis() / 1000 + seconds;
}

const QString* textField(const ValueMap& data, QStringView key) {
    const Value* value = data.find(key);
    return value ? value->asText() : nullptr;
}

// The values a query's filter pins `field` to (== one text, or in a list of texts); empty
// when no filter does.
QStringList pinnedValues(const CoreQuery& query, QStringView field) {
    for (const auto& filter : query.filters) {
        const QStringList& segments = filter->field().segments();
        if (segments.size() != 1 || segments[0] != field) continue;
        QStringList values;
        if (filter->op() == Operator::Equal) {
            if (const QString* text = filter->operand().asText()) values.append(*text);
        } else if (filter->op() == Operator::In) {
            if (const auto* list = filter->operand().asList())
                for (const Value& item : *list) {
                    if (!item.isText()) return {};
                    values.append(*item.asText());
                }
        }
        if (!values.isEmpty()) return values;
    }
    return {};
}

// The families a document names: its "accountId", the texts of its "accountIds" and the
// keys of its "accountsMap".
QSet<QString> linkedAccounts(const ValueMap* data) {
    QSet<QString> accounts;
    if (!data) return accounts;
    if (const QString* account = textField(*data, u"accountId")) accounts.insert(*account);
    if (const Value* listed = data->find(u"accountIds"); listed && listed->asList())
        for (const Value& account : *listed->asList())
            if (account.isText()) accounts.insert(*account.asText());
    if (const Value* linked = data->find(u"accountsMap"); linked && linked->asMap())
        for (const auto& [account, name] : *linked->asMap()) accounts.insert(account);
    return accounts;
}

// Whether a write changes anything that "*" keeps: a field no row of its own names, or
// the document's existence.
bool changesTheRest(const AccessRequest& request, QStringView pattern) {
    if (!request.newData) return true;
    QSet<QString> fields;
    if (request.oldData)
        for (const auto& [key, value] : *request.oldData) fields.insert(key);
    for (const auto& [key, value] : *request.newData) fields.insert(key);
    for (const QString& field : fields) {
        bool named = false;
        for (const FieldRule& row : kFieldRules)
            named = named || (QStringView(row.pattern) == pattern && field == QStringView(row.field));
        if (!named && !keepsField(request.oldData, request.newData, field)) return true;
    }
    return false;
}

// A settled movement is history: nothing but the back end changes it again.
bool changesASettledMovement(const AccessRequest& request, const QStringList& path) {
    if (!request.oldData || request.operation != Op::Update) return false;
    if (!match(u"accounts/{account}/transactions/{movement}", path)) return false;
    const Value* doneAt = request.oldData->find(u"doneAt");
    return doneAt && !doneAt->isNull();
}

// A write may link a document to the caller's own families only: no one adds a device,
// a user or a vote to a family they do not belong to.
bool linksOnlyOwnFamilies(const AccessRequest& request, const std::optional<Caller>& caller) {
    const QSet<QString> before = linkedAccounts(request.oldData);
    for (const QString& account : linkedAccounts(request.newData))
        if (!before.contains(account) && !(caller && caller->isMemberOf(account))) return false;
    return true;
}

// One request being judged against one matched rule.
class Judgement {
public:
    Judgement(const AccessRequest& request, const Match& match, const std::optional<Caller>& caller,
              KeyReadLimiter* keys, const platform::Clock& clock)
        : request_(request), match_(match), caller_(caller), keys_(keys), clock_(clock) {}

    bool holds(Grant grant) const {
        switch (grant) {
        case kNobody: return false;
        case kSignedIn: return caller_.has_value();
        case kStaff: return caller_ && caller_->staff;
        case kMember: return caller_ && caller_->isMemberOf(match_.account);
        case kSelf: return caller_ && isId(match_.uid) && match_.uid == caller_->uid;
        case kDeviceOfPath: return caller_ && deviceOfCaller(match_.device);
        case kKeyHolder: return request_.operation != Op::List && keyAdmitted();
        case kMarksUse: return caller_ && marksUseOnly();
        case kMemberCommandsByManager:
            return caller_ && caller_->isMemberOf(match_.account) &&
                   (!request_.newData || !isOpenCommand(*request_.newData) || isManagerOfAccount());
        default: return caller_ && documentHolds(grant);
        }
    }

    // Whether the caller may set every field the write changes (the field table above).
    bool mayChangeFields(const QStringList& path) const {
        if (changesASettledMovement(request_, path)) return false;
        for (const FieldRule& row : kFieldRules) {
            const QStringView field(row.field);
            // Deleting takes every field along: it changes each field as an update would.
            if (!match(QStringView(row.pattern), path)) continue;
            const bool changed = field == u"*" ? changesTheRest(request_, QStringView(row.pattern))
                                               : !keepsField(request_.oldData, request_.newData, field);
            if (!changed) continue;
            switch (row.setter) {
            case FieldSetter::Member: break;
            case FieldSetter::Manager:
                if (!isManagerOfAccount()) return false;
                break;
            case FieldSetter::BackEnd: return false;
            case FieldSetter::OnCreate:
                if (request_.oldData) return false;
                break;
            case FieldSetter::Once: {
                const Value* old = request_.oldData ? request_.oldData->find(field) : nullptr;
                if (old && old->isText()) return false;
                break;
            }
            case FieldSetter::BackEndOrNo: {
                const Value* now = request_.newData ? request_.newData->find(field) : nullptr;
                if (now && now->asBool() != std::optional(false)) return false;
                break;
            }
            }
        }
        if (isFamilyPath(path))
            return caller_ && familyRolesAllow(request_, path, *caller_, isManagerOfAccount(), clock_.nowMillis() / 1000);
        return keepsReportVoteLimits(path) && namesOwnSurveyVoter(path);
    }

private:
    // A family's vote is one document per report, named after the report and the
    // family, and the family holds at most kMaxOpenReportVotes open (not released)
    // votes at once. A released vote stays: it still counts for its report.
    bool keepsReportVoteLimits(const QStringList& path) const {
        if (!match(u"report_votes/{vote}", path)) return true;
        const bool wasReleased = request_.oldData && request_.oldData->value(u"released") == Value(true);
        if (!request_.newData) return !wasReleased;
        const QString* issue = textField(*request_.newData, u"issueId");
        const QString* account = textField(*request_.newData, u"accountId");
        const Value* released = request_.newData->find(u"released");
        if (!issue || !account || !isId(*issue) || path.size() != 2 || path[1] != *issue + u'_' + *account ||
            !released || !released->isBool())
            return false;
        if (released->asBool() == std::optional(true)) return true;
        if (!request_.count || !*request_.count) return false;
        CoreQuery open;
        open.collectionPath = u"report_votes"_s;
        for (const auto& [field, value] :
             {std::pair{u"accountId"_s, Value(*account)}, std::pair{u"released"_s, Value(false)}}) {
            auto filter = platform::firestore::makeFilter(field, Operator::Equal, value, open.collectionPath);
            if (!filter) return false;
            open.filters.push_back(std::move(*filter));
        }
        // The count sees this vote as it was before the write.
        const auto count = (*request_.count)(open);
        const bool counted = request_.oldData && request_.oldData->value(u"released") == Value(false) &&
                             request_.oldData->value(u"accountId") == Value(*account);
        return count && *count - (counted ? 1 : 0) < kMaxOpenReportVotes;
    }

    // A member's answer to a survey is filed under the survey and an avatar of the family
    // it names, so a family answers once per member and never as another family's member.
    bool namesOwnSurveyVoter(const QStringList& path) const {
        if (!match(u"survey_votes/{vote}", path) || !request_.newData) return true;
        const QString* survey = textField(*request_.newData, u"surveyId");
        const QString* avatar = textField(*request_.newData, u"avatarId");
        const QString* account = textField(*request_.newData, u"accountId");
        return survey && avatar && account && isId(*survey) && path.size() == 2 &&
               path[1] == *survey + u'_' + *avatar && avatarOfAccount(*account, *avatar);
    }

    bool marksUseOnly() const {
        constexpr qint64 kClockSlackSeconds = 10 * 60;
        if (request_.operation != Op::Update || !request_.oldData || !request_.newData) return false;
        const Value* used = request_.newData->find(u"lastUsedAt");
        const auto at = used ? used->asTimestamp() : std::nullopt;
        if (!at || std::abs(at->seconds - clock_.nowMillis() / 1000) > kClockSlackSeconds) return false;
        for (const ValueMap* side : {request_.oldData, request_.newData})
            for (const auto& [key, value] : *side)
                if (key != u"lastUsedAt" && !keepsField(request_.oldData, request_.newData, key, true)) return false;
        return true;
    }

    // Whether the caller may ask for one more key: a get of a missing document, a
    // create or a delete of one counts as a miss, as guessing does.
    bool keyAdmitted() const {
        // A listener's later snapshots were asked for with its first read.
        if (!keys_ || request_.delivery || (caller_ && caller_->staff)) return true;
        // Those signed out have no identity of their own here: they share one count.
        return keys_->admit(caller_ ? u"u/"_s + caller_->uid : QString(), request_.oldData != nullptr);
    }

    bool documentHolds(Grant grant) const {
        switch (request_.operation) {
        case Op::List: return request_.query && queryPins(grant, *request_.query);
        // A missing document reveals nothing, so it may be asked for.
        case Op::Get: return !request_.oldData || dataHolds(grant, *request_.oldData);
        case Op::Create: return request_.newData && dataHolds(grant, *request_.newData);
        case Op::Update:
            return request_.oldData && request_.newData && dataHolds(grant, *request_.oldData) &&
                   dataHolds(grant, *request_.newData);
        case Op::Delete: return !request_.oldData || dataHolds(grant, *request_.oldData);
        }
        return false;
    }

    bool dataHolds(Grant grant, const ValueMap& data) const {
        switch (grant) {
        case kListsAccount: {
            const Value* listed = data.find(u"accountIds");
            if (const auto* list = listed ? listed->asList() : nullptr)
                for (const Value& account : *list)
                    if (account.isText() && caller_->isMemberOf(*account.asText())) return true;
            return false;
        }
        case kAccountField: {
            const QString* account = textField(data, u"accountId");
            return account && caller_->isMemberOf(*account);
        }
        case kAccountsMap: {
            const Value* linked = data.find(u"accountsMap");
            if (const auto* map = linked ? linked->asMap() : nullptr)
                for (const auto& [account, name] : *map)
                    if (caller_->isMemberOf(account)) return true;
            return false;
        }
        case kDeviceField: {
            const QString* device = textField(data, u"deviceId");
            return device && deviceOfCaller(*device);
        }
        case kOutOfReview: {
            const QString* status = textField(data, u"status");
            return status && *status != u"UNDER_REVIEW";
        }
        case kAvatarField: {
            // The document's own family decides, never an avatar id another family may
            // have given one of its own.
            const QString* avatar = textField(data, u"avatarId");
            const QString* account = textField(data, u"accountId");
            return avatar && account && caller_->isMemberOf(*account) && avatarOfAccount(*account, *avatar);
        }
        default: return false;
        }
    }

    bool queryPins(Grant grant, const CoreQuery& query) const {
        switch (grant) {
        case kListsAccount:
            for (const auto& filter : query.filters) {
                const QStringList& segments = filter->field().segments();
                const QString* account = filter->operand().asText();
                if (segments == QStringList{u"accountIds"_s} && filter->op() == Operator::ArrayContains && account &&
                    caller_->isMemberOf(*account))
                    return true;
            }
            return false;
        case kAccountsMap:
            // Any filter on "accountsMap.<account>" needs the key to be there.
            for (const auto& filter : query.filters) {
                const QStringList& segments = filter->field().segments();
                if (segments.size() == 2 && segments[0] == u"accountsMap" && caller_->isMemberOf(segments[1]))
                    return true;
            }
            return false;
        case kAccountField: return allOf(pinnedValues(query, u"accountId"), [&](const QString& account) {
                return caller_->isMemberOf(account);
            });
        case kDeviceField: return allOf(pinnedValues(query, u"deviceId"), [&](const QString& device) {
                return deviceOfCaller(device);
            });
        case kOutOfReview:
            return allOf(pinnedValues(query, u"status"), [](const QString& status) { return status != u"UNDER_REVIEW"; });
        case kAvatarField: {
            const QStringList accounts = pinnedValues(query, u"accountId");
            if (!allOf(accounts, [&](const QString& account) { return caller_->isMemberOf(account); })) return false;
            return allOf(pinnedValues(query, u"avatarId"), [&](const QString& avatar) {
                return std::any_of(accounts.begin(), accounts.end(),
                                   [&](const QString& account) { return avatarOfAccount(account, avatar); });
            });
        }
        default: return false;
        }
    }

    template <typename Test>
    static bool allOf(const QStringList& values, Test test) {
        if (values.isEmpty()) return false;
        for (const QString& value : values)
            if (!test(value)) return false;
        return true;
    }

    std::optional<ValueMap> stored(const QString& path) const {
        if (!request_.lookup || !*request_.lookup) return std::nullopt;
        return (*request_.lookup)(path);
    }

    static bool isOpenCommand(const ValueMap& data) {
        const QString* target = textField(data, u"targetDeviceId");
        // Only a time marks a command as carried out: any other value leaves it open.
        const auto absent = [&](QStringView key) {
            const Value* value = data.find(key);
            return !value || !value->isTimestamp();
        };
        return target && !target->isEmpty() && absent(u"doneAt") && absent(u"failedAt");
    }

    bool isManagerOfAccount() const {
        if (!isId(match_.account)) return false;
        const auto account = stored(u"accounts/"_s + match_.account);
        const Value* managers = account ? account->find(u"accountManagers") : nullptr;
        if (const auto* list = managers ? managers->asList() : nullptr)
            for (const Value& manager : *list)
                if (const QString* uid = manager.asText(); uid && *uid == caller_->uid) return true;
        return false;
    }

    bool deviceOfCaller(const QString& device) const {
        if (!isId(device)) return false;
        const auto stored = this->stored(u"devices/"_s + device);
        return stored && dataHolds(kListsAccount, *stored);
    }

    bool avatarOfAccount(const QString& account, const QString& avatar) const {
        return isId(account) && isId(avatar) && stored(u"accounts/%1/avatars/%2"_s.arg(account, avatar)).has_value();
    }

    const AccessRequest& request_;
    const Match& match_;
    const std::optional<Caller>& caller_;
    KeyReadLimiter* keys_;
    const platform::Clock& clock_;
};

}  // namespace

std::span<const AccessRule> documentRules() { return kRules; }

AccessRules::AccessRules(CallerSource caller, std::span<const AccessRule> rules, std::shared_ptr<KeyReadLimiter> keys,
                         const platform::Clock& clock, ListenerCallerSource listenerCaller)
    : caller_(std::move(caller)),
      rules_(rules),
      keys_(std::move(keys)),
      clock_(&clock),
      listenerCaller_(std::move(listenerCaller)) {}

bool AccessRules::allows(const AccessRequest& request) const {
    return allows(request, caller_ ? caller_() : std::nullopt);
}

std::shared_ptr<const platform::firestore::AccessPolicy> AccessRules::forIssuer() const {
    // The caller is read here, on the issuing thread; the store's thread only sees the copy.
    return std::make_shared<const AccessRules>([caller = caller_ ? caller_() : std::nullopt] { return caller; }, rules_,
                                               keys_, *clock_);
}

std::shared_ptr<const platform::firestore::AccessPolicy> AccessRules::forListener() const {
    if (!listenerCaller_) return forIssuer();
    return std::make_shared<const AccessRules>(listenerCaller_(), rules_, keys_, *clock_);
}

bool AccessRules::allows(const AccessRequest& request, const std::optional<Caller>& caller) const {
    const char16_t* rule = nullptr;
    const bool allowed = judge(request, caller, rule);
    if (!allowed && request.operation != Op::Get && request.operation != Op::List) {
        // Named by its rule, not its path: a path may hold a key that is a secret.
        static const char* const kOperations[] = {"get", "list", "create", "update", "delete"};
        qCInfo(lcAccessRules).noquote() << u"Refused %1 of %2 by %3"_s.arg(
            QLatin1StringView(kOperations[int(request.operation)]),
            rule ? QString::fromUtf16(rule) : u"a path no rule names"_s,
            caller ? (caller->uid.isEmpty() ? u"an unnamed caller"_s : u"user "_s + caller->uid)
                   : u"a signed-out caller"_s);
    }
    return allowed;
}

bool AccessRules::judge(const AccessRequest& request, const std::optional<Caller>& caller,
                        const char16_t*& matchedRule) const {
    const bool list = request.operation == Op::List;
    const bool read = list || request.operation == Op::Get;
    // Staff read everything, every family's documents at once included, but what holds
    // password hashes; writes follow the table.
    if (read && caller && caller->staff && request.path.section(u'/', 0, 0) != u"pending_logins") return true;
    if (list && request.path.startsWith(u"**/")) return false;

    QStringList path = request.path.split(u'/');
    if (path.contains(QString())) return false;  // not a path the store has
    // Removing a family's account takes everything of the family with it (the back end
    // follows it): the back office's, never a family member's, and only once the account
    // is suspended, as the back end follows the suspended accounts for their removal.
    if (request.operation == Op::Delete && path.size() == 2 && path[0] == u"accounts") {
        matchedRule = u"accounts/{account}";
        const Value* suspended = request.oldData ? request.oldData->find(u"suspendedAt") : nullptr;
        return caller && caller->staff && suspended && !suspended->isNull();
    }
    if (list) path.append(kAnyId);
    for (const AccessRule& rule : rules_) {
        const auto found = match(QStringView(rule.pattern), path);
        if (!found) continue;
        matchedRule = rule.pattern;
        if (!read && rule.writableKeys && request.newData && !onlyKeys(*request.newData, rule.writableKeys))
            return false;
        if (!read && rule.maxLifetimeSeconds && request.newData &&
            !expiresWithin(*request.newData, rule.maxLifetimeSeconds, *clock_))
            return false;
        if (!read && !(caller && caller->staff) && !linksOnlyOwnFamilies(request, caller)) return false;
        const unsigned grants = read ? rule.read : rule.write;
        const Judgement judgement(request, *found, caller, keys_.get(), *clock_);
        bool granted = false;
        for (unsigned bit = 1; bit != 0 && bit <= grants && !granted; bit <<= 1)
            granted = (grants & bit) && judgement.holds(Grant(bit));
        if (granted && !read && !(caller && caller->staff)) return judgement.mayChangeFields(path);
        // Not even staff set a report's count: it is the back end's tally of the votes.
        if (granted && !read && match(u"report_issue/{issue}", path) && request.newData)
            return keepsField(request.oldData, request.newData, u"votes"_s);
        return granted;  // the first matching rule decides
    }
    return false;
}

}  // namespace server
