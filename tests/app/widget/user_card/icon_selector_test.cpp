/*
 * Checks the table of offered icons and colours, then the widget that lets a parent pick a pair of
 * them. The table tests cover how a stored icon number leads to an offered icon and to a glyph of
 * the font. The widget tests click cells or press keys in a grid and compare the pairs that come
 * back through onChanged. Placed inline, the grid is there at once and reports each choice; as a
 * popup it exists only while its panel is open and reports when the choice is applied. Both kinds
 * share one model, with the colour rows before the icon rows.
 */
#include "app/constants/mode_icons.h"
#include "app/model/profile.h"
#include "app/widget/user_card/icon_selector_widget.h"
#include "app/widget/user_card/mode_image_widget.h"

#include "tests/support/screen_test.h"

#include <QAbstractButton>
#include <QRawFont>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Since no cell has this colour, a report that contains it can only have kept what the caller
// gave.
const QColor kSelectorGiven = QColor::fromRgba(0xFF123456);  // not one of the offered colours
const qint64 kSelectorGivenIcon = 0xef0f;                    // cake

// Counts the offered icons from 0, so n must stay below 24. The result is the number a record
// stores, which may differ from the glyph that is drawn.
qint64 iconSelectorStored(int n) { return ModeIcons::icons()[size_t(n)].storedCodePoint; }
QColor iconSelectorColor(int n) { return ModeIcons::colors()[size_t(n)]; }

TEST(ModeIcons, EveryIconHasItsOwnCodePointsAndAGlyphOfTheInstalledFont) {
    ASSERT_EQ(ModeIcons::icons().size(), 24u);
    ASSERT_EQ(ModeIcons::colors().size(), 12u);
    // Needs the font installed at this path; the assertion stops the test otherwise, as the glyph
    // checks would mean nothing without it. The size of 30 plays no part in which characters are
    // supported.
    const QRawFont font(u"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"_s, 30);
    ASSERT_TRUE(font.isValid());
    // Sets drop duplicates, so a size of 24 at the end proves that no two icons share a stored
    // number or a glyph.
    QSet<qint64> stored;
    QSet<char16_t> glyphs;
    for (const ModeIcons::Icon& icon : ModeIcons::icons()) {
        stored.insert(icon.storedCodePoint);
        glyphs.insert(icon.glyph);
        EXPECT_TRUE(font.supportsCharacter(QChar(icon.glyph))) << icon.name.toStdString();
    }
    EXPECT_EQ(stored.size(), 24);
    EXPECT_EQ(glyphs.size(), 24);
    // An alpha of 255 means fully opaque.
    for (const QColor& color : ModeIcons::colors()) EXPECT_EQ(color.alpha(), 255);
}

struct StoredIconCase {
    const char* name;
    // Wider than a glyph, because stored numbers can go beyond 16 bits, as 0xf0603 does.
    qint64 stored;
    // Empty when the number is not among the offered icons, which does not by itself mean that it
    // cannot be drawn.
    std::optional<int> index;
    // Empty when there is nothing to draw for the number.
    std::optional<char16_t> glyph;
};

class ModeIconsLookupTest : public ::testing::TestWithParam<StoredIconCase> {};

TEST_P(ModeIconsLookupTest, FindsTheIconAndTheGlyphThatDrawsIt) {
    EXPECT_EQ(ModeIcons::indexOf(GetParam().stored), GetParam().index);
    EXPECT_EQ(ModeIcons::glyphFor(GetParam().stored), GetParam().glyph);
    // The mode's round picture draws the same glyph.
    ModeImageWidget picture({.size = 40, .mode = Profile(ProfileFields{.icon = GetParam().stored})});
    EXPECT_EQ(picture.glyph(), GetParam().glyph);
}

// The cases cover three outcomes. An offered icon is found by its stored number, 0xf33c giving
// index 2 and glyph 0xe80c, or by the glyph's own number, 0xe8f6 giving index 0. A number that is
// not offered but fits the font, 0xe87d, has no index and is drawn unchanged. 0x10ffff has
// neither.
INSTANTIATE_TEST_SUITE_P(Stored, ModeIconsLookupTest,
                         ::testing::Values(StoredIconCase{"OtherClientsSchool", 0xf33c, 2, 0xe80c},
                                           StoredIconCase{"OtherClientsForestBeyondSixteenBits", 0xf0603, 15, 0xea99},
                                           StoredIconCase{"OlderRecordsInstalledGiftCard", 0xe8f6, 0, 0xe8f6},
                                           StoredIconCase{"ForeignIconDrawnAsItIs", 0xe87d, std::nullopt, 0xe87d},
                                           StoredIconCase{"UnknownBeyondTheFont", 0x10ffff, std::nullopt,
                                                          std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The selector in a page with the popup layer above it, so its panel can open.
class IconSelectorTest : public testing_support::ScreenTest {
protected:
    // Replaces any onChanged in the options with the recorder. The page is shown and the window
    // enlarged before the events are handled, so the layout is settled when a test reads cell
    // positions; in a window too small the clicked cells could lie outside the viewport. Each call
    // points selector at the new widget.
    IconSelectorWidget& make(IconSelectorWidget::Options options) {
        options.onChanged = [this](const IconChoice& choice) { reports.push_back(choice); };
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        selector = new IconSelectorWidget(std::move(options), page);
        column->addWidget(selector, 0, Qt::AlignHCenter);
        column->addStretch(1);
        showUnderPopupLayer(page);
        window().resize(520, 900);
        testing_support::drainEvents();
        return *selector;
    }
    // The returned grid belongs to the open panel. Once the panel closes, selector->grid() is null
    // again and the reference must not be used.
    IconSelectorGrid& openPanel() {
        click(*selector->editBadge());
        testing_support::drainEvents();
        EXPECT_NE(selector->grid(), nullptr);
        checkViews(*selector->grid());
        return *selector->grid();
    }
    // A selector without colours has no colour view, while the icon view is expected in both
    // kinds.
    void checkViews(IconSelectorGrid& grid) {
        if (grid.colorView()) checkModel(*grid.colorView());
        checkModel(*grid.iconView());
    }
    // The row is one of the shared model, not a position within the view. The rectangle is in
    // viewport coordinates, so the click goes to the viewport and not to the view around it. A
    // cell out of sight fails here, which explains a missing report better than the later
    // comparison would.
    void clickCell(IconSelectorGridView& view, int row) {
        const QModelIndex index = view.model()->index(row, 0);
        const QRect cell = view.visualRect(index);
        ASSERT_TRUE(cell.isValid());
        ASSERT_TRUE(view.viewport()->rect().contains(cell.center()));
        click(*view.viewport(), cell.center());
    }
    // Turns an icon's number into its model row: behind 12 colour rows icon 3 sits in row 15, and
    // without colours in row 3.
    void clickIcon(IconSelectorGrid& grid, int n) { clickCell(*grid.iconView(), grid.model().iconRow(n)); }
    void clickColor(IconSelectorGrid& grid, int n) { clickCell(*grid.colorView(), grid.model().colorRow(n)); }
    // Meaningful for a popup only, since an inline selector has its grid from the start.
    bool panelOpen() const { return selector->grid() != nullptr; }

    IconSelectorWidget* selector = nullptr;
    // Pairs in the order they were reported, so the tests can check how often a report came as
    // well as what it held.
    std::vector<IconChoice> reports;
};

// One step of a parent's use of the chooser.
enum class IconSelectorStep { icon3, icon10, color1, color7, keysRightRightSpace, keysDownEnter };

struct IconSelectorInlineCase {
    const char* name;
    std::vector<IconSelectorStep> steps;
    // One pair for each step, since the inline selector does not wait for a confirmation.
    std::vector<IconChoice> reports;
};

class IconSelectorInlineTest : public IconSelectorTest, public ::testing::WithParamInterface<IconSelectorInlineCase> {
protected:
    void run(IconSelectorGrid& grid, IconSelectorStep step) {
        switch (step) {
        case IconSelectorStep::icon3: clickIcon(grid, 3); break;
        case IconSelectorStep::icon10: clickIcon(grid, 10); break;
        case IconSelectorStep::color1: clickColor(grid, 1); break;
        case IconSelectorStep::color7: clickColor(grid, 7); break;
        // The view needs the focus before the keys. Two steps right from the first cell reach icon
        // 2, and moving alone reports nothing; only Space does.
        case IconSelectorStep::keysRightRightSpace:
            grid.iconView()->setFocus();
            QTest::keyClick(grid.iconView(), Qt::Key_Right);
            QTest::keyClick(grid.iconView(), Qt::Key_Right);
            QTest::keyClick(grid.iconView(), Qt::Key_Space);
            break;
        case IconSelectorStep::keysDownEnter:
            grid.colorView()->setFocus();
            QTest::keyClick(grid.colorView(), Qt::Key_Down);
            QTest::keyClick(grid.colorView(), Qt::Key_Return);
            break;
        }
    }
};

TEST_P(IconSelectorInlineTest, ReportsEveryChoiceAtOnceWithTheOtherHalfOfThePair) {
    auto& widget = make({.icon = kSelectorGivenIcon, .bgColor = kSelectorGiven, .showColors = true});
    ASSERT_NE(widget.grid(), nullptr);
    checkViews(*widget.grid());
    for (IconSelectorStep step : GetParam().steps) run(*widget.grid(), step);
    EXPECT_EQ(reports, GetParam().reports);
    const IconChoice last =
        GetParam().reports.empty() ? IconChoice{kSelectorGiven, kSelectorGivenIcon} : GetParam().reports.back();
    // The grid's own state has to agree with the last report, so the caller and the screen cannot
    // drift apart.
    EXPECT_EQ(widget.grid()->choice(), last);
}

// ColourThenIcon shows the pairing: choosing colour 7 reports it with the icon the caller gave,
// and choosing icon 10 afterwards reports it with colour 7 and not with the caller's colour.
INSTANTIATE_TEST_SUITE_P(Choices, IconSelectorInlineTest,
                         ::testing::Values(IconSelectorInlineCase{"IconKeepsTheGivenColour",
                                                                  {IconSelectorStep::icon3},
                                                                  {{kSelectorGiven, iconSelectorStored(3)}}},
                                           IconSelectorInlineCase{"ColourKeepsTheGivenIcon",
                                                                  {IconSelectorStep::color1},
                                                                  {{iconSelectorColor(1), kSelectorGivenIcon}}},
                                           IconSelectorInlineCase{"ColourThenIcon",
                                                                  {IconSelectorStep::color7, IconSelectorStep::icon10},
                                                                  {{iconSelectorColor(7), kSelectorGivenIcon},
                                                                   {iconSelectorColor(7), iconSelectorStored(10)}}},
                                           IconSelectorInlineCase{"ArrowsAndSpaceChooseAnIcon",
                                                                  {IconSelectorStep::keysRightRightSpace},
                                                                  {{kSelectorGiven, iconSelectorStored(2)}}},
                                           // The colour grid starts on its first cell; Down goes to the second row.
                                           IconSelectorInlineCase{"ArrowsAndEnterChooseAColour",
                                                                  {IconSelectorStep::keysDownEnter},
                                                                  {{iconSelectorColor(6), kSelectorGivenIcon}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The four ways a panel can close. Only apply may lead to a report.
enum class IconSelectorPanelEnd { apply, cancel, closeIcon, escape };

struct IconSelectorPopupCase {
    const char* name;
    // Whether cells are clicked before the panel ends; without clicks the pair in play is the
    // caller's.
    bool chooseFirst;
    IconSelectorPanelEnd end;
    // Whether the ending hands one pair to onChanged.
    bool reports;
};

class IconSelectorPopupTest : public IconSelectorTest, public ::testing::WithParamInterface<IconSelectorPopupCase> {};

TEST_P(IconSelectorPopupTest, ReportsOnlyOnApplyOnceWithTheLastPairChosen) {
    auto& widget = make({.icon = kSelectorGivenIcon,
                         .bgColor = kSelectorGiven,
                         .showColors = true,
                         .viewType = IconSelectorViewType::POPUP});
    EXPECT_EQ(widget.grid(), nullptr);
    IconSelectorGrid& grid = openPanel();
    // Each half is chosen twice, so the expected pair of colour 7 and icon 10 shows that later
    // choices replace earlier ones and that neither half resets the other.
    if (GetParam().chooseFirst) {
        clickIcon(grid, 3);
        clickColor(grid, 1);
        clickIcon(grid, 10);
        clickColor(grid, 7);
    }
    EXPECT_TRUE(reports.empty());  // nothing before the panel ends
    switch (GetParam().end) {
    case IconSelectorPanelEnd::apply: click(*visible(u"global::apply"_s)); break;
    case IconSelectorPanelEnd::cancel: click(*visible(u"global::cancel"_s)); break;
    case IconSelectorPanelEnd::closeIcon: click(*visible(u"tid_close_edit_mode_image_overlay"_s)); break;
    // The key is sent to the icon view, so Escape has to work while the focus is inside the grid.
    case IconSelectorPanelEnd::escape:
        grid.iconView()->setFocus();
        QTest::keyClick(grid.iconView(), Qt::Key_Escape);
        break;
    }
    testing_support::drainEvents();
    // From here on the grid reference taken above is no longer used, because the panel that held
    // it is gone.
    EXPECT_TRUE(waitUntil([this] { return !panelOpen(); }));
    const IconChoice expected = GetParam().chooseFirst ? IconChoice{iconSelectorColor(7), iconSelectorStored(10)}
                                                       : IconChoice{kSelectorGiven, kSelectorGivenIcon};
    // Comparing whole lists means exactly one report on apply, even after four clicks, and none
    // for the other endings. Applying without a choice still reports the caller's pair.
    EXPECT_EQ(reports, GetParam().reports ? std::vector<IconChoice>{expected} : std::vector<IconChoice>{});
    // The circle keeps the caller's values until the caller gives it the choice.
    EXPECT_EQ(widget.options().icon, kSelectorGivenIcon);
    // A panel opened again starts from the caller's values.
    IconSelectorGrid& again = openPanel();
    EXPECT_EQ(again.choice(), (IconChoice{kSelectorGiven, kSelectorGivenIcon}));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, IconSelectorPopupTest,
    ::testing::Values(IconSelectorPopupCase{"ApplyAfterChoices", true, IconSelectorPanelEnd::apply, true},
                      IconSelectorPopupCase{"ApplyWithoutChoices", false, IconSelectorPanelEnd::apply, true},
                      IconSelectorPopupCase{"Cancel", true, IconSelectorPanelEnd::cancel, false},
                      IconSelectorPopupCase{"CloseIcon", true, IconSelectorPanelEnd::closeIcon, false},
                      IconSelectorPopupCase{"Escape", true, IconSelectorPanelEnd::escape, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IconSelectorTest, WithoutColoursTheGivenFillIsReported) {
    // The application-category dialog's colours.
    const QColor fill = QColor::fromRgba(0xFFF9FAFB);
    auto& widget = make({.icon = 0xe83a,
                         .iconColor = QColor::fromRgba(0xB3374151),
                         .bgColor = fill,
                         .borderColor = QColor::fromRgba(0xFFE5E7EB),
                         .showColors = false,
                         .viewType = IconSelectorViewType::POPUP});
    IconSelectorGrid& grid = openPanel();
    EXPECT_EQ(grid.colorView(), nullptr);
    // All 24 rows are icons, so the first icon is row 0 here instead of row 12.
    EXPECT_EQ(grid.model().rowCount(), 24);
    clickIcon(grid, 5);
    click(*visible(u"global::apply"_s));
    // With no colours to choose from, the colour half of the pair is the background the caller
    // passed in, not the icon or border colour.
    EXPECT_EQ(reports, (std::vector<IconChoice>{{fill, iconSelectorStored(5)}}));
    (void)widget;
}

TEST_F(IconSelectorTest, LaysEveryCellOutSixARowInsideItsGrid) {
    auto& widget = make({.icon = kSelectorGivenIcon,
                         .bgColor = kSelectorGiven,
                         .showColors = true,
                         .viewType = IconSelectorViewType::POPUP});
    // The loop measures the popup's grid first. The null pointer stands for the inline one, which
    // is built in its own round because make replaces the widget that the first grid belongs to.
    for (IconSelectorGrid* grid : {&openPanel(), static_cast<IconSelectorGrid*>(nullptr)}) {
        if (!grid) {
            closeWindow();
            grid = make({.icon = kSelectorGivenIcon, .bgColor = kSelectorGiven, .showColors = true}).grid();
        }
        for (IconSelectorGridView* view : {grid->colorView(), grid->iconView()}) {
            // Both views show parts of one model: colours start at row 0 and icons directly after
            // the last colour.
            const int first = view == grid->colorView() ? 0 : grid->model().colorRows();
            const int count = view->shownRows();
            for (int n = 0; n < count; ++n) {
                const QRect cell = view->visualRect(grid->model().index(first + n));
                // The whole cell must lie inside the viewport, a stricter test than the centre
                // check made before a click.
                EXPECT_TRUE(view->viewport()->rect().contains(cell)) << n;
                // A cell lies lower than the one before it exactly when its number is a multiple
                // of six: cell 5 is still in the first row, cell 6 starts the second.
                if (n > 0)
                    EXPECT_EQ(cell.top() > view->visualRect(grid->model().index(first + n - 1)).top(), n % 6 == 0) << n;
            }
        }
    }
    (void)widget;
}

TEST_F(IconSelectorTest, RingsOnlyTheChosenCellsAndNamesEveryCell) {
    struct Given {
        QColor color;
        qint64 icon;
        // Empty when the given colour is not an offered one, in which case no colour cell may be
        // ringed.
        std::optional<int> colorRow;
        std::optional<int> iconN;
    };
    // The first pair is offered in both halves. The second has a foreign colour and an icon given
    // by its glyph's number, which must still ring icon 0. The third has the first colour and an
    // icon number that matches no cell.
    for (const Given& given : {Given{iconSelectorColor(4), iconSelectorStored(9), 4, 9},
                               Given{QColor::fromRgba(0xFF00FF00), 0xe8f6, std::nullopt, 0},
                               Given{iconSelectorColor(0), 0x1234, 0, std::nullopt}}) {
        auto& widget = make({.icon = given.icon, .bgColor = given.color, .showColors = true});
        const IconSelectorModel& model = widget.grid()->model();
        QSet<QString> names;
        QSet<QString> tids;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            // An empty optional equals no number, so a half that is not offered expects no ring in
            // any row. With 12 colour rows, icon 9 is expected at row 21.
            const bool expected =
                row < model.colorRows() ? given.colorRow == row : given.iconN == row - model.colorRows();
            EXPECT_EQ(index.data(IconSelectorModel::SelectedRole).toBool(), expected) << row;
            names.insert(index.data(Qt::AccessibleTextRole).toString());
            tids.insert(index.data(IconSelectorModel::TidRole).toString());
        }
        // 12 colours and 24 icons make 36, so a name or tid shared by two cells would leave the
        // set smaller.
        EXPECT_EQ(names.size(), 36);
        EXPECT_EQ(tids.size(), 36);
        // An empty name would have counted as one of the 36, so it is ruled out separately.
        EXPECT_FALSE(names.contains(QString()));
        // Closes the window before the next round shows another selector.
        closeWindow();
    }
}

}  // namespace
