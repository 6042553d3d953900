/*
 * Checks how a localised text is found and how a text record turns into its id and map form. The
 * lookup tests fill two shared tables, one for English and one for the selected language, and then
 * read through LocKey. The record tests need no tables; they cover identifiers, fields that depend
 * on the language and the refusal of wrongly typed input.
 */
#include "app/utils/loc_key.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class LocKeyLookup : public testing::Test {
protected:
    // The tables outlive a single test, so both are emptied before and after it; leftovers would
    // change the fallback results.
    void SetUp() override {
        LocalisationTables::defaultLocalisations().clear();
        LocalisationTables::selectedLocalisations().clear();
    }
    void TearDown() override { SetUp(); }
    static void put(LocalisationTables::Table& table, const QString& page, const QString& key, const QString& value) {
        LocalisationNew text{page, key, value, LangEnum::EN, std::nullopt};
        table.insert(text.mapKey(), text);
    }
};

TEST_F(LocKeyLookup, FallsBackFromSelectedToEnglishToTheAddress) {
    auto& en = LocalisationTables::defaultLocalisations();
    auto& sel = LocalisationTables::selectedLocalisations();
    put(en, u"global"_s, u"a"_s, u"English A"_s);
    put(sel, u"global"_s, u"a"_s, u""_s);            // empty selected text: English shows
    put(en, u"global"_s, u"b"_s, u""_s);             // empty English and no selected: empty
    put(sel, u"global"_s, u"c"_s, u"Texte C"_s);
    EXPECT_EQ(LocKey(u"global"_s, u"a"_s).text(), u"English A"_s);
    EXPECT_EQ(LocKey(u"global"_s, u"b"_s).text(), u""_s);
    EXPECT_EQ(LocKey(u"global"_s, u"c"_s).text(), u"Texte C"_s);
    // The key is in neither table, so page and key joined by "::" come back instead of an empty
    // text.
    EXPECT_EQ(LocKey(u"global"_s, u"status"_s).text(), u"global::status"_s);
}

TEST_F(LocKeyLookup, ArraySplitsAtCommas) {
    put(LocalisationTables::defaultLocalisations(), u"p"_s, u"list"_s, u"a, b,,c "_s);
    // Pieces are trimmed and empty ones dropped: "a, b,,c " splits into four pieces and gives
    // three.
    EXPECT_EQ(LocKey(u"p"_s, u"list"_s).array(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

TEST(LocKey, FromMapKey) {
    EXPECT_EQ(LocKey::fromMapKey(u"page_goal::add_goal"_s), LocKey(u"page_goal"_s, u"add_goal"_s));
    EXPECT_EQ(LocKey::fromMapKey(u"plain"_s), LocKey(u"plain"_s, u""_s));
    // The first two parts are used and the third is dropped.
    EXPECT_EQ(LocKey::fromMapKey(u"a::b::c"_s), LocKey(u"a"_s, u"b"_s));
}

TEST(LocalisationNew, DocumentFormAndId) {
    const LocalisationNew en{u"Page Goal"_s, u"Add Goal "_s, u"Add goal"_s, LangEnum::EN, std::nullopt};
    // The id is lower-cased with blanks as underscores, and the trailing blank of "Add Goal "
    // leaves none; toJson keeps the raw keys.
    EXPECT_EQ(en.id(), u"page_goal_add_goal"_s);
    EXPECT_EQ(en.toJson(), (platform::ValueMap{{u"pageKey"_s, u"Page Goal"}, {u"textKey"_s, u"Add Goal "}, {u"value"_s, u"Add goal"},
                                              {u"comment"_s, nullptr}}));
    const LocalisationNew de = en.copyWith({.locale = LangEnum::DE, .comment = u"note"_s});
    // English writes the comment field even when it is null; the German copy has a note and omits
    // it.
    EXPECT_FALSE(de.toJson().contains(u"comment"));
    EXPECT_EQ(de.toString(), u"LocalisationNew{pageKey: Page Goal, textKey: Add Goal , value: Add goal, locale: LangEnum.DE, comment: note}"_s);

    auto read = LocalisationNew::fromJson(LangEnum::FR, {{u"pageKey"_s, u"p"}, {u"textKey"_s, u"k"}, {u"value"_s, u"v"}});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->locale, LangEnum::FR);
    EXPECT_FALSE(LocalisationNew::fromJson(LangEnum::FR, {{u"pageKey"_s, u"p"}, {u"textKey"_s, u"k"}, {u"value"_s, 3}}));
    EXPECT_FALSE(LocalisationNew::fromJson(LangEnum::FR, {{u"pageKey"_s, u"p"}, {u"textKey"_s, u"k"}, {u"value"_s, u"v"}, {u"comment"_s, 1}}));
}

}  // namespace
