/*
 * Turns the record of a new family into its stored map and back, and gives the edits and the
 * progress checks of the onboarding wizard. The editors work on a copy and give that back, so a
 * caller has to keep the returned record, or the edit is lost. Edits to one child name it by its
 * position in the list, which shifts when a child is added or removed. Reading a child reports
 * trouble by exception, which the read of the whole record turns into a failed result.
 */
#include "app/model/onboarding_entity.h"

#include "app/model/record_fields.h"
#include "app/utils/loc_key.h"
#include "app/utils/parsing_utils.h"

#include <QUuid>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Random for each call and never stored. As equality of children includes the id, two reads of the
// same stored map give records that do not compare equal if they have children.
QString newOnboardingChildId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

OnboardingChildEntity::OnboardingChildEntity(int currentYear)
    : id(newOnboardingChildId()), age(defaultYearOfBirth(currentYear)) {}

OnboardingChildEntity OnboardingChildEntity::fromJson(const ValueMap& map, int currentYear) {
    // Starting from the constructor gives the child its new id, since the stored map carries none.
    OnboardingChildEntity child(currentYear);
    child.name = RecordFields::text(map, u"name");
    child.weekdayLimit = RecordFields::integerOr(map, u"weekdayLimit", kDefaultWeekdayLimit);
    child.weekendLimit = RecordFields::integerOr(map, u"weekendLimit", kDefaultWeekendLimit);
    child.weekdayTokenLimit = RecordFields::integerOr(map, u"weekdayTokenLimit", kDefaultWeekdayTokenLimit);
    child.weekendTokenLimit = RecordFields::integerOr(map, u"weekendTokenLimit", kDefaultWeekendTokenLimit);
    // The stored number is a year of birth, so the fallback must be a year too: without the key, a
    // read in 2024 gives 2018, not 6.
    child.age = int(RecordFields::integerOr(map, u"age", defaultYearOfBirth(currentYear)));
    child.activityTemplateIds = RecordFields::valueOrFail(ParsingUtils::parseStringSet(map, u"activityTemplateIds"));
    return child;
}

ValueMap OnboardingChildEntity::toJson() const {
    return ValueMap{{u"name"_s, name},
                    {u"weekdayLimit"_s, weekdayLimit},
                    {u"weekendLimit"_s, weekendLimit},
                    {u"weekdayTokenLimit"_s, weekdayTokenLimit},
                    {u"weekendTokenLimit"_s, weekendTokenLimit},
                    {u"age"_s, qint64(age)},
                    {u"activityTemplateIds"_s, Value(RecordFields::toValueList(activityTemplateIds))}};
}

OnboardingChildEntity OnboardingChildEntity::copyWith(const Changes& changes, int currentYear) const {
    OnboardingChildEntity copy = *this;
    RecordFields::keepOr(copy.name, changes.name);
    RecordFields::keepOr(copy.weekdayLimit, changes.weekdayLimit);
    RecordFields::keepOr(copy.weekendLimit, changes.weekendLimit);
    RecordFields::keepOr(copy.weekdayTokenLimit, changes.weekdayTokenLimit);
    RecordFields::keepOr(copy.weekendTokenLimit, changes.weekendTokenLimit);
    // Two layers of optional, so handled apart from the other fields. A given number is taken as a
    // year of birth and not converted, unlike the age passed to onChangeAge; an inner none in 2024
    // gives 2018.
    if (changes.age) copy.age = changes.age->value_or(defaultYearOfBirth(currentYear));
    RecordFields::keepOr(copy.activityTemplateIds, changes.activityTemplateIds);
    return copy;
}

std::optional<QString> OnboardingChildEntity::errorMessage() const {
    // Exactly one day still passes: 82800 s free and 3600 s token time make 86400 and give no
    // text, one second more gives it.
    if (!exceedsOneDay()) return std::nullopt;
    return locText(u"avatar_alowance_time_dialog"_s, u"error_more_then_24_hours"_s);
}

OnboardingEntity::OnboardingEntity(std::optional<bool> detailsCompleted, std::optional<QString> email,
                                   std::optional<QString> familyName, std::optional<QString> nickname, int currentYear,
                                   std::optional<std::vector<OnboardingChildEntity>> children)
    : nickname(std::move(nickname)),
      familyName(std::move(familyName)),
      email(std::move(email)),
      detailsCompleted(detailsCompleted) {
    // The parameter hides the member of the same name, hence this->. A list that is given but
    // empty stays empty; the default child is added only when no list is given.
    if (children)
        this->children = std::move(*children);
    else
        this->children.emplace_back(currentYear);
}

platform::Expected<OnboardingEntity> OnboardingEntity::fromJson(const ValueMap& map, int currentYear) {
    return RecordFields::guarded([&] {
        std::vector<OnboardingChildEntity> children;
        // One unreadable child fails the whole record, as the exception leaves the loop before
        // anything is returned.
        for (const Value& element : RecordFields::list(map, u"children"))
            children.push_back(
                OnboardingChildEntity::fromJson(RecordFields::elementMap(u"children", element), currentYear));
        return OnboardingEntity(RecordFields::optionalBool(map, u"detailsCompleted"),
                                RecordFields::optionalText(map, u"email"),
                                RecordFields::optionalText(map, u"familyName"),
                                RecordFields::optionalText(map, u"nickname"), currentYear, std::move(children));
    });
}

ValueMap OnboardingEntity::toJson() const {
    ValueList childForms;
    for (const OnboardingChildEntity& child : children) childForms.push_back(child.toJson());
    return ValueMap{{u"nickname"_s, RecordFields::optionalValue(nickname)},
                    {u"familyName"_s, RecordFields::optionalValue(familyName)},
                    {u"email"_s, RecordFields::optionalValue(email)},
                    {u"detailsCompleted"_s, RecordFields::optionalValue(detailsCompleted)},
                    {u"children"_s, Value(std::move(childForms))}};
}

OnboardingEntity OnboardingEntity::copyWith(const Changes& changes) const {
    OnboardingEntity copy = *this;
    // The outer optional says whether to change the field, the inner one is the new value, so a
    // caller can clear the nickname by passing an inner none.
    if (changes.nickname) copy.nickname = *changes.nickname;
    if (changes.familyName) copy.familyName = *changes.familyName;
    if (changes.detailsCompleted) copy.detailsCompleted = *changes.detailsCompleted;
    if (changes.children) copy.children = *changes.children;
    return copy;
}

// Shared by the editors of a single child. The edit runs on the copy's child, so this record stays
// as it was; an index outside the list skips the edit and gives an unchanged copy.
template <typename Edit>
OnboardingEntity OnboardingEntity::editChild(int index, Edit&& edit) const {
    OnboardingEntity copy = *this;
    if (index < 0 || index >= int(copy.children.size())) return copy;
    edit(copy.children[size_t(index)]);
    return copy;
}

OnboardingEntity OnboardingEntity::addChild(int currentYear) const {
    OnboardingChildEntity child(currentYear);
    // With no child to take limits from, the new one keeps the defaults its constructor set.
    if (!children.empty()) {
        const OnboardingChildEntity& first = children.front();
        child.weekdayLimit = first.weekdayLimit;
        child.weekendLimit = first.weekendLimit;
        child.weekdayTokenLimit = first.weekdayTokenLimit;
        child.weekendTokenLimit = first.weekendTokenLimit;
    }
    OnboardingEntity copy = *this;
    // Inserting at the front moves every other child up by one, so an index held from before the
    // call now names the child's former neighbour.
    copy.children.insert(copy.children.begin(), std::move(child));
    return copy;
}

OnboardingEntity OnboardingEntity::removeChild(int index) const {
    OnboardingEntity copy = *this;
    // An index outside the list changes nothing. The last child may go as well; getInitialStep
    // then answers INTRO_KIDS.
    if (index >= 0 && index < int(copy.children.size())) copy.children.erase(copy.children.begin() + index);
    return copy;
}

OnboardingEntity OnboardingEntity::onChangeChildName(const QString& name, int index) const {
    // Trimming here makes a name of blanks empty, which is what getInitialStep and isReadyToSubmit
    // test for.
    return editChild(index, [&](OnboardingChildEntity& child) { child.name = name.trimmed(); });
}

OnboardingEntity OnboardingEntity::onChangeAge(std::optional<int> age, int index, int currentYear) const {
    if (!age) return *this;
    return editChild(index, [&](OnboardingChildEntity& child) {
        // In 2024 an age of 9 is kept as 2015, and -1 as 2018. realKidAgeAt does the reverse
        // subtraction.
        child.age = *age == -1 ? OnboardingChildEntity::defaultYearOfBirth(currentYear) : currentYear - *age;
    });
}

OnboardingEntity OnboardingEntity::onChangeFreeTimeLimit(qint64 seconds, int index) const {
    return editChild(index, [&](OnboardingChildEntity& child) {
        // One choice sets both kinds of day, so different weekday and weekend limits, such as the
        // defaults of 3600 and 7200, become equal. The sum with the token time is not checked
        // here; errorMessage does that.
        child.weekdayLimit = seconds;
        child.weekendLimit = seconds;
    });
}

OnboardingEntity OnboardingEntity::onChangeTokenTimeLimit(qint64 seconds, int index) const {
    return editChild(index, [&](OnboardingChildEntity& child) {
        child.weekdayTokenLimit = seconds;
        child.weekendTokenLimit = seconds;
    });
}

OnboardingEntity OnboardingEntity::onChangeActivityTemplate(const std::optional<QString>& templateId, int index) const {
    return editChild(index, [&](OnboardingChildEntity& child) {
        // Entry 0 must exist before it is assigned. Later entries are kept. Even an entry of ""
        // makes the list non-empty, so getInitialStep no longer stops at ACTIVITIES for this
        // child.
        if (child.activityTemplateIds.isEmpty()) child.activityTemplateIds.append(QString());
        child.activityTemplateIds[0] = templateId.value_or(QString());
    });
}

OnboardingStep OnboardingEntity::getInitialStep() const {
    const auto blank = [](const std::optional<QString>& text) { return !text || text->isEmpty(); };
    // Only a stored false matches: an optional without a value does not equal false, so a record
    // that never had the flag goes on to the checks of its fields.
    if (detailsCompleted == false) return OnboardingStep::INTRO_DETAILS;
    if (blank(nickname) || blank(familyName) || blank(email)) return OnboardingStep::INTRO_DETAILS;
    if (children.empty()) return OnboardingStep::INTRO_KIDS;
    // Names are checked for all children before any template, so a nameless second child leads to
    // INTRO_KIDS even when the first one still lacks its template.
    for (const OnboardingChildEntity& child : children)
        if (child.name.isEmpty()) return OnboardingStep::INTRO_KIDS;
    for (const OnboardingChildEntity& child : children)
        if (child.activityTemplateIds.isEmpty()) return OnboardingStep::ACTIVITIES;
    return OnboardingStep::COMPARABLE_PRODUCTS;
}

// Asks for less than getInitialStep: neither detailsCompleted nor the templates count, so a record
// whose initial step is ACTIVITIES can already be ready.
bool OnboardingEntity::isReadyToSubmit() const {
    const auto blank = [](const std::optional<QString>& text) { return !text || text->isEmpty(); };
    if (blank(nickname) || blank(familyName) || blank(email)) return false;
    for (const OnboardingChildEntity& child : children)
        if (child.name.isEmpty()) return false;
    return true;
}
