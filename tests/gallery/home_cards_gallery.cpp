/*
 * Builds two gallery pages: one with learning-card widgets in several states, one with the
 * dashboard tour at its first and its second step. The cards come from LearningCardsService, and
 * each is paired with a status by hand, so no stored progress is needed. The tour runs over a
 * small page of labels and is driven by direct calls and a clock that jumps ahead, so no real time
 * has to pass. Both builders collect finished widgets of fixed size into gallery::page, and the
 * macros at the end register them.
 */
#include "app/services/learning_cards_service.h"
#include "app/ui/mobile_main/dashboard_screen/dashboard_coach_mark.h"
#include "app/ui/mobile_main/dashboard_screen/learning_card_widget.h"
#include "app/ui/mobile_main/dashboard_screen/parents_leaning_cards.h"
#include "app/ui/mobile_main/dashboard_screen/steps_widget.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

Account homeCardsGalleryAccount() { return Account::fromDocumentSnapshot(u"acc"_s, {{u"name"_s, u"Family"_s}}); }

// The account source is made from a controller on the heap, because the carousel may go on using
// it after this function has returned.
QWidget* homeCardsGalleryCarousel(ParentsLeaningCards::AvailableCards cards, int page) {
    auto account = std::make_shared<ValueStreamController<Account>>(homeCardsGalleryAccount());
    auto* carousel = new ParentsLeaningCards({.account = liveSourceOf(*account),
                                              .availableCards = [cards](const Account&) { return cards; },
                                              .openLearningCards = [](QWidget*, const QString&) {}});
    // The lambda does nothing when called; its capture is the point. It holds a reference to the
    // controller for as long as the connection exists, which is until the carousel is destroyed.
    // Without it the controller would be freed at the end of this function.
    QObject::connect(carousel, &QObject::destroyed, [account] {});
    // The height is asked for the same width that is then fixed, so the two 420s must change
    // together.
    carousel->setFixedSize(420, carousel->heightForWidth(420));
    carousel->goToPage(page, false);
    return carousel;
}

// A card in WAITING_REVIEW gets a callable that does nothing, while ACTIVE and HISTORY cards get
// an empty OnCompleted, so the widget can tell the cases apart.
QWidget* homeCardsGalleryCard(const LearningCard& card, LearningCardStatus status) {
    auto* widget = new LearningCardWidget({}, homeCardsGalleryAccount(), card, status,
                                          status == LearningCardStatus::WAITING_REVIEW
                                              ? LearningCardWidget::OnCompleted([](auto) {})
                                              : LearningCardWidget::OnCompleted());
    widget->setFixedSize(372, 200);
    return widget;
}

QWidget* buildLearningCardsGalleryPage() {
    // The code below reads up to all[4] without a check, so the general list must hold at least
    // five cards.
    const std::vector<LearningCard> all = LearningCardsService::generalList();
    ParentsLeaningCards::AvailableCards active{{all[0], LearningCardStatus::ACTIVE},
                                               {all[1], LearningCardStatus::ACTIVE},
                                               {all[2], LearningCardStatus::ACTIVE}};
    // The steps sheet needs a card with enough steps. The first one with three or more wins; if
    // there is none, the first card of the list stays chosen.
    LearningCard many = all[0];
    for (const LearningCard& card : all)
        if (card.steps.size() >= 3) {
            many = card;
            break;
        }
    auto* sheet = new StepsWidget({}, homeCardsGalleryAccount(), many, LearningCardStatus::ACTIVE, 1);
    sheet->setFixedSize(460, 320);
    return gallery::page({
        gallery::section(
            u"Carousel"_s,
            {{u"first of three"_s, homeCardsGalleryCarousel(active, 0)},
             {u"waiting for review"_s, homeCardsGalleryCarousel({{all[1], LearningCardStatus::WAITING_REVIEW}}, 0)}}),
        gallery::section(u"Cards"_s, {{u"active"_s, homeCardsGalleryCard(all[3], LearningCardStatus::ACTIVE)},
                                      {u"history"_s, homeCardsGalleryCard(all[4], LearningCardStatus::HISTORY)}}),
        gallery::section(u"Steps sheet"_s, {{u"second step"_s, sheet}}),
    });
}

// A page with a learning card and a help button, under the tour at `step`.
QWidget* homeCardsGalleryTour(int step) {
    auto* page = new QWidget;
    page->setFixedSize(720, 480);
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    auto* card = new QLabel(u"Learning card"_s, page);
    card->setFixedSize(300, 150);
    card->setAlignment(Qt::AlignCenter);
    auto* help = new QLabel(u"?"_s, page);
    help->setFixedSize(56, 56);
    help->setAlignment(Qt::AlignCenter);
    column->addWidget(card);
    column->addStretch(1);
    column->addWidget(help, 0, Qt::AlignRight);
    // The tour gets its targets through callbacks. A QPointer becomes null when its label is
    // deleted, so a late call returns null and not a dangling pointer.
    QPointer<QWidget> cardTarget(card);
    QPointer<QWidget> helpTarget(help);
    // The clock's count sits behind a shared_ptr, so copies of the callback go on from one value:
    // the readings are 5000, 10000, 15000 and so on.
    DashboardCoachMark* tour =
        DashboardCoachMark::show(page,
                                 {.learningCard = [cardTarget] { return cardTarget.data(); },
                                  .helpButton = [helpTarget] { return helpTarget.data(); },
                                  // Each reading 5 s on, so every button delay has passed when asked.
                                  .monotonicMs = [now = std::make_shared<qint64>(0)] { return *now += 5000; }},
                                 {});
    // The delay handler is called directly instead of being waited for. After advance() it is
    // called again for the new step. A step value other than 1 leaves the tour on the learning
    // card.
    tour->onButtonDelay();
    if (step == 1) {
        tour->advance();
        tour->onButtonDelay();
    }
    tour->settle();
    return page;
}

QWidget* buildDashboardTourGalleryPage() {
    return gallery::page(
        {gallery::section(u"Dashboard tour"_s, {{u"step 1: learning card"_s, homeCardsGalleryTour(0)},
                                                {u"step 2: help button"_s, homeCardsGalleryTour(1)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(learning_cards, buildLearningCardsGalleryPage)
KESTROVA_GALLERY_PAGE(dashboard_tour, buildDashboardTourGalleryPage)
