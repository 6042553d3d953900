/*
 * Tests the learning cards offered to a family: the fixed table of cards, the choice of cards for
 * a given progress, and the moves between the started, waiting and completed lists. The table is
 * compared row by row with an expected copy, and its texts are looked up in the English seed file.
 * For the moves, an account is built in memory and passed to the service, which derives the new
 * lists from it and writes them to the account document. A policy counts those updates, so a test
 * sees both what was written and whether anything was written at all.
 */
#include "app/services/learning_cards_service.h"

#include "app/enum/learning_card_status.h"
#include "app/model/account.h"
#include "app/utils/network_image_cache.h"
#include "app/utils/package_info.h"
#include "platform/value/value_json.h"
#include "tests/app/services/family_services_fixture.h"
#include "tests/app/support/scoped_texts.h"

#include <QFile>

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::AccessRequest;

namespace {

// Counts the writes to the family's account document.
class AccountWritesPolicy : public platform::firestore::AccessPolicy {
public:
    // Only updates of exactly this document are counted; other operations and paths pass
    // uncounted. Nothing is refused, so the policy observes without changing the outcome.
    bool allows(const AccessRequest& request) const override {
        if (request.operation == AccessRequest::Operation::Update && request.path == u"accounts/acc") ++writes;
        return true;
    }
    // Changed inside a const method, hence mutable. Tests may also reset it to leave out their own
    // preparation.
    mutable int writes = 0;
};

// Builds the account in memory only. The service takes the progress from this object and not from
// the store, so each call can describe a different state without writing it first.
Account cardAccount(const QStringList& started, const QStringList& waiting, const QStringList& completed) {
    Account account;
    account.accountId = u"acc"_s;
    account.startedLearningCards = started;
    account.waitingReviewLearningCards = waiting;
    account.completedLearningCards = completed;
    return account;
}

// Reduces the offer to its ids but keeps the order, so comparisons check the order of the cards
// too.
QStringList offeredIds(const std::vector<std::pair<LearningCard, LearningCardStatus>>& cards) {
    QStringList ids;
    for (const auto& [card, status] : cards) ids.append(card.id);
    return ids;
}

// Flattens the steps to one comparable line: text key, then " + " and the action key if the step
// has one, with ", " between steps. Card 3.1 gives its first step alone and its second step with
// an action.
QString stepsText(const LearningCard& card) {
    QStringList steps;
    for (const LearningCardStep& step : card.steps)
        steps.append(step.text.mapKey() + (step.action ? u" + "_s + step.action->mapKey() : QString()));
    return steps.join(u", "_s);
}

// The built-in table, row by row: id, title, colour, picture, steps, action, next, review.
struct CardRow {
    // The pointers refer to string literals, which live as long as the program, so rows can be
    // copied freely. They end in a zero, which is what fromUtf16 relies on when no length is
    // given.
    const char16_t* id;
    const char16_t* title;
    // Colours are written as alpha, red, green and blue, so 0xFF at the front means opaque.
    QRgb color;
    const char16_t* image;
    const char16_t* steps;
    // Empty for a card that no action of the parent completes.
    std::optional<LearningActionEnum> action;
    QStringList next;
    bool review;
};

// Returns a reference to a static table that is built on the first call and then reused. Rows are
// matched by position, so their order is part of what is tested: 0.4 stands second, before 0.1. Id
// and title key are separate values; card 2.1, for example, has the title key 1_1.
const std::vector<CardRow>& expectedCardRows() {
    using A = LearningActionEnum;
    const QString p = u"parent_learning_cards::"_s;
    // Adjacent literals are joined by the language, so the steps of a row form one string. The ",
    // " between two steps must be kept at the end of a piece when a line is split.
    static const std::vector<CardRow> rows{
        {u"0.09",
         u"0_09",
         0xFFB76FF7,
         u"getting_started_tips",
         u"parent_learning_cards::0_09_step_1 + parent_learning_cards::0_09_step_1_action, "
         u"parent_learning_cards::0_09_step_2 + parent_learning_cards::0_09_step_2_action, "
         u"parent_learning_cards::0_09_step_3 + parent_learning_cards::0_09_step_3_action, "
         u"parent_learning_cards::0_09_step_4 + parent_learning_cards::0_09_step_4_action, "
         u"parent_learning_cards::0_09_step_5",
         std::nullopt,
         {},
         false},
        {u"0.4",
         u"0_4",
         0xFF19B24A,
         u"link_device",
         u"tutorials::install_on_kids_device, parent_learning_cards::0_4_step_1 + "
         u"parent_learning_cards::0_4_step_1_action, parent_learning_cards::0_4_step_2 + "
         u"parent_learning_cards::0_4_step_2_action, parent_learning_cards::0_4_step_3 + "
         u"parent_learning_cards::0_4_step_3_action",
         A::DEVICE_LINKED,
         {u"4.1"_s},
         true},
        {u"0.1",
         u"0_1",
         0xFFE91C63,
         u"screen_time_concepts",
         u"parent_learning_cards::0_1_step_1, parent_learning_cards::0_1_step_2, parent_learning_cards::0_1_step_3, "
         u"parent_learning_cards::0_1_step_4",
         std::nullopt,
         {},
         false},
        {u"0.2",
         u"0_2",
         0xFF008CEA,
         u"what_is_free_token_time",
         u"parent_learning_cards::0_2_step_1, parent_learning_cards::0_2_step_2",
         std::nullopt,
         {u"2.1"_s},
         false},
        {u"0.25",
         u"0_25",
         0xFFB76FF7,
         u"goals",
         u"parent_learning_cards::0_25_step_1, parent_learning_cards::0_25_step_2, parent_learning_cards::0_25_step_3, "
         u"parent_learning_cards::0_25_step_4",
         std::nullopt,
         {},
         false},
        {u"0.3",
         u"0_3",
         0xFFE0B400,
         u"modes_access_time",
         u"parent_learning_cards::0_3_step_1, parent_learning_cards::0_3_step_2, parent_learning_cards::0_3_step_3",
         std::nullopt,
         {u"3.1"_s, u"3.2"_s, u"3.3"_s},
         false},
        {u"2.1",
         u"1_1",
         0xFFF58F00,
         u"kids_earn_token_time",
         u"parent_learning_cards::1_1_step_1, parent_learning_cards::1_1_step_2, parent_learning_cards::1_1_step_3",
         std::nullopt,
         {u"2.1.1"_s},
         false},
        {u"3.1",
         u"1_4",
         0xFF19B24A,
         u"grant_access",
         u"parent_learning_cards::1_4_step_1, parent_learning_cards::1_4_step_2 + "
         u"parent_learning_cards::1_4_step_2_action",
         A::ALLOWANCE_MODE_RULE_CREATED,
         {},
         true},
        {u"3.2",
         u"1_5",
         0xFFF8290D,
         u"block_user",
         u"parent_learning_cards::1_5_step_1 + parent_learning_cards::1_5_step_1_action",
         A::RESTRICTED_MODE_RULE_CREATED,
         {},
         true},
        {u"3.3", u"3_3", 0xFFF8290D, u"app_blocking", u"tutorials::adv_mode_use", std::nullopt, {}, false},
        {u"3.4",
         u"3_4",
         0xFF19B24A,
         u"always_allowed",
         u"parent_learning_cards::3_4_step_1, parent_learning_cards::3_4_step_2, parent_learning_cards::3_4_step_3",
         std::nullopt,
         {},
         false},
        {u"4.1", u"2_0", 0xFF008CEA, u"teach_your_kids", u"parent_learning_cards::2_0_step_1", std::nullopt, {}, false},
        {u"2.1.1",
         u"1_2",
         0xFFF58F00,
         u"add_first_activity",
         u"parent_learning_cards::1_2_step_1 + parent_learning_cards::1_2_step_1_action",
         A::ACTIVITY_CREATED,
         {u"2.1.1.1"_s, u"2.1.1.2"_s, u"2.1.1.3"_s},
         true},
        {u"2.1.1.1",
         u"2_1_1_1",
         0xFF19B24A,
         u"activity_templates",
         u"tutorials::activity_catalogue",
         std::nullopt,
         {},
         false},
        {u"2.1.1.2",
         u"2_1_1_2",
         0xFFE91C63,
         u"extra_rewards_behaviour_change",
         u"tutorials::extra_time_rewards_behaviour_change",
         std::nullopt,
         {u"2.1.1.2.1"_s},
         false},
        {u"2.1.1.3",
         u"2_1_1_3",
         0xFF008CEA,
         u"tips_behaviour_change",
         u"tutorials::bonuses_Are_key, tutorials::setting_right_rewards, tutorials::penalties_for_discipline, "
         u"tutorials::pocket_money",
         std::nullopt,
         {},
         false},
        {u"2.1.1.2.1",
         u"2_1_1_2_1",
         0xFFF58F00,
         u"activities_rewards_tips",
         u"tutorials::create_activities, tutorials::multi_child_support, tutorials::trusted_child",
         std::nullopt,
         {},
         false},
        {u"4.0",
         u"4_0",
         0xFFB76FF7,
         u"more_learning_help",
         u"parent_learning_cards::4_0_step_1 + parent_learning_cards::4_0_step_1_action",
         std::nullopt,
         {},
         false},
    };
    (void)p;
    return rows;
}

// The offer for an account without progress, in the order of the table and not of the numbers. The
// cases below copy this list, so it is defined ahead of them.
const QStringList kStarterCards{u"0.09"_s, u"0.4"_s, u"0.1"_s, u"0.2"_s, u"0.25"_s, u"0.3"_s};

TEST(LearningCardTable, MatchesTheBuiltInTableRowByRow) {
    const std::vector<LearningCard> cards = LearningCardsService::generalList();
    // The sizes must agree before the loop, as it indexes the expected rows with the positions of
    // the real cards.
    ASSERT_EQ(cards.size(), expectedCardRows().size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const LearningCard& card = cards[i];
        const CardRow& row = expectedCardRows()[i];
        // Names the card in each failure message, since the checks below are the same for all
        // rows.
        SCOPED_TRACE(card.id.toStdString());
        EXPECT_EQ(card.id, QString::fromUtf16(row.id));
        EXPECT_EQ(card.title, LocKey(u"parent_learning_cards"_s, QString::fromUtf16(row.title)));
        EXPECT_EQ(card.color, row.color);
        // The table holds the bare picture name; folder and ending are the same for all cards.
        EXPECT_EQ(card.image, u"parent_learning_cards/"_s + QString::fromUtf16(row.image) + u".svg"_s);
        EXPECT_EQ(stepsText(card), QString::fromUtf16(row.steps));
        EXPECT_EQ(card.completingAction, row.action);
        EXPECT_EQ(card.nextCardIds, row.next);
        EXPECT_EQ(card.needsReview, row.review);
        // These three optional fields stay empty on built-in cards; the card for a new version,
        // tested further down, sets them.
        EXPECT_FALSE(card.subtitle || card.gradient || card.whatsNewStyle);
        // Of the 18 cards only the last one has a list of required cards, and it names the 17
        // others. The comparison depends on the order, which here differs from that of the table.
        if (card.id == u"4.0") {
            EXPECT_EQ(card.requiredCardIds,
                      (QStringList{u"0.09"_s, u"0.1"_s, u"0.2"_s, u"0.25"_s, u"0.3"_s, u"0.4"_s, u"2.1"_s, u"3.1"_s,
                                   u"3.2"_s, u"3.3"_s, u"3.4"_s, u"4.1"_s, u"2.1.1"_s, u"2.1.1.1"_s, u"2.1.1.2"_s,
                                   u"2.1.1.3"_s, u"2.1.1.2.1"_s}));
        } else {
            EXPECT_FALSE(card.requiredCardIds);
        }
    }
}

// Guards against a card whose text key has no entry in the seed file. The path is built from the
// source directory given at build time, so the test does not depend on the directory it is started
// in.
TEST(LearningCardTable, EveryTextHasEnglish) {
    QFile file(QString::fromUtf8(KESTROVA_SOURCE_DIR) + u"/app/assets/texts_en.json"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto seed = platform::parseJson(QByteArrayView(file.readAll()));
    ASSERT_TRUE(seed && seed->asMap());
    // These keys belong to no built-in card, so the loop below would not collect them.
    QStringList keys{u"parent_learning_cards::what_is_new_title"_s, u"parent_learning_cards::what_is_new_subtitle"_s,
                     u"global::btn_big_ok"_s};
    for (const LearningCard& card : LearningCardsService::generalList()) {
        keys.append(card.title.mapKey());
        for (const LearningCardStep& step : card.steps) {
            keys.append(step.text.mapKey());
            if (step.action) keys.append(step.action->mapKey());
        }
    }
    // All missing keys are reported in one run, because EXPECT goes on after a failure.
    for (const QString& key : keys) EXPECT_TRUE(seed->asMap()->contains(key)) << key.toStdString();
}

TEST(LearningCardTable, FindsBuiltInCardsOnly) {
    // The title key 1_2 differs from the id 2.1.1, which shows that the search goes by id.
    EXPECT_EQ(LearningCardsService::getCardById(u"2.1.1"_s)->title.key(), u"1_2"_s);
    // The card for a new version is made for the offer and is not part of the table, so its id is
    // not found here.
    EXPECT_FALSE(LearningCardsService::getCardById(u"whats_new_1.0.0"_s));
    EXPECT_FALSE(LearningCardsService::getCardById(u"9.9"_s));
}

// Links are returned in the order of their first appearance and without duplicates. Of the six
// links in the three texts two remain: the repeated a.png counts once, the file and relative
// addresses are not of the web, and the last link lacks the leading exclamation mark of a picture.
TEST(LearningCardTable, FindsPictureLinksOfTheWebOnly) {
    EXPECT_EQ(LearningCardsService::imageLinks(
                  {u"See ![a](https://x.test/a.png) and ![b](http://x.test/b.png)"_s,
                   u"![again](https://x.test/a.png) ![local](file:///etc/passwd) ![rel](pic.png)"_s,
                   u"[a link, not a picture](https://x.test/c)"_s}),
              (QStringList{u"https://x.test/a.png"_s, u"http://x.test/b.png"_s}));
    // The cache applies its own test of the scheme, apart from the link search above.
    EXPECT_FALSE(NetworkImageCache::isFetchable(QUrl(u"file:///etc/passwd"_s)));
    EXPECT_FALSE(NetworkImageCache::isFetchable(QUrl(u"ftp://x.test/a.png"_s)));
}

class LearningCardsServiceTest : public FamilyServicesTest {
protected:
    // The account document must exist before the cards are moved, because the service's writes are
    // counted as updates of it. The version is fixed to 1.2.3 so that the card for a new version
    // has a known id.
    void SetUp() override {
        FamilyServicesTest::SetUp();
        documents().setAccessPolicy(policy);
        write(u"accounts/acc"_s, ValueMap{{u"name"_s, u"Family"_s}});
        PackageInfo::setForTests({u"1.2.3"_s, u"7"_s});
    }
    // The package data is set through a static function and is not owned by the fixture, so it is
    // put back to an empty value for the tests that follow.
    void TearDown() override {
        PackageInfo::setForTests({});
        FamilyServicesTest::TearDown();
    }
    LearningCardsService& cards() { return provider->learningCardsService(); }
    // Lets the started writes reach the store.
    void settle() { (void)read(u"accounts/acc"_s); }
    // Reads one list of the stored account. A missing document, a missing field and a value that
    // is not a list all give an empty result, while the entries themselves must be texts, since
    // each is dereferenced unchecked.
    QStringList stored(const QString& list) {
        QStringList ids;
        if (const auto account = read(u"accounts/acc"_s))
            if (const ValueList* values = account->value(list).asList())
                for (const Value& value : *values) ids.append(*value.asText());
        return ids;
    }

    std::shared_ptr<AccountWritesPolicy> policy = std::make_shared<AccountWritesPolicy>();
};

// One state of progress and the exact offer for it, order included. Started cards do not appear
// because every case leaves that list empty.
struct OfferCase {
    const char* name;
    QStringList waiting;
    QStringList completed;
    QStringList offered;
};

class LearningCardOffers : public LearningCardsServiceTest, public ::testing::WithParamInterface<OfferCase> {};

// Asks with an account in memory, so these cases depend on no stored progress.
TEST_P(LearningCardOffers, FollowTheDoneCards) {
    EXPECT_EQ(offeredIds(cards().getAvailableCards(cardAccount({}, GetParam().waiting, GetParam().completed))),
              GetParam().offered);
}

QStringList allButLast() {
    return {u"0.09"_s,  u"0.1"_s,     u"0.2"_s,     u"0.25"_s,    u"0.3"_s,      u"0.4"_s,
            u"2.1"_s,   u"3.1"_s,     u"3.2"_s,     u"3.3"_s,     u"3.4"_s,      u"4.1"_s,
            u"2.1.1"_s, u"2.1.1.1"_s, u"2.1.1.2"_s, u"2.1.1.3"_s, u"2.1.1.2.1"_s};
}

// A done card leaves the offer and opens the cards in its next list. After 0.3 the starter 0.3 is
// gone and 3.1, 3.2 and 3.3 follow the others. With 0.2 and 2.1 done, 2.1 was opened but is done
// itself, so 2.1.1 appears. Card 4.0 needs the completed cards to match its list: with the 17 it
// is offered alone, and an eighteenth id from a card for a new version leaves the offer empty.
INSTANTIATE_TEST_SUITE_P(
    Progress, LearningCardOffers,
    ::testing::Values(
        OfferCase{"NewAccount", {}, {}, kStarterCards},
        OfferCase{"AfterModes",
                  {},
                  {u"0.3"_s},
                  {u"0.09"_s, u"0.4"_s, u"0.1"_s, u"0.2"_s, u"0.25"_s, u"3.1"_s, u"3.2"_s, u"3.3"_s}},
        OfferCase{"AfterFreeTime", {}, {u"0.2"_s}, {u"0.09"_s, u"0.4"_s, u"0.1"_s, u"0.25"_s, u"0.3"_s, u"2.1"_s}},
        // Waiting counts as done for follow-ups but stays offered, for its review.
        OfferCase{"WaitingForReview",
                  {u"0.4"_s},
                  {},
                  {u"0.09"_s, u"0.4"_s, u"0.1"_s, u"0.2"_s, u"0.25"_s, u"0.3"_s, u"4.1"_s}},
        // A completed follow-up is never offered again.
        OfferCase{"CompletedFollowUp",
                  {},
                  {u"0.2"_s, u"2.1"_s},
                  {u"0.09"_s, u"0.4"_s, u"0.1"_s, u"0.25"_s, u"0.3"_s, u"2.1.1"_s}},
        OfferCase{"LastCardAfterAllOthers", {}, allButLast(), {u"4.0"_s}},
        OfferCase{"LastCardHiddenByOneMore", {}, allButLast() + QStringList{u"whats_new_1.0.0"_s}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LearningCardsServiceTest, WhatsNewCardComesFirstWhenTheVersionHasNotes) {
    // No notes exist for version 1.2.3 yet, so the offer has no extra card.
    EXPECT_EQ(offeredIds(cards().getAvailableCards(cardAccount({}, {}, {}))), kStarterCards);
    // The notes are looked up under the version number itself. Their presence is what brings the
    // extra card into the offer.
    testing_support::ScopedTexts notes(u"parent_learning_cards_release_notes"_s, {{u"1.2.3"_s, u"New things"_s}});
    // The braces in the text are filled with the running version, as the check of the subtitle
    // shows.
    testing_support::ScopedTexts subtitle(u"parent_learning_cards"_s, {{u"what_is_new_subtitle"_s, u"Version {}"_s}});
    const auto offered = cards().getAvailableCards(cardAccount({}, {}, {}));
    // The id is made from the prefix and the version, so each version has a card of its own that
    // can be completed separately.
    EXPECT_EQ(offeredIds(offered), QStringList{u"whats_new_1.2.3"_s} + kStarterCards);
    // Refers into the offered list, which therefore has to stay in a named variable.
    const LearningCard& whatsNew = offered.front().first;
    EXPECT_EQ(whatsNew.subtitle, u"Version 1.2.3"_s);
    EXPECT_TRUE(whatsNew.whatsNewStyle);
    EXPECT_EQ(whatsNew.gradient, (LearningCardGradient{0xFFB76FF7, 0xFF008CEA}));
    // Must hold before the first step is accessed by its index.
    ASSERT_EQ(whatsNew.steps.size(), 1u);
    EXPECT_EQ(whatsNew.steps[0].action, LocKey(u"global"_s, u"btn_big_ok"_s));
    // Completed, it is gone.
    EXPECT_EQ(offeredIds(cards().getAvailableCards(cardAccount({}, {}, {u"whats_new_1.2.3"_s}))), kStarterCards);
}

// Runs one card through the three states it can be in when its task is done. Each call gets a
// fresh account in memory, and the stored result follows from that account alone, whatever earlier
// calls have left in the document.
TEST_F(LearningCardsServiceTest, ReviewMovesCardsAsTheirStateSays) {
    const LearningCard device = *LearningCardsService::getCardById(u"0.4"_s);
    // Never started: completed at once.
    cards().readyForReview(cardAccount({}, {}, {}), device);
    settle();
    EXPECT_EQ(stored(u"completedLearningCards"_s), QStringList{u"0.4"_s});
    // The card went straight to the completed list in a single update, although it is marked as
    // needing a review.
    EXPECT_EQ(policy->writes, 1);
    // Started: waits for the review.
    cards().readyForReview(cardAccount({u"0.4"_s, u"0.1"_s}, {}, {}), device);
    settle();
    // Only the moved card leaves the started list; 0.1 stays.
    EXPECT_EQ(stored(u"startedLearningCards"_s), QStringList{u"0.1"_s});
    EXPECT_EQ(stored(u"waitingReviewLearningCards"_s), QStringList{u"0.4"_s});
    // Two lists changed but the counter rose by one, so both are written in the same update and
    // the card is never stored in both or in neither.
    EXPECT_EQ(policy->writes, 2);
    // Waiting: nothing.
    cards().readyForReview(cardAccount({}, {u"0.4"_s}, {}), device);
    settle();
    EXPECT_EQ(policy->writes, 2);
    // By action: the one card of that action.
    cards().readyForReviewByAction(cardAccount({u"2.1.1"_s}, {}, {}), LearningActionEnum::ACTIVITY_CREATED);
    settle();
    // The earlier entry 0.4 is gone from the stored list: the account passed in had nothing
    // waiting, and the list is written as a whole from it.
    EXPECT_EQ(stored(u"waitingReviewLearningCards"_s), QStringList{u"2.1.1"_s});
    EXPECT_EQ(policy->writes, 3);
}

// The text forms of both enumerations, and every action carries exactly its own card out:
// a card the parent started waits for the review.
TEST_F(LearningCardsServiceTest, EachActionFindsItsCard) {
    EXPECT_EQ(toString(LearningCardStatus::WAITING_REVIEW), u"LearningCardStatus.WAITING_REVIEW"_s);
    EXPECT_EQ(toString(LearningCardStatus::ACTIVE), u"LearningCardStatus.ACTIVE"_s);
    EXPECT_EQ(toString(LearningCardStatus::HISTORY), u"LearningCardStatus.HISTORY"_s);
    EXPECT_EQ(toString(LearningActionEnum::DEVICE_LINKED), u"LearningActionEnum.DEVICE_LINKED"_s);
    const std::vector<std::pair<LearningActionEnum, QString>> cardOf{
        {LearningActionEnum::DEVICE_LINKED, u"0.4"_s},
        {LearningActionEnum::ALLOWANCE_MODE_RULE_CREATED, u"3.1"_s},
        {LearningActionEnum::RESTRICTED_MODE_RULE_CREATED, u"3.2"_s},
        {LearningActionEnum::ACTIVITY_CREATED, u"2.1.1"_s}};
    // Makes the test fail when an action is added to the enumeration without a card in this map.
    ASSERT_EQ(cardOf.size(), enumCount<LearningActionEnum>());
    // All four cards are marked as started in every round, so a lookup that moved the wrong card,
    // or more than one, would show in the waiting list.
    QStringList started;
    for (const auto& [action, id] : cardOf) started.append(id);
    for (const auto& [action, id] : cardOf) {
        SCOPED_TRACE(toString(action).toStdString());
        write(u"accounts/acc"_s, ValueMap{{u"name"_s, u"Family"_s}});
        // Taken after the test's own write, so the difference measured below comes from the
        // service alone.
        const int before = policy->writes;
        cards().readyForReviewByAction(cardAccount(started, {}, {}), action);
        settle();
        // Exactly one card is waiting, although four were started.
        EXPECT_EQ(stored(u"waitingReviewLearningCards"_s), QStringList{id});
        EXPECT_EQ(policy->writes, before + 1);
    }
}

TEST_F(LearningCardsServiceTest, WritesOnlyWhenAListChanges) {
    // A card without a review and without an action. The pointer-like result is dereferenced
    // directly because 0.25 is known to be in the table.
    const LearningCard goals = *LearningCardsService::getCardById(u"0.25"_s);
    cards().markCompleted(cardAccount({}, {}, {}), goals);
    settle();
    EXPECT_EQ(policy->writes, 1);
    cards().markCompleted(cardAccount({}, {}, {u"0.25"_s}), goals);
    settle();
    // The card was already completed in the account passed in, so the lists would not change and
    // no update is sent.
    EXPECT_EQ(policy->writes, 1);
    EXPECT_EQ(stored(u"completedLearningCards"_s), QStringList{u"0.25"_s});
    // A waiting card moves to completed.
    cards().markCompleted(cardAccount({}, {u"0.4"_s}, {u"0.25"_s}), *LearningCardsService::getCardById(u"0.4"_s));
    settle();
    EXPECT_EQ(stored(u"waitingReviewLearningCards"_s), QStringList{});
    // The new id is appended after those already completed.
    EXPECT_EQ(stored(u"completedLearningCards"_s), (QStringList{u"0.25"_s, u"0.4"_s}));
    // Leaving the waiting list and entering the completed one is again a single update.
    EXPECT_EQ(policy->writes, 2);
    cards().started(cardAccount({}, {}, {}), goals);
    settle();
    EXPECT_EQ(stored(u"startedLearningCards"_s), QStringList{u"0.25"_s});
    // Cards that wait for a review are included: one waiting and one completed give 2.
    EXPECT_EQ(cards().getCompletedLearningCards(cardAccount({}, {u"0.4"_s}, {u"0.25"_s})).size(), 2u);
}

TEST_F(LearningCardsServiceTest, AnAccountThatFailedToReadIsNeverWritten) {
    // Its lists are empty only because it could not be read: writing them would erase
    // the family's progress.
    const Account broken = Account::fromDocumentSnapshot(u"acc"_s, ValueMap{{u"name"_s, qint64(5)}});
    ASSERT_TRUE(broken.isPlaceholder());
    // Real progress in the store that the placeholder does not know about. Had its empty lists
    // been used, completing 0.25 would have replaced the stored 0.1.
    write(u"accounts/acc"_s, ValueMap{{u"completedLearningCards"_s, Value(ValueList{Value(u"0.1"_s)})}});
    // Drops whatever the preparation has counted, so that any later update must come from the
    // three calls below.
    policy->writes = 0;
    const LearningCard goals = *LearningCardsService::getCardById(u"0.25"_s);
    // The three calls cover completing, starting and reviewing; each has to check for the
    // placeholder before it writes.
    cards().markCompleted(broken, goals);
    cards().started(broken, goals);
    cards().readyForReview(broken, goals);
    settle();
    EXPECT_EQ(policy->writes, 0);
    // The counter shows that no update was sent, and this shows that the stored progress is still
    // the same.
    EXPECT_EQ(stored(u"completedLearningCards"_s), QStringList{u"0.1"_s});
}

TEST_F(LearningCardsServiceTest, PreloadRunsOnce) {
    // Gives one step text a web picture on the local machine and a picture from a file, so there
    // is a link to find without reaching an outside host.
    testing_support::ScopedTexts linked(
        u"parent_learning_cards"_s, {{u"0_1_step_1"_s, u"![x](http://127.0.0.1:0/x.png) ![y](file:///etc/hosts)"_s}});
    cards().preloadImages();
    EXPECT_EQ(cards().preloadStarted(), 1);
    cards().preloadImages();
    // The second call leaves the counter at 1, so repeated calls, for example each time the cards
    // are shown, start nothing new.
    EXPECT_EQ(cards().preloadStarted(), 1);
}

}  // namespace
