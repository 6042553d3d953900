/*
 * Checks the grouped card list in two halves: the function that cuts a flat run of items into
 * labelled groups, and the view that shows groups under headers. The cutting is tested with cases
 * made only of a count and header positions. The view is taken from loading through empty to
 * filled and is then scrolled, in that order.
 */
#include "app/widget/table/grouped_list_view.h"
#include "app/widget/table/table_row_delegate.h"

#include "tests/support/screen_test.h"

#include <QScrollBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct GroupingCase {
    const char* name;
    int count;
    std::vector<int> headersAt;
    std::vector<TableItemGroup> groups;
};

class GroupItemsTest : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(GroupItemsTest, CutsTheItemsAtEachHeader) {
    const auto& headers = GetParam().headersAt;
    // The callback gives a label only where a group starts, such as h3 at index 3; nullopt leaves
    // the item in the running group.
    const auto groups = groupItemsByLabel(GetParam().count, [&](int i) -> std::optional<QString> {
        if (std::find(headers.begin(), headers.end(), i) == headers.end()) return std::nullopt;
        return u"h"_s + QString::number(i);
    });
    EXPECT_EQ(groups, GetParam().groups);
}

// An expected group reads start, length, label: six items with headers at 0 and 3 give {0, 3} and
// {3, 3}. Without items the result is empty, even with a header listed at 0.
INSTANTIATE_TEST_SUITE_P(
    Groups, GroupItemsTest,
    ::testing::Values(GroupingCase{"NoItems", 0, {0}, {}},
                      GroupingCase{"HeadersAtZeroAndThree", 6, {0, 3}, {{0, 3, u"h0"_s}, {3, 3, u"h3"_s}}},
                      // Items before the first header are shown as a first group without a header.
                      GroupingCase{"ItemsBeforeTheFirstHeader", 5, {2}, {{0, 2, std::nullopt}, {2, 3, u"h2"_s}}},
                      GroupingCase{"NoHeaderAtAll", 3, {}, {{0, 3, std::nullopt}}},
                      GroupingCase{"EveryItemAHeader", 2, {0, 1}, {{0, 1, u"h0"_s}, {1, 1, u"h1"_s}}}),
    [](const auto& info) { return std::string(info.param.name); });

class GroupedListViewTest : public testing_support::ScreenTest {};

QVariant groupedCard(const QString& text) {
    return QVariantList{
        QVariant(QVariantList{QVariantMap{{u"label"_s, u"Name"_s}, {u"text"_s, text}, {u"flex"_s, 1}}})};
}

TEST_F(GroupedListViewTest, SpinnerWithoutGroupsEmptyViewWithNoneAndPinnedHeadersWhenScrolled) {
    auto* list = show(new GroupedListView(new TableCardDelegate(), true));
    EXPECT_TRUE(get(u"tid_grouped_list_loading"_s).isVisible());
    // An empty list counts as loaded, unlike no list set yet, so the message replaces the spinner.
    list->setGroups(std::vector<GroupedListView::Group>{});
    EXPECT_TRUE(get(u"tid_no_records_message"_s).isVisible());

    std::vector<GroupedListView::Group> groups;
    groups.push_back({u"Empty group"_s, {}});  // its header still shows
    for (const QString& day : {u"Monday"_s, u"Tuesday"_s}) {
        GroupedListView::Group group{day, {}};
        for (int i = 0; i < 10; ++i) group.items.push_back(groupedCard(day + QString::number(i)));
        groups.push_back(std::move(group));
    }
    list->setGroups(std::move(groups));
    checkModel(list->list());
    testing_support::drainEvents();
    // Headers are rows of the model too: 3 headers and 20 cards.
    EXPECT_EQ(list->list().model()->rowCount(), 23);
    EXPECT_EQ(list->pinnedHeader(), u"Empty group"_s);
    // Row 16 is a Tuesday card: row 0 is the empty group's header, 1 to 11 are Monday, and
    // Tuesday's header is row 12.
    list->list().scrollTo(list->list().model()->index(16, 0), QAbstractItemView::PositionAtTop);
    testing_support::drainEvents();
    EXPECT_EQ(list->pinnedHeader(), u"Tuesday"_s);
    grab(*list, u"grouped_list_pinned"_s);
}

}  // namespace
