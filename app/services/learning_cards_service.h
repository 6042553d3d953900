#pragma once

#include "app/enum/learning_action_enum.h"
#include "app/enum/learning_card_status.h"
#include "app/services/learning_card.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Account;
class AccountService;
class AppSharedPreferences;
class NetworkImageCache;

// The built-in learning cards that teach a parent the program, which of them to offer
// next, and the parent's progress on the account ("startedLearningCards",
// "waitingReviewLearningCards", "completedLearningCards"). Writes go through the account
// service, only when a list changes, and are not awaited.
class LearningCardsService {
public:
    LearningCardsService(AccountService& accounts, AppSharedPreferences& preferences);
    ~LearningCardsService();

    // The eighteen built-in cards, in table order.
    static std::vector<LearningCard> generalList();
    static std::optional<LearningCard> getCardById(const QString& id);
    // The card announcing this version's release notes, when the texts hold any.
    static std::optional<LearningCard> whatsNewCard();

    // What's-new card first, then table order.
    std::vector<std::pair<LearningCard, LearningCardStatus>> getAvailableCards(const Account& account) const;
    std::vector<LearningCard> getCompletedLearningCards(const Account& account) const;

    void started(const Account& account, const LearningCard& card);
    void readyForReview(const Account& account, const LearningCard& card);
    void readyForReviewByAction(const Account& account, LearningActionEnum action);
    void markCompleted(const Account& account, const LearningCard& card);

    // Starts fetching, once, the pictures linked from the cards' step texts.
    void preloadImages();
    // The http and https picture addresses of markdown image links, each once.
    static QStringList imageLinks(const QStringList& texts);
    const NetworkImageCache* imageCache() const { return imageCache_.get(); }

private:
    AccountService& accounts_;
    AppSharedPreferences& preferences_;
    bool preloaded_ = false;
    std::unique_ptr<NetworkImageCache> imageCache_;
};
