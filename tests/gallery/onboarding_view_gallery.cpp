#include "app/ui/mobile_get_started/onboarding_view.h"
#include "app/widget/fields/input_field.h"
#include "tests/gallery/gallery_registry.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kOnboardingGallerySize(1100, 720);
constexpr int kOnboardingGalleryYear = 2025;

// The wizard over stand-ins that answer nothing: each picture is one step.
OnboardingView::Dependencies onboardingGalleryDependencies() {
    // The listeners passed in are dropped: the account source returns an empty subscription and
    // the template source returns none at all, so no value arrives from either.
    return {.account = [](auto) { return platform::Subscription(); },
            .templates = [](auto) -> std::optional<platform::Subscription> { return std::nullopt; },
            .finishedRoute = u"/desktop_post_login"_s};
}

OnboardingEntity onboardingGalleryRecord(int children) {
    std::vector<OnboardingChildEntity> kids;
    for (const QString& name : {u"Mia"_s, u"Noah"_s}) {
        // Tested before a child is added, so 0 gives an empty list, 1 gives Mia alone and 2 lets
        // the loop run out. A larger number still gives two, as there are two names.
        if (int(kids.size()) == children) break;
        OnboardingChildEntity child(kOnboardingGalleryYear);
        child.name = name;
        kids.push_back(child);
    }
    return OnboardingEntity(true, u"ann@example.org"_s, u"Lee"_s, u"Ann"_s, kOnboardingGalleryYear, kids);
}

OnboardingView* onboardingGalleryStep(OnboardingStep step, OnboardingEntity record) {
    auto* view = new OnboardingView({}, onboardingGalleryDependencies());
    view->setFixedSize(kOnboardingGallerySize);
    // The record was taken by value and is moved on here, so it must not be read after this call.
    view->showForGallery(std::move(record), step, {});
    return view;
}

QWidget* buildOnboardingFrameIntroPage() {
    // An optional that holds an empty text is not an empty optional: it asks copyWith for a blank
    // nickname.
    OnboardingEntity blank = onboardingGalleryRecord(1).copyWith({.nickname = std::optional<QString>(u""_s)});
    auto* refused = onboardingGalleryStep(OnboardingStep::DETAILS, blank);
    // The first name left blank, as Next shows it.
    if (auto* name = refused->findChild<QLineEdit*>(u"page_login::your_name_suggestion"_s))
        for (QWidget* up = name; up; up = up->parentWidget())
            if (auto* field = qobject_cast<InputField*>(up)) {
                // The edit is found by its object name, and the climb through its parents ends at
                // the nearest InputField, so one field is checked. If no such edit exists, the
                // step is shown unchecked.
                field->validate();
                break;
            }
    return gallery::page(
        {gallery::section(
             u"Introduction and details"_s,
             {{u"INTRO_DETAILS"_s, onboardingGalleryStep(OnboardingStep::INTRO_DETAILS, onboardingGalleryRecord(1))},
              {u"DETAILS"_s, onboardingGalleryStep(OnboardingStep::DETAILS, onboardingGalleryRecord(1))}}),
         gallery::section(
             u"Details refused, children introduced"_s,
             {{u"DETAILS, blank first name"_s, refused},
              {u"INTRO_KIDS"_s, onboardingGalleryStep(OnboardingStep::INTRO_KIDS, onboardingGalleryRecord(1))}})});
}

QWidget* buildOnboardingFrameEndPage() {
    return gallery::page({gallery::section(
        u"Testimonials and comparison"_s,
        {{u"TESTIMONIALS"_s, onboardingGalleryStep(OnboardingStep::TESTIMONIALS, onboardingGalleryRecord(1))},
         {u"COMPARABLE_PRODUCTS"_s,
          onboardingGalleryStep(OnboardingStep::COMPARABLE_PRODUCTS, onboardingGalleryRecord(1))}})});
}

// The children's steps in the frame: the dots count ACTIVITIES only with a child.
QWidget* buildOnboardingFrameKidsPage() {
    // The "25 hours" tile uses 72000 + 18000 = 90000 seconds, over the 86400 of a day. Each
    // onChange call returns a record, so chaining them carries both limits along.
    return gallery::page(
        {gallery::section(
             u"Children"_s,
             {{u"KIDS, one child"_s, onboardingGalleryStep(OnboardingStep::KIDS, onboardingGalleryRecord(1))},
              {u"KIDS, 25 hours a day"_s,
               onboardingGalleryStep(
                   OnboardingStep::KIDS,
                   onboardingGalleryRecord(1).onChangeFreeTimeLimit(20 * 3600, 0).onChangeTokenTimeLimit(5 * 3600, 0))},
              {u"KIDS, no child (no ACTIVITIES dot)"_s,
               onboardingGalleryStep(OnboardingStep::KIDS, onboardingGalleryRecord(0))}}),
         gallery::section(u"Activities"_s,
                          {{u"ACTIVITIES, two children"_s,
                            onboardingGalleryStep(OnboardingStep::ACTIVITIES, onboardingGalleryRecord(2))}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(onboarding_frame_intro, buildOnboardingFrameIntroPage)
KESTROVA_GALLERY_PAGE(onboarding_frame_end, buildOnboardingFrameEndPage)
KESTROVA_GALLERY_PAGE(onboarding_frame_kids, buildOnboardingFrameKidsPage)
