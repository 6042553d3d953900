#include "server/functions/apply_onboarding.h"

#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "platform/core/clock.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "server/function_registry.h"
#include "server/functions/caller_checks.h"
#include "server/functions/function_context.h"
#include "server/functions/request_fields.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace server {

namespace {

constexpr qsizetype kMaxNameLength = 100;
constexpr qsizetype kMaxChildren = 20;
constexpr size_t kMaxTemplates = 10;
constexpr qint64 kDaySeconds = 24 * 60 * 60;
constexpr qint64 kWarningSeconds = 30 * 60;
constexpr qint64 kStarterModeWarningSeconds = 15 * 60;
// The built-in name of the starter mode, a text of the App's table.
constexpr char16_t kStarterModeName[] = u"modes_dialog::starter_mode_name";

// The limits are seconds a day and start at the values used when the request leaves one out: 3600
// free plus 1800 token seconds make 5400 on a weekday, 7200 plus 3600 make 10800 at the weekend.
struct Child {
    QString name;
    qint64 weekdayLimit = 3600, weekendLimit = 7200, weekdayTokenLimit = 1800, weekendTokenLimit = 3600;
    std::optional<qint64> yearOfBirth;
    QStringList templateIds;  // the starter activities the parent chose
};

struct Onboarding {
    QString accountId;
    std::optional<QString> nickname, familyName, lang, currency, appVersion;
    std::vector<Child> children;
};

// Both ends are allowed, 0 for no time and 86400 for a full day. A missing value gives the
// fallback, which is not checked.
Expected<qint64> seconds(const RequestFields& fields, QStringView key, qint64 fallback) {
    auto read = fields.optionalInteger(key);
    if (!read) return read.error();
    if (!*read) return fallback;
    if (**read < 0 || **read > kDaySeconds) return RequestFields::invalid(key, u"must lie between 0 and 86400"_s);
    return **read;
}

Expected<Child> readChild(const Value& value, qsizetype index) {
    // Errors inside a child are reported under its place in the list, counted from 0, so the third
    // child's name children[2].
    const QString where = u"children[%1]"_s.arg(index);
    if (!value.isMap()) return RequestFields::invalid(where, u"must be an object"_s);
    const RequestFields fields(*value.asMap());
    Child child;
    auto name = fields.text(u"name", kMaxNameLength);
    if (!name) return RequestFields::invalid(where, u"needs a name of at most 100 characters"_s);
    child.name = *name;
    for (auto [key, target] :
         {std::pair{u"weekdayLimit", &child.weekdayLimit}, std::pair{u"weekendLimit", &child.weekendLimit},
          std::pair{u"weekdayTokenLimit", &child.weekdayTokenLimit},
          std::pair{u"weekendTokenLimit", &child.weekendTokenLimit}}) {
        auto read = seconds(fields, key, *target);
        if (!read) return RequestFields::invalid(where, u"has a daily time outside 0 to 86400 seconds"_s);
        *target = *read;
    }
    // Each part may pass alone and still be too much together: 50000 free and 40000 token seconds
    // make 90000, over 86400.
    if (child.weekdayLimit + child.weekdayTokenLimit > kDaySeconds ||
        child.weekendLimit + child.weekendTokenLimit > kDaySeconds)
        return RequestFields::invalid(where, u"has more than 24 hours a day"_s);
    // The key is "age" but the value is a calendar year from 1900 to 2200, so an age such as 9 is
    // refused. An empty read passes and leaves the child without a year.
    auto year = fields.optionalInteger(u"age");
    if (!year || (*year && (**year < 1900 || **year > 2200)))
        return RequestFields::invalid(where, u"needs a year of birth as \"age\""_s);
    child.yearOfBirth = *year;
    if (const Value* ids = fields.body().find(u"activityTemplateIds"); ids && !ids->isNull()) {
        const ValueList* list = ids->asList();
        // Counts the raw list, so empty and repeated ids use up places even though they are
        // dropped below.
        if (!list || list->size() > kMaxTemplates)
            return RequestFields::invalid(where, u"needs at most 10 activity template ids"_s);
        for (const Value& id : *list) {
            const QString* text = id.asText();
            // A slash separates the parts of a document path, so no document id can hold one.
            if (!text || text->size() > RequestFields::kMaxIdLength || text->contains(u'/'))
                return RequestFields::invalid(where, u"has an activity template id that names no template"_s);
            // The wizard leaves an empty id for "no template".
            if (!text->isEmpty() && !child.templateIds.contains(*text)) child.templateIds.append(*text);
        }
    }
    return child;
}

Expected<Onboarding> readOnboarding(const ValueMap& body) {
    auto outer = RequestFields::wrapped(body);
    if (!outer) return outer.error();
    Onboarding onboarding;
    auto accountId = outer->documentId(u"accountId");
    if (!accountId) return accountId.error();
    onboarding.accountId = *accountId;
    const Value* inner = outer->body().find(u"data");
    if (!inner || !inner->isMap()) return RequestFields::invalid(u"data.data", u"must be an object"_s);
    const RequestFields fields(*inner->asMap());
    for (auto [key, target, length] : {std::tuple{u"nickname", &onboarding.nickname, kMaxNameLength},
                                       std::tuple{u"familyName", &onboarding.familyName, kMaxNameLength},
                                       std::tuple{u"lang", &onboarding.lang, qsizetype(8)},
                                       std::tuple{u"currency", &onboarding.currency, qsizetype(8)},
                                       std::tuple{u"appVersion", &onboarding.appVersion, qsizetype(32)}}) {
        // The App sends an empty version when it does not know its own.
        const Value* given = fields.body().find(key);
        // The view compares the characters; key itself is a pointer, and == on it would compare
        // addresses. A version of blanks alone is skipped too, which leaves appVersion empty.
        if (QStringView(key) == u"appVersion" && given && given->asText() && given->asText()->trimmed().isEmpty())
            continue;
        auto text = fields.optionalText(key, length);
        if (!text) return text.error();
        *target = *text;
    }
    // Matched without regard to case, so "UK" passes here and the handler stores it as "uk".
    static const QSet<QString> languages{u"en"_s, u"uk"_s, u"es"_s, u"pt"_s, u"de"_s, u"fr"_s, u"fi"_s, u"ja"_s};
    if (onboarding.lang && !languages.contains(onboarding.lang->toLower()))
        return RequestFields::invalid(u"lang", u"is not a language of the application"_s);
    // Matched exactly, unlike the language: "usd" is refused.
    static const QSet<QString> currencies{u"USD"_s, u"EUR"_s, u"GBP"_s, u"JPY"_s, u"INR"_s, u"UAH"_s, u"ZAR"_s};
    if (onboarding.currency && !currencies.contains(*onboarding.currency))
        return RequestFields::invalid(u"currency", u"is not a currency of the application"_s);
    const ValueList* children = fields.body().value(u"children").asList();
    if (!children) return RequestFields::invalid(u"children", u"must be a list"_s);
    if (qsizetype(children->size()) > kMaxChildren)
        return RequestFields::invalid(u"children", u"has more than 20 entries"_s);
    for (qsizetype i = 0; i < qsizetype(children->size()); ++i) {
        auto child = readChild((*children)[size_t(i)], i);
        if (!child) return child.error();
        onboarding.children.push_back(std::move(*child));
    }
    return onboarding;
}

// The second argument is the whole day, free and token time together: 3600 and 1800 give Day(3600,
// 5400, 1800), the last being the warning time.
Day day(qint64 limit, qint64 tokens) { return Day(limit, limit + tokens, kWarningSeconds); }

// Written by the App's own avatar record, so the App reads every child the onboarding
// makes (a hand-made map lacked fields the App requires, and each child then read as
// a broken record).
ValueMap avatarOf(const Child& child, const QString& userId, const QString& groupId) {
    const Day weekday = day(child.weekdayLimit, child.weekdayTokenLimit);
    const Day weekend = day(child.weekendLimit, child.weekendTokenLimit);
    AvatarFields fields;
    fields.allowances = Allowances(weekday, weekday, weekday, weekday, weekday, weekend, weekend);
    fields.groupId = groupId;
    fields.name = child.name;
    fields.avatarInitial = child.name.left(1).toUpper();
    fields.trustLevel = 0;
    fields.userId = userId;
    fields.illegalMultiplier = 1.0;
    fields.userType = UserType::CHILD;
    return *Avatar(std::move(fields)).forRequest();  // an avatar built here is never a placeholder
}

// The family's first mode, so that a child has a mode to choose on a computer from the
// start: every child may use it all day on every day, under the mode's usual defaults.
// Its daily limit is the longest day among the children (free plus token time), so it
// never ends a child's day before the child's own allowance does; that allowance still
// bounds each child. A blank name shows the built-in name in the family's language.
ValueMap starterMode(const std::vector<Child>& children, const QStringList& avatarIds) {
    // Weekday and weekend are compared apart, so they can come from different children: weekdays
    // of 5400 and 7200 with weekends of 10800 and 9000 give 7200 and 10800.
    qint64 weekday = 0, weekend = 0;
    for (const Child& child : children) {
        weekday = std::max(weekday, child.weekdayLimit + child.weekdayTokenLimit);
        weekend = std::max(weekend, child.weekendLimit + child.weekendTokenLimit);
    }
    // Free and whole time are equal, so the mode itself has no token part; 7200 gives Day(7200,
    // 7200, 900).
    const Day weekdays(weekday, weekday, kStarterModeWarningSeconds);
    const Day weekends(weekend, weekend, kStarterModeWarningSeconds);
    ProfileFields fields;
    fields.localizedName = QString::fromUtf16(kStarterModeName);
    fields.allowances = Allowances(weekdays, weekdays, weekdays, weekdays, weekdays, weekends, weekends);
    for (const QString& avatarId : avatarIds) fields.linkedSmartIds.append(u"avat_"_s + avatarId);
    fields.timeSlots = {TimeSlot(TimeSlot::weekdayKeys(), u"00:00:00"_s, u"00:00:00"_s, u"default"_s)};
    return *Profile(std::move(fields)).forRequest();  // a mode built here is never a placeholder
}

// Joins what was given: "Ann" and "Lee" give "Ann Lee", one alone stands without a space, and
// neither gives an empty text, on which the handler leaves the parent's name alone.
QString fullName(const Onboarding& onboarding) {
    QStringList parts;
    if (onboarding.nickname) parts << *onboarding.nickname;
    if (onboarding.familyName) parts << *onboarding.familyName;
    return parts.join(u' ');
}

}  // namespace

// The handler keeps a reference to the context, so the context must outlive the registered
// function. Caller::SignedIn is what allows *request.caller to be read without a check, since the
// registry answers 401 itself when there is no valid caller.
void addApplyOnboarding(const FunctionContext& context) {
    context.registry.add(
        u"applyOnBoardDataNew"_s,
        [&context = context](FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
            auto read = readOnboarding(request.body);
            if (!read) co_return read.error();
            const Onboarding onboarding = std::move(*read);
            // The account id comes from the body, so it is held against the token's account before
            // any document is read.
            if (auto member = requireAccount(*request.caller, onboarding.accountId); !member) co_return member.error();
            const QString parentId = request.caller->uid;
            // Taken once outside the transaction, so its body would write the same time if it had
            // to run again.
            const auto now = platform::Timestamp::fromMillisecondsSinceEpoch(context.clock.nowMillis());

            auto& documents = context.documents;
            auto building = documents.runTransaction<bool>(
                [&](platform::firestore::Transaction& transaction) -> QCoro::Task<Expected<bool>> {
                    const auto account = documents.collection(u"accounts"_s).doc(onboarding.accountId);
                    auto reading = transaction.get(account);
                    auto stored = co_await std::move(reading);
                    if (!stored) co_return stored.error();
                    if (!stored->exists())
                        co_return Error{QString(platform::errc::kNotFound), u"There is no such account"_s};
                    // Only an account still marked true is filled. For any other value, or none,
                    // the body stops without a write, yet the call answers as a success, so an App
                    // that sends its answers twice gets no error.
                    if (stored->data().value(u"autoGenerated") != Value(true)) co_return false;  // applied before

                    // Read before the first write, as a Firestore transaction requires, though the
                    // result is used only after the children are set.
                    const auto parent = documents.collection(u"users"_s).doc(parentId);
                    auto readingParent = transaction.get(parent);
                    auto parentUser = co_await std::move(readingParent);
                    if (!parentUser) co_return parentUser.error();

                    // A name the account already has wins over the family name sent: with "Smith"
                    // stored and "Jones" sent, the children's users list the account as "Smith"
                    // and its name stays.
                    const QString* storedName = stored->data().value(u"name").asText();
                    const bool named = storedName && !storedName->isEmpty();
                    const QString accountName = named ? *storedName : onboarding.familyName.value_or(QString());
                    // The children all join the same group, the first key of the map; without a
                    // group the id stays empty.
                    const ValueMap* groups = stored->data().value(u"groupsMap").asMap();
                    const QString groupId = groups && !groups->isEmpty() ? groups->keys().first() : QString();
                    QStringList avatarIds;
                    for (const Child& child : onboarding.children) {
                        // doc() without a name gives a new id at once, before anything is stored,
                        // so the user and the avatar can point at each other.
                        const auto user = documents.collection(u"users"_s).doc();
                        const auto avatar = account.collection(u"avatars"_s).doc();
                        avatarIds.append(avatar.id());
                        ValueMap metadata;
                        if (child.yearOfBirth) metadata.insert(u"yearOfBirth"_s, *child.yearOfBirth);
                        // Kept for the starter activities, which are not made here.
                        if (!child.templateIds.isEmpty()) {
                            ValueList ids;
                            for (const QString& id : child.templateIds) ids.push_back(id);
                            metadata.insert(u"onboardingTemplateIds"_s, ids);
                        }
                        transaction.set(user,
                                        ValueMap{{u"accountsMap"_s, ValueMap{{onboarding.accountId, accountName}}},
                                                 {u"avatarsMap"_s, ValueMap{{avatar.id(), child.name}}},
                                                 {u"email"_s, Value()},
                                                 {u"metadata"_s, metadata},
                                                 {u"name"_s, child.name}});
                        transaction.set(avatar, avatarOf(child, user.id(), groupId));
                    }
                    // Without children the mode would have zero allowances and be linked to
                    // nobody.
                    if (!onboarding.children.empty())
                        transaction.set(account.collection(u"profiles"_s).doc(),
                                        starterMode(onboarding.children, avatarIds));
                    // Only a parent whose user document exists is named: a document of a
                    // name alone would not be a user.
                    if (const QString name = fullName(onboarding); !name.isEmpty() && parentUser->exists())
                        transaction.update(parent, ValueMap{{u"name"_s, name}});
                    // The flag turns false in the same transaction that makes the children, so
                    // either both are stored or neither is, and a failed call can be sent again.
                    ValueMap changes{{u"autoGenerated"_s, false}, {u"updatedAt"_s, now}};
                    if (onboarding.lang) changes.insert(u"lang"_s, onboarding.lang->toLower());
                    if (onboarding.currency) changes.insert(u"currency"_s, *onboarding.currency);
                    if (!named && onboarding.familyName) changes.insert(u"name"_s, *onboarding.familyName);
                    // The dot makes this a path in an update: only that entry of analyticsData
                    // changes and its other entries stay.
                    if (onboarding.appVersion)
                        changes.insert(u"analyticsData.onboardingAppVersion"_s, *onboarding.appVersion);
                    transaction.update(account, changes);
                    co_return true;
                });
            auto built = co_await std::move(building);
            if (!built) co_return built.error();
            co_return FunctionResponse::json(ValueMap{{u"result"_s, Value()}});
        },
        FunctionRegistry::Caller::SignedIn);
}

}  // namespace server
