/*
 * Runs the category page inside a test screen, feeds it through four live streams and reads back
 * what its table shows. A test adds values to the streams, opens the page, then waits until the
 * table has finished its work before looking at rows. Clicks don't open real dialogs: the page's
 * open callback records the category id, so a test can compare the list of requests. Values may be
 * added before or after the page opens, and the first test does both to see the rows change.
 */
#include "app/ui/app_categories/app_categories_screen_mobile_web.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/table/typed_rows.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"

#include <QAbstractItemView>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// The macOS applications get the identifiers m0, m1 and so on without names, so macApps = 3 gives
// m0, m1 and m2. The page tests look at how many there are, not at which ones.
AppCategory pageCategory(const QString& id, const QString& name, int macApps = 0, bool isPrivate = false) {
    AppCategory category;
    category.id = id;
    category.name = name;
    for (int i = 0; i < macApps; ++i)
        category.macOSApps.push_back(AppIdentifier{u"m%1"_s.arg(i), std::nullopt, std::nullopt});
    category.isPrivate = isPrivate;
    return category;
}

class AppCategoriesPageTest : public ScreenTest {
protected:
    // Builds the page over the fixture's streams and keeps it in page, which settled() and
    // shownIds() dereference without a check. Call it before either of them.
    AppCategoriesScreenMobileWeb* openPage() {
        AppCategoriesScreenMobileWeb::Dependencies d;
        d.categories = liveSourceOf(categories);
        d.modes = liveSourceOf(modes);
        d.devices = liveSourceOf(devices);
        d.isSuperAdmin = liveSourceOf(staff);
        // The table's time comes from the test clock instead of the system. The clock counts
        // microseconds and Qt takes milliseconds, hence the division by 1000.
        d.table.dateTimeNow = [this] {
            return QDateTime::fromMSecsSinceEpoch(clock().micros() / 1000, QTimeZone::utc());
        };
        // An absent category is the request to make a new one. It is recorded as "(new)" so that
        // it stays distinct from a category id.
        d.openCategory = [this](QWidget*, const std::optional<AppCategory>& category) {
            opened.push_back(category ? category->id : u"(new)"_s);
        };
        page = show(new AppCategoriesScreenMobileWeb(std::move(d)));
        checkModel(page->table()->rowsView());
        return page;
    }
    // True when no engine pass runs, the model is not filling and there is a result to show. The
    // last condition matters right at the start, when nothing may be running yet and there are
    // still no rows to judge.
    bool settled() {
        return !page->table()->engine().isPassRunning() && !page->table()->model().isFilling() &&
               page->table()->engine().shownItems().has_value();
    }
    // The shown rows' category ids in their order.
    QStringList shownIds() {
        QStringList ids;
        const AdvancedTableModel& model = page->table()->model();
        // Without a list there is nothing to resolve rows against, so the answer is empty. That
        // makes the function usable inside a wait condition.
        if (!model.list()) return ids;
        // A view row is first turned into an index of the list through rowIndex(), so the ids come
        // out in display order rather than in the order of the list.
        for (int row = 0; row < model.rowCount(); ++row)
            ids.append(typed_table::rowAt<AppCategoriesPageRow>(*model.list(), model.rowIndex(row)).category().id);
        return ids;
    }

    ValueStreamController<std::vector<AppCategory>> categories;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<bool> staff;
    AppCategoriesScreenMobileWeb* page = nullptr;
    QStringList opened;
};

TEST_F(AppCategoriesPageTest, TheAlwaysAllowedOneIsNeverListedAndPrivateOnesOnlyForStaff) {
    AppCategory always = pageCategory(u"always"_s, u"Always"_s);
    always.defaultAppCategory = u"ALWAYS_ALLOWED"_s;
    // One ordinary, one always allowed and one private category. No staff value has been sent at
    // this point, so the private one must stay hidden too.
    categories.add(std::vector<AppCategory>{pageCategory(u"games"_s, u"Games"_s), always,
                                            pageCategory(u"m1_blocked_apps"_s, u"Own"_s, 0, true)});
    openPage();
    // The expected ids are part of the wait condition, because the table may settle on an earlier
    // state before the categories have reached it.
    ASSERT_TRUE(waitUntil([&] { return settled() && shownIds() == QStringList{u"games"_s}; }))
        << shownIds().join(u',').toStdString();
    staff.add(true);
    ASSERT_TRUE(waitUntil([&] { return settled() && shownIds().size() == 2; }));
    EXPECT_EQ(shownIds(), (QStringList{u"games"_s, u"m1_blocked_apps"_s}));
    grab(*page, u"app_categories_page_staff"_s);
}

TEST_F(AppCategoriesPageTest, ModesByManageModeAndTagsOnlyForThePlatformsOfTheFamily) {
    // The text is given with a colon on purpose: the column name checked below must come out
    // without it.
    testing_support::ScopedTexts texts(u"page_app_categories"_s, {{u"blocked_in"_s, u"Blocked in:"_s}});
    // Three listed macOS applications plus two hand-added Darwin ones. The count expected below is
    // 3, not 5.
    AppCategory games = pageCategory(u"games"_s, u"Games"_s, 3);
    games.manualApps = {ManualApp{u"a"_s, std::nullopt, u"Darwin"_s}, ManualApp{u"b"_s, std::nullopt, u"Darwin"_s}};
    categories.add(std::vector<AppCategory>{games});
    devices.add(std::vector<Device>{Device().copyWith({.id = u"mac"_s, .platform = u"darwin"_s})});
    // All three modes name the category, but they differ in their switches. School has
    // restrictApps and counts as blocking, Weekend has allowApps and counts as allowing, and
    // Single has simpleRestrictApps alone and must appear in neither list.
    modes.add(std::vector<Profile>{
        Profile().copyWith(
            {.id = u"s"_s, .name = u"School"_s, .restrictApps = true, .blockedCategories = QStringList{u"games"_s}}),
        Profile().copyWith({.id = u"x"_s,
                            .name = u"Single"_s,
                            .blockedCategories = QStringList{u"games"_s},
                            .simpleRestrictApps = true}),
        Profile().copyWith(
            {.id = u"w"_s, .name = u"Weekend"_s, .allowApps = true, .allowedCategories = QStringList{u"games"_s}})});
    openPage();
    ASSERT_TRUE(waitUntil([&] { return settled() && shownIds().size() == 1; }));
    const AdvancedTableModel& model = page->table()->model();
    const auto& row = typed_table::rowAt<AppCategoriesPageRow>(*model.list(), model.rowIndex(0));
    ASSERT_EQ(row.blockedIn.size(), 1u);
    EXPECT_EQ(row.blockedIn[0].name, u"School"_s);
    ASSERT_EQ(row.allowedIn.size(), 1u);
    EXPECT_EQ(row.allowedIn[0].name, u"Weekend"_s);
    // Only macOS, counting the platform's list and not the hand-added ones.
    ASSERT_EQ(row.platformCounts.size(), 1u);
    EXPECT_EQ(row.platformCounts[0], std::pair(PlatformEnum::MACOS, 3));
    EXPECT_EQ(model.index(0, 1).data().toString(), u"School"_s);
    // The header loses its colon.
    EXPECT_EQ(page->table()->engine().columns()[1].columnName, u"Blocked in"_s);

    click(get(u"page_app_categories::add_new_app_category"_s));
    EXPECT_EQ(opened, QStringList{u"(new)"_s});
    // A row opens its category.
    QAbstractItemView& view = page->table()->rowsView();
    // visualRect() answers in viewport coordinates, so the click has to go to the viewport and not
    // to the view itself.
    click(*view.viewport(), view.visualRect(model.index(0, 0)).center());
    EXPECT_EQ(opened, (QStringList{u"(new)"_s, u"games"_s}));
    grab(*page, u"app_categories_page_parent"_s);
}

}  // namespace
