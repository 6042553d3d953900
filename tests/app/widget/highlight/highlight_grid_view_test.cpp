/*
 * Checks which items of the grid shine as new and how the shine moves. An item's age is its
 * creation time measured against a clock that the fixture controls through nowMs_. The grid also
 * remembers the ids it has highlighted for as long as they stay in the list.
 */
#include "app/widget/highlight/highlight_grid_view.h"
#include "app/widget/kit_motion.h"
#include "tests/support/test_support.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

constexpr qint64 kHighlightNowMs = 1'700'000'000'000;

class HighlightGridViewTest : public testing::Test {
protected:
    // Creates the grid on the first call and again after grid_ is reset, so a test can change a
    // setting first and then get a fresh grid.
    HighlightGridView& grid() {
        if (!grid_)
            grid_ = std::make_unique<HighlightGridView>(HighlightGridView::Options{
                .itemBuilder = [](const HighlightGridView::Item& item, int) { return new QLabel(item.id); },
                .now = [this] { return Timestamp::fromMillisecondsSinceEpoch(nowMs_); }});
        return *grid_;
    }
    // Counts back from the fixed start time and not from nowMs_, so moving the clock forward makes
    // these items older.
    static HighlightGridView::Item createdAgo(const QString& id, qint64 agoMs) {
        return {id, Timestamp::fromMillisecondsSinceEpoch(kHighlightNowMs - agoMs)};
    }

    qint64 nowMs_ = kHighlightNowMs;
    std::unique_ptr<HighlightGridView> grid_;
};

TEST_F(HighlightGridViewTest, ItemsYoungerThanTenSecondsShineOnce) {
    // The limit is exclusive: 9,900 ms is still new, exactly 10,000 ms is not.
    grid().setItems({createdAgo(u"fresh"_s, 9'900), createdAgo(u"old"_s, 10'000), createdAgo(u"future"_s, -5'000)});
    EXPECT_TRUE(grid().shines(u"fresh"_s));
    EXPECT_FALSE(grid().shines(u"old"_s));
    EXPECT_TRUE(grid().shines(u"future"_s));  // a creation time ahead of now counts as new
    // Brings "fresh" to exactly 10,000 ms, so it stops shining while the grid still remembers it.
    nowMs_ += 100;
    grid().setItems({createdAgo(u"fresh"_s, 9'900), createdAgo(u"old"_s, 10'000)});
    EXPECT_FALSE(grid().shines(u"fresh"_s));
    EXPECT_TRUE(grid().wasHighlighted(u"fresh"_s));
}

TEST_F(HighlightGridViewTest, AnItemShinesAgainOnlyAfterLeavingTheListWhileNew) {
    grid().setItems({createdAgo(u"a"_s, 0)});
    EXPECT_TRUE(grid().shines(u"a"_s));
    // Leaving the list clears the memory of the id, so the same item counts as not yet highlighted
    // when it returns.
    grid().setItems({});
    EXPECT_FALSE(grid().wasHighlighted(u"a"_s));
    grid().setItems({createdAgo(u"a"_s, 0)});
    EXPECT_TRUE(grid().shines(u"a"_s));
}

TEST_F(HighlightGridViewTest, NowIsReadFromTheGivenClock) {
    nowMs_ = kHighlightNowMs + 20'000;  // the clock moved on: the item is no longer new
    grid().setItems({createdAgo(u"a"_s, 0)});
    EXPECT_FALSE(grid().shines(u"a"_s));
}

TEST_F(HighlightGridViewTest, WithAnimationsReducedNothingIsDrawnOverTheCard) {
    // The setting is shared by the whole process, so the old value is kept and put back for the
    // tests that follow.
    const bool before = KitMotion::reduced();
    for (bool reduced : {true, false}) {
        KitMotion::setReduced(reduced);
        grid_.reset();
        grid().setItems({createdAgo(u"a"_s, 0)});
        EXPECT_TRUE(grid().shines(u"a"_s));
        // The item counts as shining either way; the setting decides only whether the overlay
        // widget is created on the card.
        EXPECT_EQ(grid().cardAt(0)->findChild<QWidget*>(u"highlight_shine"_s) != nullptr, !reduced);
    }
    KitMotion::setReduced(before);
}

TEST(HighlightGridViewShine, SweepsAcrossThenFadesOut) {
    // The positions fit a straight line from -1.5 to 10.5 over the first 0.7 of the run: at 0.35,
    // half of that, x is -1.5 + 12 / 2 = 4.5. The opacity stays at 1 until 0.7 and falls to 0 over
    // the remaining 0.3, so at 0.85 it is 0.5.
    EXPECT_DOUBLE_EQ(HighlightGridView::shineAt(0).x, -1.5);
    EXPECT_DOUBLE_EQ(HighlightGridView::shineAt(0).opacity, 1);
    EXPECT_DOUBLE_EQ(HighlightGridView::shineAt(0.35).x, 4.5);
    EXPECT_DOUBLE_EQ(HighlightGridView::shineAt(0.7).x, 10.5);
    EXPECT_DOUBLE_EQ(HighlightGridView::shineAt(0.7).opacity, 1);
    EXPECT_NEAR(HighlightGridView::shineAt(0.85).opacity, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(HighlightGridView::shineAt(1).opacity, 0);
}

}  // namespace
