/*
 * Connects the parent home's card carousel and its tour to the services. They meet in
 * DashboardCoachMarkTargets::current(): the carousel stores its card there and raises a readiness
 * count, the tour reads its two targets from it, and the shell's checks read the count and the
 * targets' sizes. The help button's target is only read here. A tour started before both targets
 * are laid out has nothing to point at, which is why the checks come first.
 */
#include "app/root/learning_cards_routes.h"

#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/routing/dashboard_coach_mark_targets.h"
#include "app/services/firebase_analytics_service.h"
#include "app/services/learning_cards_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/ui/mobile_main/dashboard_screen/dashboard_coach_mark.h"
#include "app/utils/device_clock.h"

// Each callback passes on the account it is given, so progress is booked for the account the view
// names and not for whichever is selected at that moment. The two services are held by reference
// and must outlive the view.
LearningCardProgress HomeCardsRoutes::learningCardProgress(GlobalsProvider& container) {
    LearningCardsService& cards = container.learningCardsService();
    NavigationService& navigation = container.navigationService();
    return {
        .started = [&cards](const Account& a, const LearningCard& c) { cards.started(a, c); },
        .readyForReview = [&cards](const Account& a, const LearningCard& c) { cards.readyForReview(a, c); },
        .readyForReviewByAction = [&cards](const Account& a,
                                           LearningActionEnum action) { cards.readyForReviewByAction(a, action); },
        .markCompleted = [&cards](const Account& a, const LearningCard& c) { cards.markCompleted(a, c); },
        // No phone QR reader here: the devices page, whose link button starts linking.
        .openDevicesPage = [&navigation](QWidget*) { navigation.navigateToDevices(); },
    };
}

ParentsLeaningCards::Dependencies HomeCardsRoutes::learningCards(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    LearningCardsService& cards = container.learningCardsService();
    FirebaseAnalyticsService& analytics = container.firebaseAnalyticsService();
    NavigationService& navigation = container.navigationService();
    // The account and devices go in as live sources, so the carousel can follow later changes,
    // while the available cards are asked for per account on each call.
    return {
        .account = liveSourceOf(hub.currentAccount),
        .devices = liveSourceOf(hub.liveDevices),
        .availableCards = [&cards](const Account& account) { return cards.getAvailableCards(account); },
        .preloadImages = [&cards] { cards.preloadImages(); },
        .progress = learningCardProgress(container),
        .logEvent = [&analytics](GaEvents event,
                                 platform::ValueMap parameters) { analytics.logEvent(event, std::move(parameters)); },
        .openLearningCards = [&navigation](QWidget*, const QString&) { navigation.navigateToLearningCards(); },
        .askComment = [](QWidget* from) { return RatingWidget::askInPopup(from); },
        .markTourTarget = [](QWidget* card) { DashboardCoachMarkTargets::current().learningCardsKey = card; },
        .tourTargetReady =
            [] {
                auto& ready = DashboardCoachMarkTargets::current().learningCardReady;
                // A count and not a flag, so each report gives a new value: with none yet it goes
                // from 0 to 1, and a carousel made later takes it to 2.
                ready.add(ready.currentValue().value_or(0) + 1);
            },
        .monotonicMs = [] { return DeviceClock::nowMillis(); },
    };
}

QWidget* HomeCardsRoutes::makeLearningCards(GlobalsProvider& container, QWidget* parent) {
    return new ParentsLeaningCards(learningCards(container), parent);
}

void HomeCardsRoutes::showDashboardCoachMark(QWidget* from, std::function<void()> onCompleted) {
    // The targets are passed as functions, so the tour finds the widgets that are current when it
    // asks, even if the carousel was made anew in the meantime. Either may give null.
    DashboardCoachMark::show(
        from,
        {.learningCard = [] { return DashboardCoachMarkTargets::current().learningCardsKey.data(); },
         .helpButton = [] { return DashboardCoachMarkTargets::current().aiChatButtonKey.data(); },
         .monotonicMs = [] { return DeviceClock::nowMillis(); }},
        std::move(onCompleted));
}

LiveSource<int> HomeCardsRoutes::learningCardReady() {
    return liveSourceOf(DashboardCoachMarkTargets::current().learningCardReady);
}

bool HomeCardsRoutes::coachMarkTargetsLaidOut() {
    // Qt calls a widget visible only when all its ancestors are shown too, so a card on a hidden
    // page does not count. Nor does one before its layout: 300 wide and 0 high gives false.
    const auto laidOut = [](const QWidget* w) { return w && w->isVisible() && w->width() > 0 && w->height() > 0; };
    const DashboardCoachMarkTargets& targets = DashboardCoachMarkTargets::current();
    return laidOut(targets.learningCardsKey) && laidOut(targets.aiChatButtonKey);
}
