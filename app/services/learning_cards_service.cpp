/*
 * Turns a built-in table into learning cards and tracks a family's progress through them. The
 * progress lies in three id lists of the account: started, waiting for review and completed. A
 * card that needs review goes from started to waiting and on to completed; others are completed
 * directly. Each step works out new lists from the Account it is given and sends them to
 * AccountService, leaving that Account unchanged, so callers must pass a current one. The service
 * also builds a card for the running version's release notes and fetches the pictures linked in
 * the step texts ahead of time.
 */
#include "app/services/learning_cards_service.h"

#include "app/extensions/string_extensions.h"
#include "app/model/account.h"
#include "app/services/account_service.h"
#include "app/services/log_service.h"
#include "app/services/network_image_cache.h"
#include "app/utils/package_info.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <array>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

const QString kLearningCardsPage = u"parent_learning_cards"_s;

// One row of the built-in table. A step "key+" has an action button "key_action"; a
// key "tutorials::key" is on the tutorials page.
struct LearningCardRow {
    // Stored in the account's progress lists, so changing the id of an existing row detaches it
    // from saved progress. Ids beginning with "0." are offered from the start.
    const char16_t* id;
    // A key on the learning cards page, independent of the id: card "2.1" has the title key "1_1".
    const char16_t* title;
    QRgb color;
    // The bare file name; folder and ".svg" are added when the card is built.
    const char16_t* image;
    std::vector<const char16_t*> steps;
    // The event that finishes the card through readyForReviewByAction; none when no event does.
    std::optional<LearningActionEnum> action;
    // Ids offered as soon as this card is waiting for review or completed.
    std::vector<const char16_t*> next;
    // Whether a started card has to wait for review before it is completed.
    bool review;
};

const std::vector<LearningCardRow>& learningCardRows() {
    using A = LearningActionEnum;
    // Built once, on the first call. The order of the rows is the order in which generalList and
    // getAvailableCards give the cards.
    static const std::vector<LearningCardRow> rows{
        {u"0.09",
         u"0_09",
         0xFFB76FF7,
         u"getting_started_tips",
         {u"0_09_step_1+", u"0_09_step_2+", u"0_09_step_3+", u"0_09_step_4+", u"0_09_step_5"},
         std::nullopt,
         {},
         false},
        {u"0.4",
         u"0_4",
         0xFF19B24A,
         u"link_device",
         {u"tutorials::install_on_kids_device", u"0_4_step_1+", u"0_4_step_2+", u"0_4_step_3+"},
         A::DEVICE_LINKED,
         {u"4.1"},
         true},
        {u"0.1",
         u"0_1",
         0xFFE91C63,
         u"screen_time_concepts",
         {u"0_1_step_1", u"0_1_step_2", u"0_1_step_3", u"0_1_step_4"},
         std::nullopt,
         {},
         false},
        {u"0.2",
         u"0_2",
         0xFF008CEA,
         u"what_is_free_token_time",
         {u"0_2_step_1", u"0_2_step_2"},
         std::nullopt,
         {u"2.1"},
         false},
        {u"0.25",
         u"0_25",
         0xFFB76FF7,
         u"goals",
         {u"0_25_step_1", u"0_25_step_2", u"0_25_step_3", u"0_25_step_4"},
         std::nullopt,
         {},
         false},
        {u"0.3",
         u"0_3",
         0xFFE0B400,
         u"modes_access_time",
         {u"0_3_step_1", u"0_3_step_2", u"0_3_step_3"},
         std::nullopt,
         {u"3.1", u"3.2", u"3.3"},
         false},
        {u"2.1",
         u"1_1",
         0xFFF58F00,
         u"kids_earn_token_time",
         {u"1_1_step_1", u"1_1_step_2", u"1_1_step_3"},
         std::nullopt,
         {u"2.1.1"},
         false},
        {u"3.1",
         u"1_4",
         0xFF19B24A,
         u"grant_access",
         {u"1_4_step_1", u"1_4_step_2+"},
         A::ALLOWANCE_MODE_RULE_CREATED,
         {},
         true},
        {u"3.2", u"1_5", 0xFFF8290D, u"block_user", {u"1_5_step_1+"}, A::RESTRICTED_MODE_RULE_CREATED, {}, true},
        {u"3.3", u"3_3", 0xFFF8290D, u"app_blocking", {u"tutorials::adv_mode_use"}, std::nullopt, {}, false},
        {u"3.4",
         u"3_4",
         0xFF19B24A,
         u"always_allowed",
         {u"3_4_step_1", u"3_4_step_2", u"3_4_step_3"},
         std::nullopt,
         {},
         false},
        {u"4.1", u"2_0", 0xFF008CEA, u"teach_your_kids", {u"2_0_step_1"}, std::nullopt, {}, false},
        {u"2.1.1",
         u"1_2",
         0xFFF58F00,
         u"add_first_activity",
         {u"1_2_step_1+"},
         A::ACTIVITY_CREATED,
         {u"2.1.1.1", u"2.1.1.2", u"2.1.1.3"},
         true},
        {u"2.1.1.1",
         u"2_1_1_1",
         0xFF19B24A,
         u"activity_templates",
         {u"tutorials::activity_catalogue"},
         std::nullopt,
         {},
         false},
        {u"2.1.1.2",
         u"2_1_1_2",
         0xFFE91C63,
         u"extra_rewards_behaviour_change",
         {u"tutorials::extra_time_rewards_behaviour_change"},
         std::nullopt,
         {u"2.1.1.2.1"},
         false},
        {u"2.1.1.3",
         u"2_1_1_3",
         0xFF008CEA,
         u"tips_behaviour_change",
         {u"tutorials::bonuses_Are_key", u"tutorials::setting_right_rewards", u"tutorials::penalties_for_discipline",
          u"tutorials::pocket_money"},
         std::nullopt,
         {},
         false},
        {u"2.1.1.2.1",
         u"2_1_1_2_1",
         0xFFF58F00,
         u"activities_rewards_tips",
         {u"tutorials::create_activities", u"tutorials::multi_child_support", u"tutorials::trusted_child"},
         std::nullopt,
         {},
         false},
        {u"4.0", u"4_0", 0xFFB76FF7, u"more_learning_help", {u"4_0_step_1+"}, std::nullopt, {}, false},
    };
    return rows;
}

// The prerequisites of "4.0": every other card.
const QStringList& lastCardPrerequisites() {
    static const QStringList ids{u"0.09"_s,  u"0.1"_s,     u"0.2"_s,     u"0.25"_s,    u"0.3"_s,      u"0.4"_s,
                                 u"2.1"_s,   u"3.1"_s,     u"3.2"_s,     u"3.3"_s,     u"3.4"_s,      u"4.1"_s,
                                 u"2.1.1"_s, u"2.1.1.1"_s, u"2.1.1.2"_s, u"2.1.1.3"_s, u"2.1.1.2.1"_s};
    return ids;
}

LocKey learningCardKey(const QString& written) {
    // Such a key already names its page, so it is taken whole; the others get the learning cards
    // page.
    if (written.startsWith(u"tutorials::")) return LocKey::fromMapKey(written);
    return LocKey(kLearningCardsPage, written);
}

LearningCard learningCardFromRow(const LearningCardRow& row) {
    LearningCard card;
    card.id = QString::fromUtf16(row.id);
    card.title = LocKey(kLearningCardsPage, QString::fromUtf16(row.title));
    card.color = row.color;
    // "goals" becomes "parent_learning_cards/goals.svg".
    card.image = u"parent_learning_cards/"_s + QString::fromUtf16(row.image) + u".svg"_s;
    for (const char16_t* written : row.steps) {
        QString step = QString::fromUtf16(written);
        const bool hasAction = step.endsWith(u'+');
        // The mark must go before the key is formed, or the text would be looked up under a key
        // ending in "+".
        if (hasAction) step.chop(1);
        const LocKey text = learningCardKey(step);
        // The button key is derived from the text key and stays on the same page: "0_4_step_1+"
        // gives the text "0_4_step_1" and the button "0_4_step_1_action".
        card.steps.push_back({text, hasAction ? std::optional<LocKey>(LocKey(text.pageKey(), text.key() + u"_action"_s))
                                              : std::nullopt});
    }
    card.completingAction = row.action;
    for (const char16_t* next : row.next) card.nextCardIds.append(QString::fromUtf16(next));
    if (card.id == u"4.0") card.requiredCardIds = lastCardPrerequisites();
    card.needsReview = row.review;
    return card;
}

QString learningCardsVersion() { return PackageInfo::current().version; }

// Sets make comparisons ignore order and duplicates, which the stored lists may differ in.
QSet<QString> learningCardSet(const QStringList& ids) { return QSet<QString>(ids.cbegin(), ids.cend()); }

// Makes the fields of one account update, each id list written whole. The pointers are followed
// before the function returns, so callers can pass the addresses of local lists.
ValueMap learningCardLists(std::initializer_list<std::pair<QString, const QStringList*>> lists) {
    ValueMap fields;
    for (const auto& [key, ids] : lists) {
        platform::ValueList values;
        for (const QString& id : *ids) values.push_back(Value(id));
        fields.insert(key, Value(std::move(values)));
    }
    return fields;
}

// An account that could not be read holds empty lists in place of the stored ones:
// writing them would erase the family's progress.
bool learningCardsWritable(const Account& account, const QString& methodName) {
    // Each method that writes progress asks this first, before it derives new lists from the
    // account.
    if (!account.isPlaceholder()) return true;
    LogService::instance().error(
        u"LearningCardsService: the account could not be read; its progress is left as it is"_s,
        ValueMap{{u"methodName"_s, methodName}, {u"className"_s, u"LearningCardsService"_s}});
    return false;
}

}  // namespace

LearningCardsService::LearningCardsService(AccountService& accounts, AppSharedPreferences& preferences)
    : accounts_(accounts), preferences_(preferences) {
    (void)preferences_;
}

LearningCardsService::~LearningCardsService() = default;

// Builds new cards on each call, so callers may change or move them. The release notes card is not
// among them.
std::vector<LearningCard> LearningCardsService::generalList() {
    std::vector<LearningCard> cards;
    for (const LearningCardRow& row : learningCardRows()) cards.push_back(learningCardFromRow(row));
    return cards;
}

// Searches the table alone: an id starting with "whats_new_" gives none.
std::optional<LearningCard> LearningCardsService::getCardById(const QString& id) {
    for (const LearningCardRow& row : learningCardRows())
        if (id == QString::fromUtf16(row.id)) return learningCardFromRow(row);
    return std::nullopt;
}

std::optional<LearningCard> LearningCardsService::whatsNewCard() {
    const QString version = learningCardsVersion();
    const LocKey notes(u"parent_learning_cards_release_notes"_s, version);
    // A text equal to its own key is taken to mean that this version has no release notes, and
    // then there is no card.
    if (notes.text() == notes.mapKey()) return std::nullopt;
    LearningCard card;
    // The version is part of the id, so having completed the card of one version does not hide
    // that of the next.
    card.id = u"whats_new_"_s + version;
    card.title = LocKey(kLearningCardsPage, u"what_is_new_title"_s);
    card.subtitle =
        StringExtensions::inject(LocKey(u"parent_learning_cards"_s, u"what_is_new_subtitle"_s).text(), version);
    card.color = 0xFFFFFFFF;
    card.gradient = LearningCardGradient{0xFFB76FF7, 0xFF008CEA};
    card.image = u"parent_learning_cards/what_is_new.svg"_s;
    // The notes are the single step. needsReview keeps its default of false, so readyForReview
    // completes this card without a review.
    card.steps.push_back({notes, LocKey(u"global"_s, u"btn_big_ok"_s)});
    card.whatsNewStyle = true;
    return card;
}

// First collects the ids that may be shown, then picks the matching cards. With nothing done, the
// six "0." cards are active, along with the release notes card if there is one. Once "0.2" is
// completed, it drops out and "2.1" joins.
std::vector<std::pair<LearningCard, LearningCardStatus>> LearningCardsService::getAvailableCards(
    const Account& account) const {
    // A card waiting for review already counts as done here, so its followers open without waiting
    // for the review.
    const QSet<QString> done =
        learningCardSet(account.waitingReviewLearningCards) | learningCardSet(account.completedLearningCards);
    const std::vector<LearningCard> cards = generalList();
    QStringList candidates;
    const auto offer = [&candidates](const QString& id) {
        if (!candidates.contains(id)) candidates.append(id);
    };
    // Offered even when the version has no notes; this has no effect then, because no card with
    // that id is built below.
    offer(u"whats_new_"_s + learningCardsVersion());
    for (const LearningCard& card : cards)
        if (card.id.startsWith(u"0.")) offer(card.id);
    for (const LearningCard& card : cards)
        if (card.requiredCardIds && learningCardSet(*card.requiredCardIds) == done) offer(card.id);
    // Goes one level deep: with "0.2" done, "2.1" is offered, but "2.1.1" has to wait until "2.1"
    // is done too.
    for (const LearningCard& card : cards)
        if (done.contains(card.id))
            for (const QString& next : card.nextCardIds) offer(next);
    const QSet<QString> completed = learningCardSet(account.completedLearningCards);
    const QSet<QString> waiting = learningCardSet(account.waitingReviewLearningCards);

    std::vector<std::pair<LearningCard, LearningCardStatus>> available;
    const auto keep = [&](const LearningCard& card) {
        // Completed wins: an id found in both the waiting and the completed list is left out.
        if (!candidates.contains(card.id) || completed.contains(card.id)) return;
        available.emplace_back(
            card, waiting.contains(card.id) ? LearningCardStatus::WAITING_REVIEW : LearningCardStatus::ACTIVE);
    };
    if (const auto whatsNew = whatsNewCard()) keep(*whatsNew);
    // Walking the cards and not the candidates gives the result the table's order, after the
    // release notes card.
    for (const LearningCard& card : cards) keep(card);
    return available;
}

// Includes cards still waiting for review, unlike the completed list of the account. Release notes
// cards do not appear, because generalList has none.
std::vector<LearningCard> LearningCardsService::getCompletedLearningCards(const Account& account) const {
    std::vector<LearningCard> done;
    for (LearningCard& card : generalList())
        if (account.waitingReviewLearningCards.contains(card.id) || account.completedLearningCards.contains(card.id))
            done.push_back(std::move(card));
    return done;
}

void LearningCardsService::started(const Account& account, const LearningCard& card) {
    if (!learningCardsWritable(account, u"started"_s)) return;
    // A copy to extend, since the account is const; the update sends the full list.
    QStringList startedIds = account.startedLearningCards;
    if (!startedIds.contains(card.id)) startedIds.append(card.id);
    // Written even when unchanged: starting a card again is rare and cheap.
    accounts_.update(account.accountId, learningCardLists({{u"startedLearningCards"_s, &startedIds}}));
}

void LearningCardsService::readyForReview(const Account& account, const LearningCard& card) {
    if (!learningCardsWritable(account, u"readyForReview"_s)) return;
    // This test has to come before the next one. A waiting card is no longer in the started list,
    // so a repeated call would otherwise take the branch below and complete it without a review.
    if (account.waitingReviewLearningCards.contains(card.id)) return;
    // A card that needs no review, or was never started, skips the waiting list and is completed
    // at once.
    if (!card.needsReview || !account.startedLearningCards.contains(card.id)) return markCompleted(account, card);
    QStringList startedIds = account.startedLearningCards;
    startedIds.removeAll(card.id);
    QStringList waiting = account.waitingReviewLearningCards;
    waiting.append(card.id);
    if (learningCardSet(startedIds) == learningCardSet(account.startedLearningCards) &&
        learningCardSet(waiting) == learningCardSet(account.waitingReviewLearningCards))
        return;
    // Both lists go out in one update, so the card leaves one and enters the other together.
    accounts_.update(account.accountId, learningCardLists({{u"startedLearningCards"_s, &startedIds},
                                                           {u"waitingReviewLearningCards"_s, &waiting}}));
}

// Stops at the first card with this action, and the table gives no action to two cards. An action
// without a card does nothing. If the parent never started the card, readyForReview completes it
// directly.
void LearningCardsService::readyForReviewByAction(const Account& account, LearningActionEnum action) {
    for (const LearningCard& card : generalList())
        if (card.completingAction == action) return readyForReview(account, card);
}

void LearningCardsService::markCompleted(const Account& account, const LearningCard& card) {
    if (!learningCardsWritable(account, u"markCompleted"_s)) return;
    QStringList waiting = account.waitingReviewLearningCards;
    // Completing also ends the wait for review; for a card that was not waiting this changes
    // nothing.
    waiting.removeAll(card.id);
    QStringList completed = account.completedLearningCards;
    if (!completed.contains(card.id)) completed.append(card.id);
    // Nothing is written for a card that is already completed and not waiting, so repeated calls
    // cost no update.
    if (learningCardSet(waiting) == learningCardSet(account.waitingReviewLearningCards) &&
        learningCardSet(completed) == learningCardSet(account.completedLearningCards))
        return;
    accounts_.update(account.accountId, learningCardLists({{u"waitingReviewLearningCards"_s, &waiting},
                                                           {u"completedLearningCards"_s, &completed}}));
}

QStringList LearningCardsService::imageLinks(const QStringList& texts) {
    // Matches Markdown pictures, an exclamation mark with bracketed text and an address in
    // parentheses, and captures the address up to the first closing parenthesis. Ordinary links
    // and addresses that are not http or https are passed over.
    static const QRegularExpression link(uR"re(!\[.*?\]\((https?://[^)]*)\))re"_s);
    QStringList links;
    for (const QString& text : texts)
        for (auto found = link.globalMatch(text); found.hasNext();) {
            const QString address = found.next().captured(1);
            // Keeps the first occurrence, so the addresses stay in the order of the texts and none
            // is fetched twice.
            if (!links.contains(address)) links.append(address);
        }
    return links;
}

void LearningCardsService::preloadImages() {
    if (preloaded_) return;
    // Set before the work begins: the fetching is started once per service and is not repeated by
    // later calls.
    preloaded_ = true;
    QStringList texts;
    // Reads the step texts as they are at this moment; titles, buttons and the release notes are
    // not searched.
    for (const LearningCard& card : generalList())
        for (const LearningCardStep& step : card.steps) texts.append(step.text.text());
    // Created on the first preload, so a service that never preloads has no cache.
    if (!imageCache_) imageCache_ = std::make_unique<NetworkImageCache>();
    for (const QString& address : imageLinks(texts)) imageCache_->prefetch(QUrl(address));
}
