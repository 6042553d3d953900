/*
 * Builds gallery pages that show the children step and the activities step of onboarding in fixed
 * situations, plus the activity picture and the reward strip on their own. Small helpers make a
 * child, wrap children into a record and make activity templates. The page builders hand these to
 * real step widgets, frame each step at one size and group the results into titled sections. Birth
 * years are reckoned from the device clock, so the children keep their ages whichever year the
 * pages are built in.
 */
#include "app/ui/mobile_get_started/onboarding_activities_step.h"
#include "app/ui/mobile_get_started/onboarding_kids_step.h"
#include "app/utils/device_clock.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/ui_extension.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kOnboardingStepSize(520, 720);

int onboardingGalleryYear() { return DeviceClock::now().date().year(); }

// Both limits are in seconds, so 5400 is an hour and a half of free time and 1800 half an hour of
// token time. Each is used for weekdays and weekends alike.
OnboardingChildEntity onboardingGalleryChild(const QString& name, int age, qint64 free, qint64 token,
                                             QStringList templateIds = {}) {
    OnboardingChildEntity child(onboardingGalleryYear());
    child.name = name;
    // The field takes a year, not an age: with the clock in 2025, an age of 7 is stored as 2018.
    child.age = onboardingGalleryYear() - age;
    child.weekdayLimit = child.weekendLimit = free;
    child.weekdayTokenLimit = child.weekendTokenLimit = token;
    child.activityTemplateIds = std::move(templateIds);
    return child;
}

OnboardingEntity onboardingGalleryRecord(std::vector<OnboardingChildEntity> children) {
    return OnboardingEntity(true, u"pat@example.com"_s, u"Doe"_s, u"Pat"_s, onboardingGalleryYear(),
                            std::move(children));
}

ActivityTemplate onboardingGalleryTemplate(const QString& id, const QString& name, std::optional<QString> img,
                                           double tokens, double gems) {
    ActivityTemplate entry;
    entry.id = id;
    entry.templateContent.name = name;
    entry.templateContent.img = std::move(img);
    // The tags are the ages the template suits, as texts. Children of 7 and 8 therefore match
    // every template here, while the child of 3 matches none, which the "no template for the age"
    // tile relies on.
    entry.tags = {u"6"_s, u"7"_s, u"8"_s};
    // The reward takes gems second and tokens fourth, the reverse of this helper's own order: the
    // arguments 3, 1 become ActivityReward(0, 1, 0, 3).
    entry.reward = ActivityReward(0, gems, 0, tokens);
    return entry;
}

// The ids are what a child's activityTemplateIds refer to, so changing one here also means
// changing the children who have it chosen. Between them the entries cover a picture and none, and
// tokens and gems together, tokens alone and gems alone.
std::vector<ActivityTemplate> onboardingGalleryTemplates() {
    return {onboardingGalleryTemplate(u"t1"_s, u"Tidy your room"_s, u"avatars/_CAU_005.png"_s, 3, 1),
            onboardingGalleryTemplate(u"t2"_s, u"Read for twenty minutes"_s, std::nullopt, 2, 0),
            onboardingGalleryTemplate(u"t3"_s, u"Say thank you"_s, std::nullopt, 0, 2)};
}

// On the wizard's blue gradient, as the wizard shows it.
QWidget* onboardingGallerySized(QWidget* step) {
    QWidget* page = UIExtension::wrapGradientNew(step);
    // The size is fixed on the gradient wrapper, not on the step, so each framed tile measures 520
    // by 720 whatever size the step would ask for.
    page->setFixedSize(kOnboardingStepSize);
    return page;
}

QWidget* buildOnboardingKidsOneGalleryPage() {
    // The first tile holds a child as its constructor leaves it, with no name or limits set here;
    // the second holds one that is filled in.
    return gallery::page({gallery::section(
        u"Children step"_s, {{u"new record"_s, onboardingGallerySized(new OnboardingKidsStep(onboardingGalleryRecord(
                                                   {OnboardingChildEntity(onboardingGalleryYear())})))},
                             {u"one child"_s, onboardingGallerySized(new OnboardingKidsStep(onboardingGalleryRecord(
                                                  {onboardingGalleryChild(u"Mia"_s, 7, 5400, 1800)})))}})});
}

QWidget* buildOnboardingKidsTwoGalleryPage() {
    // The first child has no name and the second is complete, so a single row is at fault.
    auto* missingName = new OnboardingKidsStep(onboardingGalleryRecord(
        {onboardingGalleryChild(QString(), 4, 3600, 1800), onboardingGalleryChild(u"Mia"_s, 7, 5400, 1800)}));
    // Nobody presses a button in a gallery picture, so the check is run by hand before the step is
    // framed.
    missingName->validate();
    return gallery::page({gallery::section(
        u"Children step"_s,
        {{u"two children"_s,
          onboardingGallerySized(new OnboardingKidsStep(onboardingGalleryRecord(
              {onboardingGalleryChild(u"Leo"_s, 9, 7200, 3600), onboardingGalleryChild(u"Mia"_s, 7, 5400, 1800)})))},
         {u"a name missing"_s, onboardingGallerySized(missingName)},
         {u"no children"_s, onboardingGallerySized(new OnboardingKidsStep(onboardingGalleryRecord({})))}})});
}

QWidget* buildOnboardingKidsErrorGalleryPage() {
    // Each limit fits into a day by itself; it is the sum that does not: 72000 + 18000 = 90000
    // seconds, against 86400 in a day.
    auto* step =
        new OnboardingKidsStep(onboardingGalleryRecord({onboardingGalleryChild(u"Mia"_s, 7, 20 * 3600, 5 * 3600)}));
    step->validate();
    return gallery::page(
        {gallery::section(u"Children step: more than a day"_s, {{u"20 h + 5 h"_s, onboardingGallerySized(step)}})});
}

QWidget* buildOnboardingActivitiesOneGalleryPage() {
    // Mia is 7 and has t1 chosen, which is in the template list. Sam is 3 and gets the same list,
    // so the age is what leaves him without a match.
    return gallery::page({gallery::section(
        u"Activities step"_s,
        {{u"one child, chosen"_s,
          onboardingGallerySized(new OnboardingActivitiesStep(
              onboardingGalleryRecord({onboardingGalleryChild(u"Mia"_s, 7, 3600, 1800, {u"t1"_s})}),
              onboardingGalleryTemplates()))},
         {u"no template for the age"_s, onboardingGallerySized(new OnboardingActivitiesStep(
                                            onboardingGalleryRecord({onboardingGalleryChild(u"Sam"_s, 3, 3600, 1800)}),
                                            onboardingGalleryTemplates()))}})});
}

QWidget* buildOnboardingActivitiesTwoGalleryPage() {
    // Captions are paired with widgets in the same shape the other builders pass inline, so these
    // lists can go straight to gallery::section.
    std::vector<std::pair<QString, QWidget*>> tiles;
    // No imageUrl is given, which is what makes this the placeholder. Fields left out of these
    // braces keep their defaults, and those given must follow the order in which the struct
    // declares them.
    tiles.emplace_back(u"placeholder"_s, new ActivityImageWidgetNew({.radius = 12, .size = 48}));
    tiles.emplace_back(u"built-in"_s,
                       new ActivityImageWidgetNew({.imageUrl = u"avatars/_CAU_005.png"_s, .radius = 12}));
    tiles.emplace_back(u"selected"_s,
                       new ActivityImageWidgetNew(
                           {.imageUrl = u"avatars/_CAU_011.png"_s, .radius = 16, .size = 72, .isSelected = true}));
    tiles.emplace_back(u"no border"_s, new ActivityImageWidgetNew({.radius = 16, .size = 72, .noBorder = true}));
    std::vector<std::pair<QString, QWidget*>> strips;
    strips.emplace_back(
        u"SMALL"_s, new ActivityRewards(
                        {.reward = ActivityReward(0, 1, 0, 3), .size = RewardSizeEnum::SMALL, .displayName = u"a"_s}));
    // This strip pairs a four-digit token amount with one negative and one positive bonus.
    strips.emplace_back(u"NORMAL, bonuses"_s, new ActivityRewards({.reward = ActivityReward(0, 2, 0, 1500),
                                                                   .bonuses = ActivityBonuses(-1, 2),
                                                                   .displayName = u"b"_s}));
    // Half a gem shows how a fractional amount is written.
    strips.emplace_back(
        u"BIG"_s, new ActivityRewards(
                      {.reward = ActivityReward(0, 0.5, 0, 4), .size = RewardSizeEnum::BIG, .displayName = u"c"_s}));
    // Each child has a different template chosen, t3 for Leo and t1 for Mia, so a mix-up of the
    // two would show.
    return gallery::page(
        {gallery::section(u"Activities step"_s,
                          {{u"two children"_s,
                            onboardingGallerySized(new OnboardingActivitiesStep(
                                onboardingGalleryRecord({onboardingGalleryChild(u"Leo"_s, 8, 3600, 1800, {u"t3"_s}),
                                                         onboardingGalleryChild(u"Mia"_s, 7, 3600, 1800, {u"t1"_s})}),
                                onboardingGalleryTemplates()))}}),
         gallery::section(u"Activity picture"_s, tiles), gallery::section(u"Reward strip"_s, strips)});
}

}  // namespace

// The builders are in an unnamed namespace and can be named in this source file alone, so their
// registrations have to stay here too.
KESTROVA_GALLERY_PAGE(onboarding_kids_one, buildOnboardingKidsOneGalleryPage)
KESTROVA_GALLERY_PAGE(onboarding_kids_two, buildOnboardingKidsTwoGalleryPage)
KESTROVA_GALLERY_PAGE(onboarding_kids_error, buildOnboardingKidsErrorGalleryPage)
KESTROVA_GALLERY_PAGE(onboarding_activities_one, buildOnboardingActivitiesOneGalleryPage)
KESTROVA_GALLERY_PAGE(onboarding_activities_two, buildOnboardingActivitiesTwoGalleryPage)
