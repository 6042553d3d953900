/*
 * Drives the category picker with live lists the tests feed by hand. The fixture builds the view
 * on two stream controllers, replaces the category editor with a recorder, and collects what the
 * view emits when it finishes. Tests may add categories before or after opening, then click rows
 * at real pixel positions and compare the filtered ids, the ticks and the answers. Events must be
 * drained after a list arrives on an open view, before its rows are read.
 */
#include "app/ui/app_categories/select_app_category_view.h"

#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_field.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sets only the id and the name; a test that needs a private or default category changes the
// result afterwards.
AppCategory pickerCategory(const QString& id, const QString& name) {
    AppCategory category;
    category.id = id;
    category.name = name;
    return category;
}

class SelectAppCategoryViewTest : public testing_support::ScreenTest {
protected:
    // Stores the view in the fixture as well as returning it, because clickRow and search work on
    // the stored pointer and need this call first.
    SelectAppCategoryView* open(QStringList selected = {},
                                SelectAppCategoryViewType type = SelectAppCategoryViewType::ALLOW_APP_CATEGORIES) {
        SelectAppCategoryView::Dependencies d;
        d.categories = liveSourceOf(categories);
        d.devices = liveSourceOf(devices);
        // No editor opens. The call is only noted, with "(new)" standing for a request that
        // carries no category, so a test can tell adding from editing.
        d.editCategory = [this](QWidget*, const std::optional<AppCategory>& category) {
            edited.append(category ? category->id : u"(new)"_s);
        };
        view = show(new SelectAppCategoryView(std::move(d), type, std::move(selected)));
        checkModel(view->listView());
        // The view is also the context object, so the connection ends when the view does.
        QObject::connect(view, &SelectAppCategoryView::finished, view,
                         [this](const std::optional<QStringList>& ids) { answers.push_back(ids); });
        return view;
    }
    // The same row takes two kinds of click. A point 20 pixels in from the left toggles the tick,
    // and one 20 pixels in from the right hits the edit mark. In a row spanning x 0 to 399 these
    // are x 20 and x 379.
    void clickRow(int row, bool edit = false) {
        QListView& list = view->listView();
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        const QPoint at = edit ? QPoint(rect.right() - 20, rect.top() + 20) : QPoint(rect.left() + 20, rect.top() + 20);
        click(*list.viewport(), at);
    }
    void search(const QString& text) {
        auto* line = view->findChild<QLineEdit*>();
        // A failed assertion leaves only this helper, not the calling test, which would go on with
        // the filter unchanged.
        ASSERT_TRUE(line);
        line->setText(text);
        testing_support::drainEvents();
    }

    ValueStreamController<std::vector<AppCategory>> categories;
    ValueStreamController<std::vector<Device>> devices;
    SelectAppCategoryView* view = nullptr;
    QStringList edited;
    // One entry per finished signal: a list of ids for Apply, nullopt for close or cancel. The
    // vector's size therefore also shows how often the view answered.
    std::vector<std::optional<QStringList>> answers;
};

TEST_F(SelectAppCategoryViewTest, OffersNeitherTheAlwaysAllowedNorPrivateCategories) {
    AppCategory always = pickerCategory(u"always"_s, u"Always"_s);
    always.defaultAppCategory = u"ALWAYS_ALLOWED"_s;
    AppCategory own = pickerCategory(u"m1_allowed_apps"_s, u"School"_s);
    own.isPrivate = true;
    open({u"m1_allowed_apps"_s, u"deleted"_s});
    // Before the list comes: the spinner, and Apply answers the ids as given.
    EXPECT_FALSE(view->filteredIds().has_value());
    categories.add(std::vector<AppCategory>{pickerCategory(u"games"_s, u"Video games"_s), always, own,
                                            pickerCategory(u"social"_s, u"Social"_s)});
    testing_support::drainEvents();
    EXPECT_EQ(view->filteredIds(), (QStringList{u"games"_s, u"social"_s}));
    // With the always allowed and the private category left out, row 1 is "social", although it
    // came fourth in the list.
    clickRow(1);
    click(get(u"global::apply"_s));
    ASSERT_EQ(answers.size(), 1u);
    // Ids no row shows stay, in their place.
    EXPECT_EQ(answers[0], (QStringList{u"m1_allowed_apps"_s, u"deleted"_s, u"social"_s}));
}

TEST_F(SelectAppCategoryViewTest, TheFilterIsTrimmedAndLowerCased) {
    categories.add(std::vector<AppCategory>{pickerCategory(u"games"_s, u"Video games"_s),
                                            pickerCategory(u"social"_s, u"Social"_s)});
    open();
    // The padded " Games " must become "games" to be found inside "Video games" once both are
    // lower-cased; "Social" doesn't contain it.
    search(u" Games "_s);
    EXPECT_EQ(view->filteredIds(), QStringList{u"games"_s});
    search(u"zzz"_s);
    // An empty list, not nullopt: the categories have arrived and none match, which differs from
    // still waiting for them.
    EXPECT_EQ(view->filteredIds(), QStringList{});
    EXPECT_TRUE(get(u"no_records_message"_s).isVisible());
    grab(*view, u"select_app_category_no_match"_s);
}

TEST_F(SelectAppCategoryViewTest, TicksAppendInOrderAndUntickRemoves) {
    categories.add(std::vector<AppCategory>{pickerCategory(u"a"_s, u"A"_s), pickerCategory(u"b"_s, u"B"_s)});
    // "x" has no row but holds the first place in the selection. The clicks then give x,a, next
    // x,a,b, and finally x,b.
    open({u"x"_s});
    clickRow(0);
    clickRow(1);
    clickRow(0);
    EXPECT_EQ(view->model().index(0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(view->model().index(1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    click(get(u"global::apply"_s));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (QStringList{u"x"_s, u"b"_s}));
}

TEST_F(SelectAppCategoryViewTest, CloseAndCancelAnswerNothing) {
    categories.add(std::vector<AppCategory>{pickerCategory(u"a"_s, u"A"_s)});
    open();
    // A tick is made first, so the test shows that leaving discards it rather than answering the
    // changed selection.
    clickRow(0);
    click(get(u"select_app_categories_overlay_close"_s));
    // The view doesn't remove itself after answering; closing it is left to whoever listens, so a
    // second button can still be pressed here.
    click(get(u"global::cancel"_s));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].has_value());
    EXPECT_FALSE(answers[1].has_value());
}

TEST_F(SelectAppCategoryViewTest, ANewCategoryIsCreatedThroughTheDialogAndNotTicked) {
    categories.add(std::vector<AppCategory>{pickerCategory(u"a"_s, u"A"_s)});
    open();
    // The add button asks for an edit without a category, and the edit mark asks with the row's
    // own one, hence "(new)" followed by "a".
    click(get(u"tid_add_new_app_category"_s));
    clickRow(0, true);
    EXPECT_EQ(edited, (QStringList{u"(new)"_s, u"a"_s}));
    // The edit mark does not tick.
    EXPECT_TRUE(view->selected().isEmpty());
    // The dialog saved a new one: it arrives with the live list, unticked.
    categories.add(std::vector<AppCategory>{pickerCategory(u"a"_s, u"A"_s), pickerCategory(u"n"_s, u"New"_s)});
    // The added vector is the whole new list rather than an addition, and the rows follow it only
    // once the events have run.
    testing_support::drainEvents();
    EXPECT_EQ(view->filteredIds(), (QStringList{u"a"_s, u"n"_s}));
    EXPECT_TRUE(view->selected().isEmpty());
}

}  // namespace
