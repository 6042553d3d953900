#pragma once

#include "app/utils/enum_support.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The steps of the onboarding wizard, in the order it shows them.
KESTROVA_ENUM(OnboardingStep, INTRO_DETAILS, DETAILS, INTRO_KIDS, KIDS, ACTIVITIES, TESTIMONIALS, COMPARABLE_PRODUCTS)

// How the parent heard of the service, stored by name.
KESTROVA_ENUM(UserSource, SEARCH_ENGINE, APPLE_GOOGLE_STORE_SEARCH, AI_RECOMMENDATION, FRIEND_RECOMMENDATION, BLOG_POST,
              GOOGLE_AD, YOUTUBE_AD, FACEBOOK_AD, OTHER_SOCIAL_MEDIA, OTHER)

// One child of a new family as the onboarding wizard collects it. `age` holds the
// child's year of birth, as the stored form always has; the rules that depend on the
// calendar take the current local year as an argument.
class OnboardingChildEntity {
public:
    static constexpr qint64 kDefaultWeekdayLimit = 3600;
    static constexpr qint64 kDefaultWeekendLimit = 7200;
    static constexpr qint64 kDefaultWeekdayTokenLimit = 1800;
    static constexpr qint64 kDefaultWeekendTokenLimit = 3600;
    static constexpr int kDefaultAge = 6;
    static constexpr qint64 kOneDaySeconds = 86400;

    static int defaultYearOfBirth(int currentYear) { return currentYear - kDefaultAge; }

    // A child with every default and a new id.
    explicit OnboardingChildEntity(int currentYear);

    // A stored child: "name" is required; the other keys fall back to their defaults
    // when missing or null. Throws RecordFormatError for the enclosing read.
    static OnboardingChildEntity fromJson(const platform::ValueMap& map, int currentYear);
    // Every key but the id, which lives only as long as the wizard's run.
    platform::ValueMap toJson() const;

    struct Changes {
        std::optional<QString> name;
        std::optional<qint64> weekdayLimit;
        std::optional<qint64> weekendLimit;
        std::optional<qint64> weekdayTokenLimit;
        std::optional<qint64> weekendTokenLimit;
        // Outer absent: keep; inner absent: no age given, so the default year.
        std::optional<std::optional<int>> age;
        std::optional<QStringList> activityTemplateIds;
    };
    // Keeps the id.
    OnboardingChildEntity copyWith(const Changes& changes, int currentYear) const;

    int realKidAgeAt(int currentYear) const { return currentYear - age; }
    // Whether the weekday free and token time add up to more than a day.
    bool exceedsOneDay() const { return weekdayLimit + weekdayTokenLimit > kOneDaySeconds; }
    // The text shown for a child whose weekday times add up to more than a day.
    std::optional<QString> errorMessage() const;

    friend bool operator==(const OnboardingChildEntity&, const OnboardingChildEntity&) = default;

    QString id;
    QString name;
    qint64 weekdayLimit = kDefaultWeekdayLimit;
    qint64 weekendLimit = kDefaultWeekendLimit;
    qint64 weekdayTokenLimit = kDefaultWeekdayTokenLimit;
    qint64 weekendTokenLimit = kDefaultWeekendTokenLimit;
    int age = 0;  // year of birth
    QStringList activityTemplateIds;
};

// The onboarding record of a new family, kept on the device until it is sent to the
// back end, which then builds the family. Immutable: every editor gives a new record.
class OnboardingEntity {
public:
    // Without a children list the record starts with one default child.
    OnboardingEntity(std::optional<bool> detailsCompleted, std::optional<QString> email,
                     std::optional<QString> familyName, std::optional<QString> nickname, int currentYear,
                     std::optional<std::vector<OnboardingChildEntity>> children = std::nullopt);

    // A stored record: "children" is required, each child needs its "name"; a field of
    // the wrong kind is an error.
    static platform::Expected<OnboardingEntity> fromJson(const platform::ValueMap& map, int currentYear);
    // {"nickname", "familyName", "email", "detailsCompleted", "children"}.
    platform::ValueMap toJson() const;

    struct Changes {
        std::optional<std::optional<QString>> nickname;
        std::optional<std::optional<QString>> familyName;
        std::optional<std::optional<bool>> detailsCompleted;
        std::optional<std::vector<OnboardingChildEntity>> children;
    };
    // The e-mail address always stays.
    OnboardingEntity copyWith(const Changes& changes) const;

    // A new child at the top, with the first child's four limits when there is one.
    OnboardingEntity addChild(int currentYear) const;
    OnboardingEntity removeChild(int index) const;
    OnboardingEntity onChangeChildName(const QString& name, int index) const;
    // None: unchanged; -1: no age, so the default year of birth; else the year of birth
    // for that age.
    OnboardingEntity onChangeAge(std::optional<int> age, int index, int currentYear) const;
    OnboardingEntity onChangeFreeTimeLimit(qint64 seconds, int index) const;
    OnboardingEntity onChangeTokenTimeLimit(qint64 seconds, int index) const;
    // Entry 0 of the child's templates becomes the template's id ("" without one).
    OnboardingEntity onChangeActivityTemplate(const std::optional<QString>& templateId, int index) const;

    // The first step that is still incomplete.
    OnboardingStep getInitialStep() const;
    bool isReadyToSubmit() const;

    friend bool operator==(const OnboardingEntity&, const OnboardingEntity&) = default;

    std::optional<QString> nickname;
    std::optional<QString> familyName;
    std::optional<QString> email;
    std::optional<bool> detailsCompleted;
    std::vector<OnboardingChildEntity> children;

private:
    template <typename Edit>
    OnboardingEntity editChild(int index, Edit&& edit) const;
};
