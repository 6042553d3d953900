/*
 * Shows the learning cards screen as a full grid, with search results and with a search that finds
 * nothing. The three screens share one account stream but get their own dependencies, and the
 * search is made by setting the text of the screen's own search field.
 */
#include "app/services/learning_cards_service.h"
#include "app/ui/mobile_main/dashboard_screen/learning_cards_screen_mobile_web.h"
#include "app/utils/value_stream_controller.h"
#include "tests/gallery/gallery_registry.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// The family's account, with two cards done, kept for the life of the process.
ValueStreamController<Account>& learningCardsGalleryAccount() {
    // The controller is never deleted, so no destructor runs at process exit and the screens can
    // hold its source without a lifetime check.
    static auto* account = new ValueStreamController<Account>(Account());
    return *account;
}

// With a query, the screen must contain a QLineEdit named global::search, as the result of the
// look-up is used directly.
QWidget* learningCardsGalleryPage(const QString& query) {
    const std::vector<LearningCard> cards = LearningCardsService::generalList();
    LearningCardsScreenMobileWeb::Dependencies d;
    d.account = liveSourceOf(learningCardsGalleryAccount());
    d.generalList = [] { return LearningCardsService::generalList(); };
    // The account is ignored; done cards are taken from the list at positions 1 and 3. A shorter
    // list gives fewer: three cards give one, a single card gives none.
    d.completedCards = [cards](const Account&) {
        std::vector<LearningCard> done;
        for (size_t i = 1; i < cards.size() && done.size() < 2; i += 2) done.push_back(cards[i]);
        return done;
    };
    auto* page = new LearningCardsScreenMobileWeb(std::move(d));
    page->setFixedSize(900, 640);
    // Typed into the search field, as a parent would.
    if (!query.isEmpty()) page->findChild<QLineEdit*>(u"global::search"_s)->setText(query);
    return page;
}

QWidget* buildLearningCardsPageGalleryPage() {
    return gallery::page({
        gallery::section(u"Learning cards"_s, {{u"grid"_s, learningCardsGalleryPage(QString())},
                                               {u"results"_s, learningCardsGalleryPage(u"mode"_s)},
                                               {u"none found"_s, learningCardsGalleryPage(u"zqxw"_s)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(learning_cards_page, buildLearningCardsPageGalleryPage)
