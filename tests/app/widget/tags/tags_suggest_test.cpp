/*
 * Exercises a tag picker by typing, pressing keys, clicking crosses and calling it directly, then
 * compares the tags it holds with the callbacks it made. The fixture's make wires the callbacks to
 * three record lists, while chips and listed read the chosen tags and the completer's matches back
 * as plain strings. Tags are variants holding strings, turned into text by a label function. The
 * record lists are never cleared, so a test that builds two widgets sees the records of both.
 */
#include "app/widget/tags/tags_suggest.h"
#include "tests/support/test_support.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString tagsTestLabel(const QVariant& tag) { return tag.toString(); }

QVariantList tagsTestList(const QStringList& texts) {
    QVariantList list;
    for (const QString& text : texts) list.append(text);
    return list;
}

// Records every callback the widget makes.
class TagsSuggestTest : public testing::Test {
protected:
    // The options come by value, so adding handlers leaves the caller's copy alone. The returned
    // reference is good only until the next call, which destroys this widget.
    TagsSuggest& make(const QStringList& suggestions, const QStringList& tags, TagsSuggest::Options options = {}) {
        // Wrapped in a variant so that each call adds one entry; appending the bare list would add
        // its elements one by one, and the size would no longer count calls.
        options.onChanged = [this](const QVariantList& tags) { changed_.append(QVariant(tags)); };
        options.onTagAdded = [this](const QVariant& tag, const QVariantList&) { added_.append(tag.toString()); };
        // An editable widget always gets a removal handler, a read-only one only if removable_ was
        // set beforehand.
        if (!options.readOnly || removable_)
            options.onTagRemoved = [this](const QVariant& tag, const QVariantList&) {
                removed_.append(tag.toString());
            };
        widget_ = std::make_unique<TagsSuggest>(&tagsTestLabel, tagsTestList(suggestions), tagsTestList(tags), options);
        widget_->resize(400, 300);
        widget_->show();
        return *widget_;
    }
    QStringList chips() const {
        QStringList shown;
        for (const QVariant& tag : widget_->tags()) shown.append(tag.toString());
        return shown;
    }
    // The completion model holds just the rows that match the current text, not the whole list of
    // suggestions.
    QStringList listed() const {
        QStringList shown;
        QAbstractItemModel* model = widget_->completer()->completionModel();
        for (int row = 0; row < model->rowCount(); ++row) shown.append(model->index(row, 0).data().toString());
        return shown;
    }

    std::unique_ptr<TagsSuggest> widget_;
    // Looked at only inside make, so changing it does nothing to a widget already built.
    bool removable_ = false;
    QVariantList changed_;
    QStringList added_;
    QStringList removed_;
};

TEST_F(TagsSuggestTest, SuggestsRemainingTagsHoldingTheTypedTextInAnyCase) {
    auto& tags = make({u"Homework"_s, u"Reading"_s, u"Housework"_s, u"Sport"_s}, {u"Sport"_s});
    QTest::keyClicks(tags.input(), u"HO"_s);
    EXPECT_EQ(listed(), (QStringList{u"Homework"_s, u"Housework"_s}));
    tags.input()->clear();
    QTest::keyClicks(tags.input(), u"ewor"_s);  // from the middle of the labels
    EXPECT_EQ(listed(), (QStringList{u"Homework"_s, u"Housework"_s}));
    tags.input()->clear();
    QTest::keyClicks(tags.input(), u"o"_s);
    EXPECT_EQ(listed(), (QStringList{u"Homework"_s, u"Housework"_s}));  // Sport is chosen already
    // An empty text filters nothing out: all suggestions but the chosen Sport come back, in the
    // order given.
    EXPECT_EQ(tags.suggestionsFor(QString()), tagsTestList({u"Homework"_s, u"Reading"_s, u"Housework"_s}));
}

TEST_F(TagsSuggestTest, EnterAddsTheHighlightedSuggestionAndWithNewOnesAlsoTheTypedText) {
    TagsSuggest::Options options{.allowAddNewOne = true};
    // Turns typed text into the tag to add; trimming leaves "hom" as it is.
    options.onTagSubmitted = [](const QString& text) { return QVariant(text.trimmed()); };
    auto& tags = make({u"Homework"_s, u"Reading"_s}, {}, options);
    QTest::keyClicks(tags.input(), u"hom"_s);
    QAbstractItemView* list = tags.completer()->popup();
    ASSERT_TRUE(list->isVisible());
    // The first match is highlighted without any arrow key, so Return has something to pick.
    EXPECT_EQ(list->currentIndex().row(), 0);
    // Sent to the popup, which takes the keys while it is open. This one press adds two tags: the
    // highlighted Homework first, then the typed "hom".
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(chips(), (QStringList{u"Homework"_s, u"hom"_s}));
    EXPECT_EQ(added_, (QStringList{u"Homework"_s, u"hom"_s}));
    EXPECT_TRUE(tags.input()->text().isEmpty());
}

TEST_F(TagsSuggestTest, WithoutNewOnesEnterOnAnUnknownTextChangesNothing) {
    auto& tags = make({u"Homework"_s}, {});
    QTest::keyClicks(tags.input(), u"zzz"_s);
    EXPECT_FALSE(tags.completer()->popup()->isVisible());
    QTest::keyClick(tags.input(), Qt::Key_Return);
    EXPECT_TRUE(chips().isEmpty());
    EXPECT_TRUE(changed_.isEmpty());
    // Enter leaves the unknown text standing, unlike the direct submit that follows.
    EXPECT_EQ(tags.input()->text(), u"zzz"_s);
    // Submitting a tag that is no suggestion clears the input and adds nothing.
    tags.submit(u"zzz"_s);
    EXPECT_TRUE(chips().isEmpty());
    EXPECT_TRUE(tags.input()->text().isEmpty());
}

// The set still holds a single Reading, yet both the added and the changed callback run, the
// latter with the same list as before.
TEST_F(TagsSuggestTest, ATagChosenAgainLeavesTheSetButStillReports) {
    auto& tags = make({u"Homework"_s, u"Reading"_s}, {u"Reading"_s});
    tags.submit(u"Reading"_s);
    EXPECT_EQ(chips(), QStringList{u"Reading"_s});
    EXPECT_EQ(added_, QStringList{u"Reading"_s});
    // Fatal on failure, because the next check reads entry 0, which must exist.
    ASSERT_EQ(changed_.size(), 1);
    EXPECT_EQ(changed_.at(0).toList(), tagsTestList({u"Reading"_s}));
}

TEST_F(TagsSuggestTest, ChipsGoByTheirCrossOrByDeleteOnTheFocusedChip) {
    auto& tags = make({u"Homework"_s, u"Reading"_s}, {u"Homework"_s, u"Reading"_s});
    auto* cross = tags.findChild<QToolButton*>(u"tid_delete_Homework"_s);
    ASSERT_NE(cross, nullptr);
    cross->click();
    EXPECT_EQ(chips(), QStringList{u"Reading"_s});
    EXPECT_EQ(removed_, QStringList{u"Homework"_s});
    testing_support::drainEvents();
    QLabel* label = tags.findChild<QLabel*>(u"tid_Reading"_s);
    ASSERT_NE(label, nullptr);
    // The chip around the label takes the focus and the Delete key, not the label itself.
    QWidget* chip = label->parentWidget();
    EXPECT_EQ(chip->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(chip, Qt::Key_Delete);
    EXPECT_TRUE(chips().isEmpty());
    EXPECT_EQ(removed_, (QStringList{u"Homework"_s, u"Reading"_s}));
    // One change report for each removal, whether by cross or by key.
    EXPECT_EQ(changed_.size(), 2);
}

TEST_F(TagsSuggestTest, ReadOnlyShowsCrossesOnlyWithARemovalHandler) {
    make({}, {u"Mode A"_s}, {.readOnly = true});
    EXPECT_EQ(widget_->input(), nullptr);
    EXPECT_NE(widget_->findChild<QLabel*>(u"tid_Mode A"_s), nullptr);
    EXPECT_EQ(widget_->findChild<QToolButton*>(u"tid_delete_Mode A"_s), nullptr);
    // The flag counts only while the handlers are wired, so the widget is built a second time.
    removable_ = true;
    make({}, {u"Mode A"_s}, {.readOnly = true});
    auto* cross = widget_->findChild<QToolButton*>(u"tid_delete_Mode A"_s);
    ASSERT_NE(cross, nullptr);
    cross->click();
    EXPECT_EQ(removed_, QStringList{u"Mode A"_s});
}

// The editable form keeps its own choice, "a", when given "b"; the read-only form takes over what
// it is given.
TEST_F(TagsSuggestTest, OnlyTheReadOnlyFormFollowsNewGivenTags) {
    auto& editable = make({u"a"_s, u"b"_s}, {u"a"_s});
    editable.setGivenTags(tagsTestList({u"b"_s}));
    EXPECT_EQ(chips(), QStringList{u"a"_s});
    make({}, {u"a"_s}, {.readOnly = true});
    widget_->setGivenTags(tagsTestList({u"b"_s}));
    EXPECT_EQ(chips(), QStringList{u"b"_s});
}

TEST_F(TagsSuggestTest, TheHarnessPicksASuggestionByItsLabelInAnyCase) {
    auto& tags = make({u"Homework"_s}, {}, {.id = u"tid_activity_tags"_s});
    EXPECT_EQ(tags.input()->objectName(), u"tid_activity_tags"_s);
    tags.submitText(u"nothing like it"_s);
    EXPECT_TRUE(chips().isEmpty());
    tags.submitText(u"HOMEWORK"_s);
    // The suggestion itself is added, in its own spelling, not the text "HOMEWORK" that found it.
    EXPECT_EQ(chips(), QStringList{u"Homework"_s});
    TagsSuggest::Options options{.allowAddNewOne = true};
    // Lower-casing makes the result telling: "Piano" ends up as "piano", so the tag came from this
    // handler and not straight from the text.
    options.onTagSubmitted = [](const QString& text) { return QVariant(text.toLower()); };
    auto& open = make({u"Homework"_s}, {}, options);
    open.submitText(u"Piano"_s);
    EXPECT_EQ(chips(), QStringList{u"piano"_s});
}

}  // namespace
