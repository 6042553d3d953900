/*
 * Saves, reads, streams and removes translation texts through LocalisationCollections, on a
 * Firestore opened over a SQLite file in a temporary directory. The tests check both what the
 * class returns and the raw documents, which lie in one collection per language. Calls are
 * asynchronous: run completes them, and stream results are awaited through the event loop.
 */
#include "app/services/localisation_collections.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// Members are destroyed in reverse order: texts_ goes before the store it was made from, and the
// store before its directory.
class LocalisationCollectionsTest : public testing::Test {
protected:
    void SetUp() override {
        auto opened = platform::firestore::Firestore::open(dir_.filePath(u"documents.sqlite"_s));
        ASSERT_TRUE(opened);
        store_ = std::move(*opened);
        texts_ = std::make_unique<LocalisationCollections>(*store_);
    }
    QTemporaryDir dir_;
    std::unique_ptr<platform::firestore::Firestore> store_;
    std::unique_ptr<LocalisationCollections> texts_;
};

TEST_F(LocalisationCollectionsTest, SaveWritesUnderTheIdOfItsLanguage) {
    // Both keys form the document id: "Page Goal" and "Add Goal " with its trailing space give
    // page_goal_add_goal.
    const LocalisationNew text{u"Page Goal"_s, u"Add Goal "_s, u"Add goal"_s, LangEnum::EN, std::nullopt};
    ASSERT_TRUE(run(texts_->save(text)));
    const auto doc = run(store_->doc(u"localisations_en/page_goal_add_goal"_s).get());
    ASSERT_TRUE(doc && doc->exists());
    EXPECT_EQ(doc->data().value(u"comment"), platform::Value());
    const auto back = run(texts_->getById(u"page_goal_add_goal"_s, LangEnum::EN));
    ASSERT_TRUE(back && *back);
    EXPECT_EQ(**back, text);
    EXPECT_FALSE(*run(texts_->getById(u"missing"_s, LangEnum::EN)));

    // The copy keeps both keys, so the German text has the same id in another collection.
    const LocalisationNew german = text.copyWith({.value = u"Ziel hinzufügen"_s, .locale = LangEnum::DE});
    ASSERT_TRUE(run(texts_->save(german)));
    const auto all = run(texts_->getAllByLang(LangEnum::DE));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    EXPECT_FALSE(run(store_->doc(u"localisations_de/page_goal_add_goal"_s).get())->data().contains(u"comment"));
    ASSERT_TRUE(run(texts_->remove(u"page_goal_add_goal"_s, LangEnum::DE)));
    EXPECT_TRUE(run(texts_->getAllByLang(LangEnum::DE))->empty());
}

TEST_F(LocalisationCollectionsTest, StreamFollowsChangesAndBrokenDocumentsFail) {
    std::vector<size_t> sizes;
    int failures = 0;
    auto sub = texts_->stream(LangEnum::FR, [&](const auto& texts) {
        if (texts)
            sizes.push_back(texts->size());
        else
            ++failures;
    });
    // The empty first result must arrive before the save, or sizes might not begin with 0.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !sizes.empty(); }));
    ASSERT_TRUE(run(texts_->save({u"p"_s, u"k"_s, u"v"_s, LangEnum::FR, std::nullopt})));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return sizes.size() == 2; }));
    EXPECT_EQ(sizes, (std::vector<size_t>{0, 1}));
    // A number as textKey makes the document unreadable: the stream delivers a failure, and
    // getById fails too, whereas an absent id gives an empty result.
    ASSERT_TRUE(run(store_->doc(u"localisations_fr/bad"_s).set({{u"pageKey"_s, u"p"}, {u"textKey"_s, 3}})));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return failures == 1; }));
    EXPECT_FALSE(run(texts_->getById(u"bad"_s, LangEnum::FR)));
}

}  // namespace
