#pragma once

#include "app/enum/learning_card_status.h"
#include "app/model/account.h"
#include "app/ui/mobile_main/dashboard_screen/learning_card_progress.h"
#include "app/ui/mobile_main/dashboard_screen/learning_cards_search.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class InputField;
class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The parent's library of the built-in learning cards: every card with a mark on those
// the family has done, a filter into all, done and to do, and a search through the text
// of every step that shows each hit in context. A card opens its steps from the first;
// a search result opens them at step 0 (its header) or at the hit's step, always as a
// card to do.
class LearningCardsScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<Account> account;
        std::function<std::vector<LearningCard>()> generalList;
        std::function<std::vector<LearningCard>(const Account&)> completedCards;
        LearningCardProgress progress;  // what a tile's steps record
        // A step's text in the current language; its text key's translation when not given.
        LearningCardsSearch::StepText stepText;
        // Opens the card's steps in a sheet at `step` with `status`.
        std::function<void(QWidget* from, const Account&, const LearningCard&, LearningCardStatus status, int step)>
            openSteps;
    };

    explicit LearningCardsScreenMobileWeb(Dependencies dependencies, QWidget* parent = nullptr);
    ~LearningCardsScreenMobileWeb() override;

    // What a change of the search field does: trimmed; nothing when it equals the search
    // text; empty clears the field and brings the grid back; otherwise a new search.
    void onTextSearch(const QString& text);
    void setFilter(std::optional<LearningCardStatus> filter);

    const QString& searchText() const { return searchText_; }
    const std::vector<LearningCardsSearch::Entry>& results() const { return results_; }
    std::optional<LearningCardStatus> filter() const { return filter_; }
    // How many searches ran (a trimmed text equal to the last starts none).
    int searchCount() const { return searchCount_; }
    // The cards the grid shows now, with their status.
    std::vector<std::pair<LearningCard, LearningCardStatus>> gridCards() const;
    LearningCardStatus statusOf(const LearningCard& card) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setAccount(const std::optional<Account>& account);
    void refresh();
    void rebuildFilters();
    void rebuildGrid();
    void rebuildResults();
    void layoutGridTiles();
    void open(const LearningCard& card, int step);

    Dependencies dependencies_;
    std::optional<Account> account_;
    std::vector<LearningCard> done_;
    std::optional<LearningCardStatus> filter_;
    QString searchText_;
    std::vector<LearningCardsSearch::Entry> results_;
    int searchCount_ = 0;
    bool clearingField_ = false;

    QStackedWidget* stack_ = nullptr;  // the spinner, then the page
    InputField* search_ = nullptr;
    QWidget* clear_ = nullptr;
    QWidget* filterRow_ = nullptr;
    QStackedWidget* body_ = nullptr;  // the grid, the results, nothing found
    QScrollArea* gridScroll_ = nullptr;
    QWidget* gridHost_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QScrollArea* resultsScroll_ = nullptr;
    QVBoxLayout* resultsColumn_ = nullptr;
    QPointer<QWidget> resultsHost_;
    SubscriptionBag subscriptions_;
};
