/*
 * Tests the avatar editor in its two forms: inline, where a choice reaches the callback at once,
 * and as a popup panel, where choices wait for Save. The tests click cells of the picture and
 * colour grids by name, then compare the reported avatars, the selection kept in the grid's model
 * and the editor's own state. Uploads go through a fake picker whose upload waits at a gate, so a
 * test can look at the editor in mid-upload, then open the gate and drain events to let it finish.
 */
#include "app/widget/user_card/edit_avatar_image_widget.h"
#include "app/constants/avatar_palette.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/app/widget/user_card/picture_grid_test_support.h"
#include "tests/support/hand_gate.h"
#include "tests/support/screen_test.h"

#include <QAbstractItemModelTester>

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using picture_grid_test::clickCell;

namespace {

// The selection role of the editor's cells (the grid's model keeps it by its own number).
constexpr int kAvatarSelectedRole = Qt::UserRole + 3;
// A loopback URL, so loading it stays on this machine. The default upload outcome adds a version
// query to it, which lets a test tell the held picture from the uploaded one.
const QString kCustomUrl = u"https://127.0.0.1:1/avatar/ann.png"_s;

// `img` takes three forms in these tests: nothing for initials, a built-in file name, or a URL for
// a custom picture.
Avatar avatarEditMember(std::optional<QString> img, QColor colour = Avatar::defaultColor()) {
    AvatarFields fields;
    fields.id = u"ann"_s;
    fields.name = u"Ann Lee"_s;
    fields.img = std::move(img);
    fields.bgColor = colour;
    return Avatar(fields);
}

// Uploads that the test ends by hand, counting the picker's openings.
struct AvatarEditUploads {
    int picks = 0;
    std::vector<QString> members;
    bool chooseNothing = false;
    // Read only after the gate opens, so a test may set it at any time before that.
    platform::Expected<QString> outcome = u"https://127.0.0.1:1/avatar/ann.png?v=2"_s;
    testing_support::HandGate gate;

    // Picking has two stages. The picker yields either nothing, when no file was chosen, or an
    // Upload, which is called afterwards and ends with a URL or an error. The lambdas capture
    // this, so the struct must outlive the editor and a waiting upload.
    AvatarEditGrid::Dependencies dependencies() {
        return {.pickImage = [this](QString memberId) -> QCoro::Task<std::optional<AvatarEditGrid::Upload>> {
            // Counted before the early return, so an opening in which nothing was chosen counts
            // too.
            ++picks;
            members.push_back(memberId);
            if (chooseNothing) co_return std::nullopt;
            // A lambda coroutine reads its captures from the closure object, not from its own
            // frame. Whoever calls this Upload has to keep it alive until the task is done,
            // because `outcome` is reached through this after the wait.
            AvatarEditGrid::Upload upload = [this]() -> QCoro::Task<platform::Expected<QString>> {
                co_await gate.wait();
                platform::Expected<QString> result = outcome;
                co_return result;
            };
            co_return upload;
        }};
    }
};

class EditAvatarInlineTest : public testing_support::ScreenTest {
protected:
    // Resizes and drains events before returning, so that the cells have their final places when a
    // test clicks them by position.
    AvatarEditGrid& open(const Avatar& avatar) {
        auto* editor = show(new EditAvatarImageWidget(
            avatar, AvatarImageEditViewType::INLINE,
            [this](Avatar changed) -> QCoro::Task<void> {
                reports.push_back(changed);
                co_return;
            },
            uploads.dependencies()));
        window().resize(640, 900);
        testing_support::drainEvents();
        checkModel(*editor->grid()->colorGrid());
        checkModel(*editor->grid()->pictureGrid());
        return *editor->grid();
    }
    static bool isSelected(PictureGridView& grid, const QString& name) {
        return picture_grid_test::selected(grid, name, kAvatarSelectedRole);
    }

    std::vector<Avatar> reports;
    AvatarEditUploads uploads;
};

// `reportedImg` is the picture expected in the report even when the tap was on a colour, because a
// report carries the whole avatar.
struct AvatarTapCase {
    const char* name;
    std::optional<QString> startImg;
    QString cell;  // a picture cell, or a colour cell
    std::optional<QString> reportedImg;
    int reportedColour;  // index into the palette; -1: the member's own colour
};

class EditAvatarTapTest : public EditAvatarInlineTest, public ::testing::WithParamInterface<AvatarTapCase> {};

// Colour and picture are chosen independently, and INLINE reports each choice at once.
TEST_P(EditAvatarTapTest, ReportsEachChoiceAndKeepsTheOtherHalf) {
    const AvatarTapCase& c = GetParam();
    // Entry 6 is none of the colours tapped below, so a report that still has it proves the colour
    // was left alone.
    const QColor start = AvatarPalette::colors().at(6);
    AvatarEditGrid& grid = open(avatarEditMember(c.startImg, start));
    // The prefix of the cell's name tells which of the two grids holds it.
    const bool colourCell = c.cell.startsWith(u"tid_avatar_color_");
    ASSERT_TRUE(clickCell(colourCell ? *grid.colorGrid() : *grid.pictureGrid(), c.cell));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].img, c.reportedImg);
    const QColor expected = c.reportedColour < 0 ? start : AvatarPalette::colors().at(std::size_t(c.reportedColour));
    // Compared as rgba because QColor's own equality also looks at how the colour was specified.
    EXPECT_EQ(reports[0].bgColor.rgba(), expected.rgba());
    EXPECT_TRUE(isSelected(colourCell ? *grid.colorGrid() : *grid.pictureGrid(), c.cell));
    // The preview's kind depends on the picture alone, so a colour tap must leave it as it was. No
    // case here has a custom picture.
    EXPECT_EQ(grid.preview()->content(),
              c.reportedImg ? AvatarImageWidgetNew::Content::builtIn : AvatarImageWidgetNew::Content::initials);
}

// ColourKeepsPicture, for example, starts with picture 003 on colour 6 and taps colour 2; the
// report then has picture 003 and colour 2. NoPictureShowsInitials goes the other way, dropping
// the picture while colour 6 stays.
INSTANTIATE_TEST_SUITE_P(
    AvatarEditor, EditAvatarTapTest,
    ::testing::Values(
        AvatarTapCase{"NoPictureShowsInitials", u"_CAU_003.png"_s, u"tid_avatar_no_picture"_s, std::nullopt, -1},
        AvatarTapCase{"BuiltInPicture", std::nullopt, u"tid_avatar_picture__CAU_005.png"_s, u"_CAU_005.png"_s, -1},
        AvatarTapCase{"ColourKeepsPicture", u"_CAU_003.png"_s, u"tid_avatar_color_2"_s, u"_CAU_003.png"_s, 2},
        AvatarTapCase{"ColourWithoutPicture", std::nullopt, u"tid_avatar_color_11"_s, std::nullopt, 11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditAvatarInlineTest, OpensWithTheMembersPictureChosen) {
    AvatarEditGrid& custom = open(avatarEditMember(kCustomUrl));
    EXPECT_TRUE(isSelected(*custom.pictureGrid(), u"tid_avatar_custom_picture"_s));
    EXPECT_EQ(custom.customUrl(), kCustomUrl);
    // The member was built without a colour, so this also ties the default colour to palette entry
    // 6.
    EXPECT_TRUE(isSelected(*custom.colorGrid(), AvatarEditGrid::colorCellName(6)));
    // `custom` belongs to the window closed here and must not be used below.
    closeWindow();
    AvatarEditGrid& builtIn = open(avatarEditMember(u"_CAU_007.png"_s));
    EXPECT_TRUE(isSelected(*builtIn.pictureGrid(), u"tid_avatar_picture__CAU_007.png"_s));
    EXPECT_FALSE(isSelected(*builtIn.pictureGrid(), u"tid_avatar_custom_picture"_s));
    // A built-in name must not be taken for a custom picture, or the custom cell would offer it as
    // one.
    EXPECT_FALSE(builtIn.customUrl().has_value());
    EXPECT_EQ(grab(builtIn, u"avatar_editor_inline"_s).isEmpty(), false);
}

TEST_F(EditAvatarInlineTest, ArrowsMoveAndEnterOrSpaceChoose) {
    AvatarEditGrid& grid = open(avatarEditMember(std::nullopt));
    PictureGridView& pictures = *grid.pictureGrid();
    pictures.setFocus();
    // Making a cell current does not choose it. The single report after Return shows that neither
    // this call nor the arrow key reported anything.
    pictures.setCurrentIndex(pictures.indexNamed(u"tid_avatar_picture__CAU_001.png"_s));
    QTest::keyClick(&pictures, Qt::Key_Right);
    QTest::keyClick(&pictures, Qt::Key_Return);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back().img, u"_CAU_002.png"_s);
    // From 002, one row down is 002 plus seven, hence 009.
    QTest::keyClick(&pictures, Qt::Key_Down);
    QTest::keyClick(&pictures, Qt::Key_Space);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back().img, u"_CAU_009.png"_s);  // seven to a row
    EXPECT_EQ(pictures.indexNamed(u"tid_avatar_no_picture"_s).data(Qt::AccessibleTextRole).toString().isEmpty(), false);
}

// One upload at a time: while it runs the custom cell and its badge start no other.
TEST_F(EditAvatarInlineTest, UploadsOnePictureAtATimeUnderTheMembersId) {
    AvatarEditGrid& grid = open(avatarEditMember(kCustomUrl));
    PictureGridView& pictures = *grid.pictureGrid();
    // Moves the selection off the custom picture while its URL stays held, so that a later tap on
    // the custom cell has something to choose.
    ASSERT_TRUE(clickCell(pictures, u"tid_avatar_picture__CAU_004.png"_s));
    const QRect cell = pictures.visualRect(pictures.indexNamed(u"tid_avatar_custom_picture"_s));
    // A position inside the cell, 8 pixels in from its right and bottom edges, where the badge is.
    // The same cell clicked without a position is a tap on the picture.
    const QPoint badge(cell.width() - 8, cell.height() - 8);
    ASSERT_TRUE(clickCell(pictures, u"tid_avatar_custom_picture"_s, badge));  // the pencil: a new upload
    EXPECT_EQ(uploads.picks, 1);
    EXPECT_EQ(uploads.members, std::vector<QString>{u"ann"_s});
    EXPECT_TRUE(grid.uploading());
    ASSERT_TRUE(clickCell(pictures, u"tid_avatar_custom_picture"_s, badge));
    EXPECT_EQ(uploads.picks, 1);  // no second picker while uploading
    ASSERT_TRUE(clickCell(pictures, u"tid_avatar_custom_picture"_s));
    EXPECT_EQ(uploads.picks, 1);
    EXPECT_EQ(reports.back().img, kCustomUrl);  // the cell only chose the picture held from before
    // Opening the gate only lets the upload go on. The events have to be drained before its result
    // reaches the grid.
    uploads.gate.open();
    testing_support::drainEvents();
    EXPECT_FALSE(grid.uploading());
    EXPECT_EQ(grid.customUrl(), *uploads.outcome);
    // A finished upload is also chosen and reported, replacing the picture held before.
    EXPECT_EQ(reports.back().img, *uploads.outcome);
}

// A refused or failed upload shows an error and changes nothing the member had.
TEST_F(EditAvatarInlineTest, AFailedUploadKeepsTheHeldPicture) {
    // The toast goes into the overlay with this name, so it has to exist before the upload fails.
    // The window owns it.
    auto* overlay = new QWidget(&window());
    overlay->setObjectName(QString::fromUtf16(TopToast::kOverlayName));
    uploads.outcome = platform::Error{u"size-exceeded"_s, u"too large"_s};
    AvatarEditGrid& grid = open(avatarEditMember(kCustomUrl));
    PictureGridView& pictures = *grid.pictureGrid();
    const QRect cell = pictures.visualRect(pictures.indexNamed(u"tid_avatar_custom_picture"_s));
    // The badge is needed here, because a plain tap on the cell would only choose the picture
    // already held.
    ASSERT_TRUE(clickCell(pictures, u"tid_avatar_custom_picture"_s, QPoint(cell.width() - 8, cell.height() - 8)));
    uploads.gate.open();
    testing_support::drainEvents();
    EXPECT_FALSE(grid.uploading());
    EXPECT_EQ(grid.customUrl(), kCustomUrl);
    EXPECT_EQ(grid.avatar().img, kCustomUrl);
    // The custom picture was chosen from the start and the upload failed, so there was no change
    // to report.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(overlay->findChildren<DismissibleToast*>().size(), 1);
}

TEST_F(EditAvatarInlineTest, ChoosingNoFileChangesNothing) {
    uploads.chooseNothing = true;
    AvatarEditGrid& grid = open(avatarEditMember(std::nullopt));
    // With no custom picture held, a tap anywhere on the cell opens the picker, not just one on
    // the badge.
    ASSERT_TRUE(clickCell(*grid.pictureGrid(), u"tid_avatar_custom_picture"_s));
    EXPECT_EQ(uploads.picks, 1);
    EXPECT_FALSE(grid.uploading());
    EXPECT_TRUE(reports.empty());
}

class EditAvatarPopupTest : public DialogTestWindow {
protected:
    // Opens the panel; the result lands in the holder when it closes.
    std::shared_ptr<std::optional<std::optional<Avatar>>> openPanel(const Avatar& avatar) {
        // The outer optional is empty while the panel is open. Once it has closed, the inner one
        // holds the saved avatar, or nothing if the user left without saving.
        auto result = std::make_shared<std::optional<std::optional<Avatar>>>();
        // This coroutine outlives openPanel, and the lambda object does not. It therefore captures
        // nothing and takes what it needs as parameters, which are copied into its frame. The
        // shared holder stays valid for whichever side finishes last.
        auto keep = [](QWidget* from, Avatar member, AvatarEditGrid::Dependencies dependencies,
                       AvatarEditGrid::OnChanged onChanged,
                       std::shared_ptr<std::optional<std::optional<Avatar>>> out) -> QCoro::Task<void> {
            auto opening = EditAvatarImageWidget::openPanel(from, member, dependencies, onChanged);
            *out = co_await std::move(opening);
        };
        // A QCoro task starts at once and runs on after its Task object is gone, so the handle can
        // be dropped while the panel is open.
        auto running = keep(
            opener(), avatar, uploads.dependencies(),
            [this](Avatar changed) -> QCoro::Task<void> {
                reports.push_back(changed);
                co_return;
            },
            result);
        (void)running;
        // Lets the panel appear, so that grid() can find it as soon as this returns.
        testing_support::drainEvents();
        return result;
    }
    // Dereferences the lookup without a check, so the panel must be open.
    AvatarEditGrid& grid() { return *find<AvatarEditGrid>(u"tid_edit_avatar_grid"_s); }

    std::vector<Avatar> reports;
    AvatarEditUploads uploads;
};

struct AvatarPanelCloseCase {
    const char* name;
    std::optional<QString> button;  // none: Esc
};

class EditAvatarPanelCloseTest : public EditAvatarPopupTest,
                                 public ::testing::WithParamInterface<AvatarPanelCloseCase> {};

// Both halves of the avatar are changed first, so a close that let either through would show in
// the reports or in the result.
TEST_P(EditAvatarPanelCloseTest, ClosingWithoutSaveReportsNothing) {
    auto result = openPanel(avatarEditMember(u"_CAU_001.png"_s));
    ASSERT_NE(find(u"tid_edit_avatar_grid"_s), nullptr);
    ASSERT_TRUE(clickCell(*grid().pictureGrid(), u"tid_avatar_no_picture"_s));
    ASSERT_TRUE(clickCell(*grid().colorGrid(), AvatarEditGrid::colorCellName(0)));
    if (GetParam().button)
        click(get(*GetParam().button));
    else
        press(Qt::Key_Escape);
    // The panel's task ends through the event loop, so the outer optional is what tells that it
    // has closed.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    EXPECT_FALSE(result->value().has_value());
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(AvatarEditor, EditAvatarPanelCloseTest,
                         ::testing::Values(AvatarPanelCloseCase{"Cancel", u"global::cancel"_s},
                                           AvatarPanelCloseCase{"CloseIcon", u"edit_avatar_overlay_close"_s},
                                           AvatarPanelCloseCase{"Escape", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditAvatarPopupTest, SaveReportsTheChangedMemberOnce) {
    auto result = openPanel(avatarEditMember(u"_CAU_001.png"_s));
    ASSERT_TRUE(clickCell(*grid().pictureGrid(), u"tid_avatar_picture__CAU_010.png"_s));
    ASSERT_TRUE(clickCell(*grid().colorGrid(), AvatarEditGrid::colorCellName(3)));
    EXPECT_TRUE(reports.empty());  // nothing before Save
    // The folder may not exist yet in a fresh build: no other test need have run before.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(KESTROVA_SCREENSHOT_DIR)));
    EXPECT_TRUE(window().grab().save(QStringLiteral(KESTROVA_SCREENSHOT_DIR "/avatar_editor_popup.png")));
    click(get(u"global::save"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    // Two cells were tapped, yet there is one report, and it carries both choices.
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(result->value().has_value());
    // The saved avatar comes out twice, as the panel's result and through the callback, and the
    // two must agree on the picture.
    EXPECT_EQ(result->value()->img, u"_CAU_010.png"_s);
    EXPECT_EQ(result->value()->bgColor.rgba(), AvatarPalette::colors().at(3).rgba());
    EXPECT_EQ(reports[0].img, u"_CAU_010.png"_s);
}

}  // namespace
