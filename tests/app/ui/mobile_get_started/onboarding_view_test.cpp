/*
 * Drives the onboarding wizard through its buttons, keys and child records, and checks which step
 * it shows, what it saves and where it leads. Most tests use one fixture whose fields both feed
 * the wizard's dependencies and log its calls: a test sets the fields, builds the view with
 * showWizard, presses Next or Back, then reads the logs. Inputs such as the stored record, the
 * account id and the query parameters have to be in place before the view is built. A smaller
 * fixture at the end builds the same view through the application's route, with the container's
 * preferences and analytics sink.
 */
#include "app/ui/mobile_get_started/onboarding_view.h"
#include "app/constants/generated_environment.h"
#include "app/main/globals_provider.h"
#include "app/model/record_log.h"
#include "app/root/screen_routes.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/global_data_holder.h"
#include "app/ui/mobile_get_started/onboarding_activities_step.h"
#include "app/ui/mobile_get_started/onboarding_kids_step.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/checkbox_text_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/prod/waiting_screen.h"
#include "platform/sinks/analytics_sink.h"
#include "platform/value/value_json.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/contrast_ratio.h"
#include "tests/support/screen_test.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// One year serves both the records and the children inside them, so a child built on its own
// matches the record it is put into.
constexpr int kWizardYear = 2025;

// Leaving out the templates gives a named child with an empty template list, which is the
// difference between NamedWithoutTemplate and Complete.
OnboardingChildEntity wizardChild(const QString& name, QStringList templates = {}) {
    OnboardingChildEntity child(kWizardYear);
    child.name = name;
    child.activityTemplateIds = std::move(templates);
    return child;
}

// The records the wizard resumes from.
enum class WizardRecord {
    // Details not completed, though both names are already filled in, so Next can pass the details
    // step without any typing.
    Fresh,
    DetailsNoChildren,
    // Has one child, but without a name; the tests name it with onChangeChildName at index 0 or
    // remove it with removeChild(0).
    DetailsUnnamedChild,
    NamedWithoutTemplate,
    Complete,
    // The details flag is absent rather than false. With the name texts present the wizard is
    // expected to resume at INTRO_KIDS, as if the flag were true.
    NullDetailsFlag
};

// Every record shares the same email, names and year, so a difference in where the wizard opens
// comes from the details flag and the children alone. The third argument is the family name "Lee"
// and the fourth the nickname "Ann".
OnboardingEntity wizardRecord(WizardRecord kind) {
    const QString email = u"ann@example.org"_s;
    switch (kind) {
    case WizardRecord::Fresh: return OnboardingEntity(false, email, u"Lee"_s, u"Ann"_s, kWizardYear);
    case WizardRecord::DetailsNoChildren:
        // The empty vector has to be spelt out. Without that argument, as in DetailsUnnamedChild
        // below, the record starts with one unnamed child, and the ACTIVITIES step would then be
        // allowed.
        return OnboardingEntity(true, email, u"Lee"_s, u"Ann"_s, kWizardYear, std::vector<OnboardingChildEntity>{});
    case WizardRecord::DetailsUnnamedChild: return OnboardingEntity(true, email, u"Lee"_s, u"Ann"_s, kWizardYear);
    case WizardRecord::NamedWithoutTemplate:
        return OnboardingEntity(true, email, u"Lee"_s, u"Ann"_s, kWizardYear,
                                std::vector<OnboardingChildEntity>{wizardChild(u"Mia"_s)});
    case WizardRecord::Complete:
        return OnboardingEntity(true, email, u"Lee"_s, u"Ann"_s, kWizardYear,
                                std::vector<OnboardingChildEntity>{wizardChild(u"Mia"_s, {u"t1"_s})});
    case WizardRecord::NullDetailsFlag: return OnboardingEntity(std::nullopt, email, u"Lee"_s, u"Ann"_s, kWizardYear);
    }
    // Reached only by a value outside the enumerators; it gives the function a result on every
    // path while the switch keeps no default case.
    return OnboardingEntity(false, email, std::nullopt, std::nullopt, kWizardYear);
}

// What an edit on the children's cards does: the step shows the record and tells the wizard.
void editChildren(OnboardingKidsStep* kids, const OnboardingEntity& record) {
    // The step gets the record before the signal goes out, so the card and the wizard hold the
    // same children by the time a following Next looks at them.
    kids->setRecord(record);
    Q_EMIT kids->recordChanged(record);
}

// The wizard over stand-ins for its services: each records what it was asked.
class OnboardingViewTest : public ScreenTest {
protected:
    // The lambdas capture the fixture itself, so a test can change a field such as submitAnswer or
    // confirmSignOut while the wizard is open and the next call sees the new value.
    OnboardingView::Dependencies dependencies() {
        return {
            .account = liveSourceOf(account),
            .templates = [this](std::function<void(const OnboardingView::Dependencies::Templates&)> listener)
                -> std::optional<platform::Subscription> {
                // No subscription stands for an account that is not bound yet. The listener stays
                // empty, which showWizard uses to skip the delivery of templates.
                if (!accountBound) return std::nullopt;
                templatesListener = std::move(listener);
                // Ending the subscription empties the listener, so a test cannot call into a view
                // that has stopped listening.
                return platform::Subscription([this] { templatesListener = {}; });
            },
            .loadRecord = [this]() -> QCoro::Task<std::optional<OnboardingEntity>> {
                // A copy: the coroutine's return moves its value out.
                std::optional<OnboardingEntity> copy = stored;
                co_return copy;
            },
            .saveRecord = [this](OnboardingEntity record) -> QCoro::Task<bool> {
                // Two effects: saves keeps the history of each save in order, while stored holds
                // the latest record, the one a later loadRecord would return.
                saves.push_back(record);
                stored = record;
                co_return true;
            },
            .cleanRecord = [this]() -> QCoro::Task<void> {
                ++cleans;
                // After cleaning, loadRecord answers nullopt, the same as for a user who never
                // began the wizard.
                stored.reset();
                co_return;
            },
            .urlQueryParams = [this] { return queryParams; },
            .updateAccount =
                [this](const QString& id, const platform::ValueMap& fields) {
                    accountUpdates.push_back({id, fields});
                },
            .submit = [this](OnboardingEntity record, QString id) -> QCoro::Task<std::optional<QString>> {
                // The record is logged before the answer is given, so failed submissions count in
                // submitted as well. A null answer means success and a text is the message to
                // show.
                submitted.push_back({record, id});
                std::optional<QString> answer = submitAnswer;
                co_return answer;
            },
            .logEvent = [this](GaEvents event) { events.append(enumName(event)); },
            .signOutWithConfirm = [this](std::function<void(bool)> told) -> QCoro::Task<void> {
                ++signOutsAsked;
                // The wizard hears the answer before the sign-out is counted, so whatever it does
                // on confirmation runs while signedOut still has its old value.
                told(confirmSignOut);
                if (confirmSignOut) ++signedOut;
                co_return;
            },
            .navigateToSplash = [this] { routes.append(u"/"_s); },
            .replaceTo = [this](const QString& route) { routes.append(route); },
            .finishedRoute = u"/desktop_post_login"_s,
            .testimonialsUrl = QUrl(u"https://www.example.org/testimonials"_s),
            .openUrl = [this](const QUrl& url) { opened.append(url.toString()); },
            .makeLangSelector = {},
        };
    }
    AccountFacts facts() {
        // The account id is a live source over the fixture's controller, so
        // accountId.add(std::nullopt) takes the id away from the wizard. The other facts are left
        // empty.
        return {.isSuperAdmin = {}, .isManager = {}, .accountId = liveSourceOf(accountId), .logError = {}};
    }

    // The wizard over `record`, shown once the templates have come.
    OnboardingView* showWizard(std::optional<OnboardingEntity> record) {
        // The record goes in first because the view loads it on its own once it is built. Passing
        // nullopt leaves nothing to resume from.
        stored = std::move(record);
        auto* toasts = new QWidget(&window());
        // The overlay is given the name that TopToast defines for it and covers the whole window,
        // so that toasts have a layer in this window and toastTexts can find them there.
        toasts->setObjectName(QString::fromUtf16(TopToast::kOverlayName));
        toasts->setGeometry(window().rect());
        auto* page = show(new OnboardingView(facts(), dependencies()));
        // EXPECT is used instead of ASSERT here because the function returns a pointer, and a
        // gtest ASSERT can only leave a function that returns void.
        EXPECT_TRUE(waitUntil([&] { return page->initialized(); }));
        // With a listener, an empty template list is enough to bring up the steps. Without one, as
        // when accountBound is false, the page is returned while it still waits.
        if (templatesListener) {
            templatesListener(std::vector<ActivityTemplate>{});
            EXPECT_TRUE(waitUntil([&] { return page->showsSteps() && find(u"tid_onboarding_steps"_s)->isVisible(); }));
        }
        return page;
    }
    void pressNext(OnboardingView* page) {
        // The button is looked up on each press instead of being kept by the test. A failed ASSERT
        // leaves only this helper; the calling test carries on.
        QWidget* next = find(u"page_login::next_button"_s);
        ASSERT_TRUE(next);
        QTest::mouseClick(next, Qt::LeftButton);
        // Saving and submitting run as coroutines, so the click returning does not mean that they
        // are done. The wait ends when the button is no longer busy, and the drained events let
        // queued updates land before the caller checks the step.
        waitUntil([&] { return !static_cast<ProgressButton*>(next)->isBusy(); });
        testing_support::drainEvents();
        (void)page;
    }
    void pressBack() {
        QWidget* back = find(u"tid_onboarding_back"_s);
        ASSERT_TRUE(back);
        QTest::mouseClick(back, Qt::LeftButton);
        // Back uses the same wait as Next, since on the first step it runs the sign-out coroutine
        // and elsewhere it changes the step.
        waitUntil([&] { return !static_cast<ProgressButton*>(back)->isBusy(); });
        testing_support::drainEvents();
    }
    QStringList toastTexts() {
        // Reads the toasts from the whole window, so texts from earlier presses are included while
        // their widgets exist; callers therefore check with contains and not for an exact list.
        QStringList texts;
        // A toast is named by its text for screen readers.
        for (auto* toast : window().findChildren<DismissibleToast*>()) texts.append(toast->accessibleName());
        return texts;
    }
    InputField* field(const QString& id) {
        // The id may belong to a widget inside the input field, so the search begins at that
        // widget and climbs through its parents to the first InputField. It gives null when the id
        // is not found or no parent is one.
        for (QWidget* up = find(id); up; up = up->parentWidget())
            if (auto* found = qobject_cast<InputField*>(up)) return found;
        return nullptr;
    }
    void tick(const QString& source) {
        // The source is the enumerator's name, for example "BLOG_POST" finds
        // "tid_user_source_BLOG_POST". The click goes to the inner checkbox, the part the user
        // toggles.
        auto* box = find<CheckboxTextField>(u"tid_user_source_"_s + source);
        ASSERT_TRUE(box);
        box->checkbox()->click();
    }

    // Starts without a value; a test that adds an account plays the part of the account stream
    // sending data while the wizard is open.
    ValueStreamController<Account> account;
    // Starts with "acc1", the id expected in the account updates and submissions. Adding nullopt
    // removes it.
    ValueStreamController<QString> accountId{std::optional<QString>(u"acc1"_s)};
    // Has to be set to false before showWizard to have an effect, because it is read when the
    // wizard subscribes to the templates.
    bool accountBound = true;
    // Empty until the wizard subscribes and again after the subscription ends. Calling it delivers
    // either a template list or an error.
    std::function<void(const OnboardingView::Dependencies::Templates&)> templatesListener;
    std::optional<OnboardingEntity> stored;
    std::vector<OnboardingEntity> saves;
    int cleans = 0;
    std::optional<QString> queryParams;
    std::vector<std::pair<QString, platform::ValueMap>> accountUpdates;
    std::vector<std::pair<OnboardingEntity, QString>> submitted;
    // Null lets the submission succeed; a text makes it fail with that text as the message.
    std::optional<QString> submitAnswer;
    QStringList events;
    bool confirmSignOut = false;
    int signOutsAsked = 0;
    int signedOut = 0;
    // Collects both kinds of navigation in one list, "/" for the splash screen and the route given
    // to replaceTo, so an empty list means that the wizard has not left.
    QStringList routes;
    QStringList opened;
};

// ---- Where the wizard opens and where Next and Back lead ----

struct WizardWalkCase {
    // Becomes the end of the gtest name, so it must be unique within the suite and made of letters
    // and digits.
    const char* name;
    WizardRecord record;
    OnboardingStep opensAt;
    QString presses;  // N: Next, B: Back, M: name the first child "Mia" on its card, in order
    OnboardingStep endsAt;
    size_t dots;  // the allowed steps and the extra dot
    QStringList events;
};

class WizardWalkTest : public OnboardingViewTest, public testing::WithParamInterface<WizardWalkCase> {};

TEST_P(WizardWalkTest, OpensAtTheFirstIncompletePartAndMovesOverTheAllowedSteps) {
    const WizardWalkCase& c = GetParam();
    // Opening counts as arriving at a step, so the first expected event is logged here, before any
    // press.
    OnboardingView* page = showWizard(wizardRecord(c.record));
    ASSERT_TRUE(page->showsSteps());
    EXPECT_EQ(enumName(page->currentStep()), enumName(c.opensAt));
    for (QChar press : c.presses) {
        if (press == u'N') pressNext(page);
        if (press == u'B') pressBack();
        if (press == u'M') {
            auto* kids = window().findChild<OnboardingKidsStep*>();
            ASSERT_TRUE(kids);
            // Builds on the wizard's current record, not on the one it opened with, so changes
            // made by earlier presses are kept. The card exists only on KIDS, so an M must follow
            // the presses that lead there.
            editChildren(kids, page->record()->onChangeChildName(u"Mia"_s, 0));
        }
    }
    // Each press already waits for its button; this last wait covers a step change that lands a
    // little later, and the streamed name shows where the wizard stood if it never came.
    EXPECT_TRUE(waitUntil([&] { return page->currentStep() == c.endsAt; }))
        << enumName(page->currentStep()).toStdString();
    EXPECT_EQ(page->dots().size(), c.dots);
    // The body must be the very widget found under the final step's id, so a leftover body from an
    // earlier step would not pass.
    EXPECT_EQ(find(u"tid_onboarding_step_"_s + enumName(c.endsAt)), page->stepBody());
    EXPECT_EQ(events, c.events);
    // A step shown by Back saved nothing: only the Next presses saved.
    EXPECT_EQ(saves.size(), size_t(c.presses.count(u'N')));
}

// The dots show whether ACTIVITIES is allowed: the seven steps and the extra dot give 8, and
// without children ACTIVITIES drops out, giving 7. Events are logged on opening and on forward
// moves only, so "BN" from ACTIVITIES lists that step twice and leaves out the KIDS step reached
// by Back. Where a case presses N, the save count grows by one for each.
INSTANTIATE_TEST_SUITE_P(
    Onboarding, WizardWalkTest,
    testing::Values(WizardWalkCase{"FreshOpensOnTheIntroduction",
                                   WizardRecord::Fresh,
                                   OnboardingStep::INTRO_DETAILS,
                                   u""_s,
                                   OnboardingStep::INTRO_DETAILS,
                                   8,
                                   {u"ONBOARDING_INTRO_DETAILS"_s}},
                    WizardWalkCase{"DetailsDoneWithoutChildrenSkipsActivities",
                                   WizardRecord::DetailsNoChildren,
                                   OnboardingStep::INTRO_KIDS,
                                   u"NN"_s,
                                   OnboardingStep::TESTIMONIALS,
                                   7,
                                   {u"ONBOARDING_INTRO_KIDS"_s, u"ONBOARDING_KIDS"_s, u"ONBOARDING_TESTIMONIALS"_s}},
                    WizardWalkCase{"WithAChildKidsLeadsToActivities",
                                   WizardRecord::DetailsUnnamedChild,
                                   OnboardingStep::INTRO_KIDS,
                                   u"NMN"_s,
                                   OnboardingStep::ACTIVITIES,
                                   8,
                                   {u"ONBOARDING_INTRO_KIDS"_s, u"ONBOARDING_KIDS"_s, u"ONBOARDING_ACTIVITIES"_s}},
                    WizardWalkCase{"NullDetailsFlagWithTheTextsResumesPastTheDetails",
                                   WizardRecord::NullDetailsFlag,
                                   OnboardingStep::INTRO_KIDS,
                                   u""_s,
                                   OnboardingStep::INTRO_KIDS,
                                   8,
                                   {u"ONBOARDING_INTRO_KIDS"_s}},
                    WizardWalkCase{"NamedChildrenWithoutTemplatesOpenOnActivities",
                                   WizardRecord::NamedWithoutTemplate,
                                   OnboardingStep::ACTIVITIES,
                                   u"BB"_s,
                                   OnboardingStep::INTRO_KIDS,
                                   8,
                                   {u"ONBOARDING_ACTIVITIES"_s}},
                    WizardWalkCase{"BackThenNextLogsOnlyTheForwardSteps",
                                   WizardRecord::NamedWithoutTemplate,
                                   OnboardingStep::ACTIVITIES,
                                   u"BN"_s,
                                   OnboardingStep::ACTIVITIES,
                                   8,
                                   {u"ONBOARDING_ACTIVITIES"_s, u"ONBOARDING_ACTIVITIES"_s}},
                    WizardWalkCase{"IntroductionToDetails",
                                   WizardRecord::Fresh,
                                   OnboardingStep::INTRO_DETAILS,
                                   u"N"_s,
                                   OnboardingStep::DETAILS,
                                   8,
                                   {u"ONBOARDING_INTRO_DETAILS"_s, u"ONBOARDING_DETAILS"_s}}),
    [](const testing::TestParamInfo<WizardWalkCase>& info) { return std::string(info.param.name); });

// The order of the dots is INTRO_DETAILS, DETAILS, INTRO_KIDS, KIDS, ACTIVITIES, TESTIMONIALS,
// COMPARABLE_PRODUCTS and the extra dot, so a finished details part opens with index 2 lit.
TEST_F(OnboardingViewTest, TheDotsFollowTheAllowedStepsAndLightTheCurrentOne) {
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::DetailsUnnamedChild));
    const auto dots = page->dots();
    ASSERT_EQ(dots.size(), 8u);
    // Large for DETAILS, KIDS and ACTIVITIES and for the extra dot; lit only at INTRO_KIDS.
    const std::vector<bool> large{false, true, false, true, true, false, false, true};
    for (size_t i = 0; i < dots.size(); ++i) {
        EXPECT_EQ(dots[i].large, large[i]) << i;
        EXPECT_EQ(dots[i].lit, i == 2) << i;
    }
    // Four large dots of 12, four small ones of 7 and the seven gaps of 16 between eight dots: 48
    // + 28 + 112 = 188 pixels.
    EXPECT_EQ(get(u"tid_onboarding_dots"_s).width(), 4 * 12 + 4 * 7 + 7 * 16);
}

// ---- The introduction's pills show their whole text ----

// The English texts of a page from the seed table, for a test that measures them.
void loadEnglishPage(testing_support::ScopedTexts& texts, const QString& page) {
    // The path starts from the source directory set at build time, so the test does not depend on
    // the directory it is run from.
    QFile file(QString::fromUtf8(KESTROVA_SOURCE_DIR) + u"/app/assets/texts_en.json"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto parsed = platform::parseJson(QByteArrayView(file.readAll()));
    ASSERT_TRUE(parsed && parsed->asMap());
    // Addresses have the form page::key. For "page_login::intro_details_1" the page has 10
    // characters, so mid(12) skips it and the two colons and leaves "intro_details_1". Entries of
    // other pages and values that are not text are passed over.
    for (const auto& [address, text] : *parsed->asMap())
        if (address.startsWith(page + u"::"_s) && text.asText())
            texts.add(page, address.mid(page.size() + 2), *text.asText());
}

struct PillWindowCase {
    const char* name;
    QSize window;
};

class IntroPillsTest : public OnboardingViewTest, public testing::WithParamInterface<PillWindowCase> {};

TEST_P(IntroPillsTest, EveryPillShowsItsWholeTextInsideThePage) {
    testing_support::ScopedTexts texts;
    // Comes before the wizard is built so that its labels are created with the real English texts;
    // the lengths are what this test measures. The texts object must live until the last check, as
    // locText reads the same texts below.
    loadEnglishPage(texts, u"page_login"_s);
    // Resized before the page is shown, so the first layout is already the one for this window
    // size.
    window().resize(GetParam().window);
    showWizard(wizardRecord(WizardRecord::Fresh));
    testing_support::drainEvents();
    QWidget& step = get(u"tid_onboarding_step_INTRO_DETAILS"_s);
    for (int i = 1; i <= 6; ++i) {
        QWidget& pill = get(u"tid_intro_details_%1"_s.arg(i));
        const QString text = locText(u"page_login"_s, u"intro_details_%1"_s.arg(i));
        // A pill may hold several labels, so the right one is picked by its text. Finding none
        // means that the pill does not show the text at all.
        QLabel* label = nullptr;
        for (QLabel* candidate : pill.findChildren<QLabel*>())
            if (candidate->text() == text) label = candidate;
        ASSERT_NE(label, nullptr) << i;
        // All of the text fits the label's room, on as many lines as the room has.
        const QRect room = label->contentsRect();
        // Lays the text out with word wrap inside the label's own room. The result grows past the
        // room when a word is too wide or the lines are too many, which is what the two
        // comparisons below catch.
        const QRect needed = label->fontMetrics().boundingRect(room, Qt::TextWordWrap | int(label->alignment()), text);
        EXPECT_LE(needed.width(), room.width()) << i;
        EXPECT_LE(needed.height(), room.height()) << i;
        // And the pill lies inside the page, with no part scrolled out of sight.
        const QRect inStep(pill.mapTo(&step, QPoint()), pill.size());
        EXPECT_TRUE(step.rect().contains(inStep)) << i;
    }
    // The size is part of the picture's name, such as onboarding_intro_pills_1280x800, so the
    // cases do not overwrite one another.
    grab(window(), u"onboarding_intro_pills_%1x%2"_s.arg(GetParam().window.width()).arg(GetParam().window.height()));
}

INSTANTIATE_TEST_SUITE_P(
    Onboarding, IntroPillsTest,
    testing::Values(PillWindowCase{"Laptop", QSize(1280, 800)}, PillWindowCase{"NarrowestWindow", QSize(1260, 800)},
                    PillWindowCase{"Wide", QSize(1280, 720)}, PillWindowCase{"Square", QSize(1024, 768)},
                    PillWindowCase{"Small", QSize(800, 600)}),
    [](const testing::TestParamInfo<PillWindowCase>& info) { return std::string(info.param.name); });

// Follows the record from one child to none, back to one and to none again: the dots go 8, 7, 8, 7
// while the KIDS step stays open. Next then has to skip ACTIVITIES.
TEST_F(OnboardingViewTest, RemovingTheLastChildDropsActivitiesWithoutRedrawingTheStep) {
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::DetailsUnnamedChild));
    pressNext(page);
    ASSERT_EQ(page->currentStep(), OnboardingStep::KIDS);
    auto* kids = window().findChild<OnboardingKidsStep*>();
    ASSERT_TRUE(kids);
    editChildren(kids, page->record()->removeChild(0));
    EXPECT_TRUE(waitUntil([&] { return page->dots().size() == 7u; }));
    // The same body: a step that is typing into keeps its widgets and focus.
    EXPECT_EQ(window().findChild<OnboardingKidsStep*>(), kids);
    // Comparing pointers shows that the body was not rebuilt; a new step with the same content
    // would fail here.
    EXPECT_EQ(page->stepBody(), kids);
    // Adding a child restores it.
    editChildren(kids, page->record()->addChild(kWizardYear));
    EXPECT_TRUE(waitUntil([&] { return page->dots().size() == 8u; }));
    editChildren(kids, page->record()->removeChild(0));
    EXPECT_TRUE(waitUntil([&] { return page->dots().size() == 7u; }));
    pressNext(page);
    EXPECT_EQ(page->currentStep(), OnboardingStep::TESTIMONIALS);
    ASSERT_FALSE(saves.empty());
    // The last save must hold the edited record without children, not the one the wizard opened
    // with.
    EXPECT_TRUE(saves.back().children.empty());
}

TEST_F(OnboardingViewTest, AChildOverADayKeepsTheWizardOnKids) {
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::DetailsUnnamedChild));
    pressNext(page);
    // The press that led to KIDS has already saved once; clearing the log lets the check below
    // show that the refused press saved nothing.
    saves.clear();
    auto* kids = window().findChild<OnboardingKidsStep*>();
    ASSERT_TRUE(kids);
    // The limits are in seconds: 20 hours of free time plus 5 hours for tokens make 25 hours, more
    // than a day. The later edit lowers the second to 1 hour, so the sum is 21 hours and Next goes
    // through.
    const OnboardingEntity tooLong =
        page->record()->onChangeChildName(u"Mia"_s, 0).onChangeFreeTimeLimit(20 * 3600, 0).onChangeTokenTimeLimit(
            5 * 3600, 0);
    editChildren(kids, tooLong);
    // Waits until the wizard has taken over the record, otherwise Next could judge the earlier one
    // and move on.
    ASSERT_TRUE(waitUntil([&] { return page->record() == std::optional(tooLong); }));
    pressNext(page);
    EXPECT_EQ(page->currentStep(), OnboardingStep::KIDS);
    EXPECT_TRUE(saves.empty());
    editChildren(kids, tooLong.onChangeTokenTimeLimit(3600, 0));
    testing_support::drainEvents();
    pressNext(page);
    EXPECT_EQ(page->currentStep(), OnboardingStep::ACTIVITIES);
}

TEST_F(OnboardingViewTest, NewTemplateListsReachTheActivitiesStep) {
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::NamedWithoutTemplate));
    ASSERT_EQ(page->currentStep(), OnboardingStep::ACTIVITIES);
    auto* activities = window().findChild<OnboardingActivitiesStep*>();
    ASSERT_TRUE(activities);
    // Reading a template needs a log to report to. This one drops the reports, because the
    // snapshot is built from an empty document and its content does not matter here.
    struct : RecordLog {
        void error(const QString&, const ExtraInfo&) override {}
    } log;
    // A second delivery through the same listener, after the empty list from showWizard, as a live
    // template stream would send it.
    templatesListener(std::vector<ActivityTemplate>{ActivityTemplate::fromDocumentSnapshot(u"t1"_s, {}, log)});
    testing_support::drainEvents();
    // Still the same body, told of the new list.
    EXPECT_EQ(window().findChild<OnboardingActivitiesStep*>(), activities);
}

// ---- The details step ----

TEST_F(OnboardingViewTest, TrafficSourcesReachTheAccountOnlyWhenLeavingDetailsForward) {
    // Set before the view is built, so it is there whenever the wizard asks for the parameters.
    queryParams = u"utm_source=blog"_s;
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::Fresh));
    pressNext(page);
    ASSERT_EQ(page->currentStep(), OnboardingStep::DETAILS);
    tick(u"BLOG_POST"_s);
    tick(u"FRIEND_RECOMMENDATION"_s);
    // Going back sends nothing to the account. The ticks must outlive the change of step, as they
    // are expected in the update sent further down without being ticked again.
    pressBack();
    EXPECT_EQ(page->currentStep(), OnboardingStep::INTRO_DETAILS);
    EXPECT_TRUE(accountUpdates.empty());
    // The first press only returns to DETAILS; the second leaves it forward and is the one that
    // sends the update.
    pressNext(page);
    pressNext(page);
    ASSERT_EQ(page->currentStep(), OnboardingStep::INTRO_KIDS);
    ASSERT_EQ(accountUpdates.size(), 1u);
    EXPECT_EQ(accountUpdates[0].first, u"acc1"_s);
    // The sources and the query parameters travel together in one nested map under analyticsData,
    // with the sources in the order shown.
    const platform::ValueMap expected{
        {u"analyticsData"_s,
         platform::ValueMap{{u"trafficSource"_s, platform::ValueList{u"BLOG_POST"_s, u"FRIEND_RECOMMENDATION"_s}},
                            {u"urlQueryParams"_s, u"utm_source=blog"_s}}}};
    EXPECT_EQ(accountUpdates[0].second, expected);
    EXPECT_EQ(saves.back().detailsCompleted, std::optional(true));
    // Back to the details and forward again sends them a second time.
    pressBack();
    // The count goes from 1 to 2 because leaving the details forward sends the sources each time,
    // whether or not they changed.
    pressNext(page);
    EXPECT_EQ(accountUpdates.size(), 2u);
}

TEST_F(OnboardingViewTest, ABlankFirstNameIsRefusedWithoutSaving) {
    window().resize(1280, 800);
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::Fresh));
    pressNext(page);
    // The move from the introduction has already saved, so the refusal is measured against this
    // count and not against zero.
    const size_t savedBefore = saves.size();
    InputField* name = field(u"page_login::your_name_suggestion"_s);
    ASSERT_TRUE(name);
    name->lineEdit()->setFocus();
    // Selecting the text makes the typed spaces replace "Ann" instead of being added to it.
    name->lineEdit()->selectAll();
    QTest::keyClicks(name->lineEdit(), u"   "_s);
    // The record takes the spaces as typed; the name is judged when Next is pressed, not while
    // typing.
    EXPECT_EQ(page->record()->nickname, std::optional(u"   "_s));
    pressNext(page);
    EXPECT_EQ(page->currentStep(), OnboardingStep::DETAILS);
    EXPECT_EQ(saves.size(), savedBefore);
    EXPECT_EQ(name->shownError(), std::optional(locText(u"onboarding_validation"_s, u"non_valid_name_msg"_s)));
    EXPECT_TRUE(accountUpdates.empty());
    // The message reads on the blue gradient.
    EXPECT_GE(testing_support::shownContrast(window(), *name->errorLabel()), 4.5);
}

TEST_F(OnboardingViewTest, TheAccountStreamReplacesTheTicks) {
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::Fresh));
    pressNext(page);
    tick(u"GOOGLE_AD"_s);
    // The tick is checked first, so the later change to OTHER is known to replace something.
    EXPECT_EQ(page->trafficSources(), QStringList{u"GOOGLE_AD"_s});
    // Spelt out: a one-element brace list of a list reads differently across compilers.
    platform::ValueMap analytics;
    analytics.insert(u"trafficSource"_s, platform::Value(platform::ValueList{platform::Value(u"OTHER"_s)}));
    platform::ValueMap document{{u"accountManagers"_s, platform::Value(platform::ValueList{})},
                                {u"activityTemplatesMap"_s, platform::Value(platform::ValueMap{})},
                                {u"featuresEnabled"_s, platform::Value(platform::ValueList{})},
                                {u"googleIds"_s, platform::Value(platform::ValueList{})},
                                {u"groupsMap"_s, platform::Value(platform::ValueMap{})},
                                {u"name"_s, platform::Value(u"Lee"_s)},
                                {u"rateOptions"_s, platform::Value(platform::ValueMap{{u"gemsIntoOneMoney"_s, 3},
                                                                                      {u"tokensIntoOneGem"_s, 20}})},
                                {u"releaseGroup"_s, platform::Value(platform::ValueList{})},
                                {u"verified"_s, platform::Value(true)}};
    document.insert(u"analyticsData"_s, platform::Value(analytics));
    const Account read = Account::fromDocumentSnapshot(u"acc1"_s, document);
    // Makes sure that the document was read as a real account; a placeholder would make the checks
    // below say nothing about the stream.
    ASSERT_FALSE(read.isPlaceholder());
    account.add(read);
    ASSERT_TRUE(waitUntil([&] { return page->trafficSources() == QStringList{u"OTHER"_s}; }));
    // Both the list and the visible boxes must follow the account, so the old tick has to be gone
    // and not merely joined by the new one.
    EXPECT_FALSE(find<CheckboxTextField>(u"tid_user_source_GOOGLE_AD"_s)->value());
    EXPECT_TRUE(find<CheckboxTextField>(u"tid_user_source_OTHER"_s)->value());
}

TEST_F(OnboardingViewTest, WithoutAnAccountIdNextShowsTheToastAndStays) {
    // Takes away the default id before the wizard opens. Next must then stop before saving, with a
    // toast as the explanation.
    accountId.add(std::nullopt);
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::Fresh));
    pressNext(page);
    EXPECT_EQ(page->currentStep(), OnboardingStep::INTRO_DETAILS);
    EXPECT_TRUE(saves.empty());
    EXPECT_TRUE(toastTexts().contains(u"Account ID is not available"_s)) << toastTexts().join(u'|').toStdString();
}

// ---- Leaving: sign-out on the first step, submission on the last ----

TEST_F(OnboardingViewTest, BackOnTheFirstStepSignsOutOnlyWhenConfirmed) {
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::Fresh));
    const auto before = page->record();
    // confirmSignOut is still false, so the question is asked and declined. Nothing may change:
    // the step and record stay, no logout event is logged, and goingBack returns to false so that
    // Back can be used again.
    pressBack();
    EXPECT_EQ(signOutsAsked, 1);
    EXPECT_EQ(signedOut, 0);
    EXPECT_EQ(page->currentStep(), OnboardingStep::INTRO_DETAILS);
    EXPECT_EQ(page->record(), before);
    EXPECT_FALSE(events.contains(u"ONBORDING_LOGOUT"_s));
    EXPECT_FALSE(page->goingBack());

    confirmSignOut = true;
    pressBack();
    EXPECT_EQ(signedOut, 1);
    EXPECT_EQ(events.count(u"ONBORDING_LOGOUT"_s), 1);
}

TEST_F(OnboardingViewTest, AFailedSubmitKeepsTheLastStepAndTheStoredRecord) {
    submitAnswer = u"Something went wrong. Please try again later"_s;
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::Complete));
    // A record with a named child and a template has no open part left, so the wizard resumes on
    // the last step, where Next submits.
    ASSERT_EQ(page->currentStep(), OnboardingStep::COMPARABLE_PRODUCTS);
    pressNext(page);
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].second, u"acc1"_s);
    EXPECT_EQ(page->currentStep(), OnboardingStep::COMPARABLE_PRODUCTS);
    EXPECT_FALSE(page->submitting());
    // The record must survive a failed submission: it is neither cleaned nor is any route taken,
    // so the user can try again without filling in the steps anew.
    EXPECT_TRUE(stored.has_value());
    EXPECT_EQ(cleans, 0);
    EXPECT_TRUE(routes.isEmpty());
    EXPECT_TRUE(toastTexts().contains(*submitAnswer)) << toastTexts().join(u'|').toStdString();
    EXPECT_FALSE(events.contains(u"ONBOARDING_FINISHED"_s));

    // Next can be pressed again; this time it succeeds.
    submitAnswer.reset();
    // The same button now runs the whole ending: a second submission, one cleaning of the stored
    // record, the finished route and a single finished event.
    pressNext(page);
    EXPECT_EQ(submitted.size(), 2u);
    EXPECT_EQ(cleans, 1);
    EXPECT_FALSE(stored.has_value());
    EXPECT_EQ(routes, QStringList{u"/desktop_post_login"_s});
    EXPECT_EQ(events.count(u"ONBOARDING_FINISHED"_s), 1);
}

TEST_F(OnboardingViewTest, NoStoredRecordGoesBackToTheStart) {
    // showWizard expects the steps to appear once a template listener is registered, so this
    // passes only if the wizard does not listen for templates when it has no record.
    OnboardingView* page = showWizard(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return routes == QStringList{u"/"_s}; }));
    EXPECT_FALSE(page->showsSteps());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(OnboardingViewTest, WithoutTemplatesTheWizardWaits) {
    // Set before showWizard, so the template source gives no subscription and the wizard keeps
    // waiting although its record is loaded.
    accountBound = false;
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::Fresh));
    EXPECT_TRUE(page->initialized());
    EXPECT_FALSE(page->showsSteps());
    EXPECT_FALSE(get(u"tid_onboarding_steps"_s).isVisible());
    // The support diagnostics name what came and what is still missing.
    WaitingScreen* waiting = nullptr;
    // The window may hold hidden waiting screens too, so the visible one is picked.
    for (auto* screen : window().findChildren<WaitingScreen*>())
        if (screen->isVisible()) waiting = screen;
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->diagnosticLines(), (QStringList{u"Class: _OnboardingViewState"_s, u"OnboardingEntity: OK"_s,
                                                       u"bool: OK"_s, u"Null: null"_s}));
}

TEST_F(OnboardingViewTest, TemplatesThatCannotBeReadLetTheWizardGoOnWithoutThem) {
    accountBound = true;
    // Repeats the start of showWizard by hand, because that helper delivers an empty template list
    // and this test needs an error to be the first thing that arrives.
    stored = wizardRecord(WizardRecord::NamedWithoutTemplate);
    auto* page = show(new OnboardingView(facts(), dependencies()));
    // The listener has to be registered before it can be called; calling an empty std::function
    // would throw.
    ASSERT_TRUE(waitUntil([&] { return page->initialized() && bool(templatesListener); }));
    EXPECT_FALSE(page->showsSteps());
    templatesListener(platform::Error{u"permission-denied"_s, u"Missing or insufficient permissions."_s});
    ASSERT_TRUE(waitUntil([&] { return find(u"tid_onboarding_step_ACTIVITIES"_s) != nullptr; }));
    // With no templates to choose from, Next must still lead on, so a child without a template
    // does not hold the user on ACTIVITIES.
    pressNext(page);
    EXPECT_EQ(page->currentStep(), OnboardingStep::TESTIMONIALS);
}

// ---- Keys and links ----

TEST_F(OnboardingViewTest, EnterPressesNextAndEscapePressesBack) {
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::Fresh));
    // Sent to the page itself, with no input field involved. Key presses do not go through
    // pressNext, so each one is followed by its own wait.
    QTest::keyClick(page, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return find(u"tid_onboarding_step_DETAILS"_s); }));
    // In the first-name field Enter still moves on.
    InputField* name = field(u"page_login::your_name_suggestion"_s);
    ASSERT_TRUE(name);
    // The stored names are already filled in, so the details pass their check and the key alone
    // decides whether the wizard moves on.
    QTest::keyClick(name->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->currentStep() == OnboardingStep::INTRO_KIDS; }));
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return page->currentStep() == OnboardingStep::DETAILS; }));
}

TEST_F(OnboardingViewTest, TabFollowsThePageFromBackThroughTheDetailsToNext) {
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::Fresh));
    pressNext(page);
    ASSERT_EQ(page->currentStep(), OnboardingStep::DETAILS);
    QWidget& back = get(u"tid_onboarding_back"_s);
    // Qt reports a focus widget only while one of the application's windows is active, and each
    // turn of the loop reads it.
    window().activateWindow();
    back.setFocus(Qt::TabFocusReason);
    QStringList visited;
    // Thirteen presses cover the two name fields, ten traffic sources and the Next button. The
    // expected list is built from the UserSource values, so a new source also needs one more turn
    // here.
    for (int i = 0; i < 13; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
        // Records where the focus lands after the key, so Back itself, where it starts, is not in
        // the list.
        if (QApplication::focusWidget()) visited.append(QApplication::focusWidget()->objectName());
    }
    QStringList expected{u"page_login::your_name_suggestion"_s, u"page_login::your_surname_suggestion"_s};
    for (UserSource source : enumValues<UserSource>())
        expected.append(u"page_login::user_source_"_s + enumName(source));
    expected.append(u"page_login::next_button"_s);
    EXPECT_EQ(visited, expected);
}

TEST_F(OnboardingViewTest, TheTestimonialsPictureOpensTheWebsitesPage) {
    // Without children the second press goes from KIDS straight to TESTIMONIALS, the shortest way
    // there.
    OnboardingView* page = showWizard(wizardRecord(WizardRecord::DetailsNoChildren));
    pressNext(page);
    pressNext(page);
    ASSERT_EQ(page->currentStep(), OnboardingStep::TESTIMONIALS);
    click(get(u"tid_testimonials_link"_s));
    EXPECT_EQ(opened, QStringList{u"https://www.example.org/testimonials"_s});
}

// ---- Assembled: the route's own services ----

class OnboardingRouteTest : public ScreenTest {};

TEST_F(OnboardingRouteTest, TheRouteResumesTheStoredRecord) {
    // Only a production build hands its events to the analytics sink.
    GeneratedEnvironment::set({{u"buildType"_s, u"prod"}});
    AppSharedPreferences& preferences = container().appSharedPreferences();
    const OnboardingEntity record(true, u"ann@example.org"_s, u"Lee"_s, u"Ann"_s, kWizardYear,
                                  std::vector<OnboardingChildEntity>{});
    // Saved before the route builds the view, so the wizard finds it on loading; run finishes the
    // asynchronous save first.
    ASSERT_TRUE(testing_support::run(preferences.setOnboard(record.toJson())));
    container().globalDataHolder().accountId.add(u"acc-route"_s);
    auto* page = show(ScreenRoutes::makeOnboardingView(container(), u"/desktop_post_login"_s, nullptr));
    // The templates of an account nobody may read arrive as an empty list: the wizard goes on.
    ASSERT_TRUE(waitUntil([&] { return page->showsSteps(); }));
    // The details are done and there are no children, so the wizard resumes at the children's
    // introduction, as the DetailsNoChildren case does.
    EXPECT_EQ(page->currentStep(), OnboardingStep::INTRO_KIDS);
    EXPECT_EQ(page->record()->email, std::optional(u"ann@example.org"_s));

    // Next saves the record in the preferences and tells the analytics sink of the step.
    QWidget& next = get(u"page_login::next_button"_s);
    QTest::mouseClick(&next, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->currentStep() == OnboardingStep::KIDS; }));
    // The step can change before the button's work is over, so the preferences are read only after
    // it stops being busy.
    ASSERT_TRUE(waitUntil([&] { return !static_cast<ProgressButton&>(next).isBusy(); }));
    const auto saved = testing_support::run(preferences.getOnboard());
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ(OnboardingEntity::fromJson(**saved, kWizardYear)->familyName, std::optional(u"Lee"_s));
    QStringList names;
    // The sink may hold events of other parts of the application, so only names that begin with
    // ONBOARDING are compared, in the order they were sent: one for opening and one for the
    // forward step.
    for (const platform::ValueMap& event : clients().analytics->events())
        if (const QString* name = event.value(u"name"_s).asText(); name && name->startsWith(u"ONBOARDING"))
            names.append(*name);
    EXPECT_EQ(names, (QStringList{u"ONBOARDING_INTRO_KIDS"_s, u"ONBOARDING_KIDS"_s}));
}

}  // namespace
