/*
 * Builds two gallery pages for the widgets that show who is using a device and in which mode. The
 * first lays out member pictures, activity and mode pictures, and member selection rows. The
 * second shows one sample mode in a row widget under different availability results. Small
 * factories turn a few arguments into full model values, so that the entries of a page differ only
 * in what their caption describes.
 */
#include "app/utils/loc_key.h"
#include "app/widget/user_card/activity_image_widget.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/user_card/avatar_selector_row_widget.h"
#include "app/widget/user_card/mode_details_row_widget.h"
#include "app/widget/user_card/mode_image_widget.h"
#include "app/widget/user_card/mode_selector_row_widget.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {

// The name doubles as the id, so two members with the same name would also share an id. The
// default colour is read as alpha, red, green, blue, and its leading FF makes it opaque.
Avatar whoGalleryMember(const QString& name, std::optional<QString> img, UserType type = UserType::CHILD,
                        QColor colour = QColor::fromRgba(0xFF19B24A)) {
    AvatarFields fields;
    fields.id = name;
    fields.name = name;
    fields.img = std::move(img);
    fields.bgColor = colour;
    fields.userType = type;
    return Avatar(fields);
}

QWidget* buildWhoPicturesGalleryPage() {
    const Profile games(
        ProfileFields{.id = u"m1"_s, .name = u"Games"_s, .icon = 0xe30f, .bgColor = QColor::fromRgba(0xFFE91C63)});
    // Has no background colour of its own, unlike the mode above; its tile below passes a colour
    // to the widget directly.
    const Profile study(ProfileFields{.id = u"m2"_s, .name = u"Study"_s, .icon = 0xe80c});
    return gallery::page({
        gallery::section(
            u"Member pictures"_s,
            {{u"initials"_s, new AvatarImageWidgetNew({.avatar = whoGalleryMember(u"Ann Lee"_s, u""_s), .size = 64})},
             {u"built-in"_s,
              new AvatarImageWidgetNew({.avatar = whoGalleryMember(u"Tom"_s, u"_CAU_007.png"_s), .size = 64})},
             {u"selected"_s,
              new AvatarImageWidgetNew({.avatar = whoGalleryMember(u"Kim"_s, u""_s), .size = 64, .isSelected = true})},
             {u"placeholder"_s, new AvatarImageWidgetNew({.size = 64, .bgColor = QColor::fromRgba(0xFF008CEA)})},
             {u"with edit"_s,
              new AvatarImageWidgetNew({.avatar = whoGalleryMember(u"Eva"_s, u""_s), .size = 64, .onEdit = [] {}})}}),
        gallery::section(u"Gallery and mode pictures"_s,
                         {{u"built-in tile"_s, new ActivityImageWidget(u"avatars/_CAU_003.png"_s, 80)},
                          {u"empty tile"_s, new ActivityImageWidget(u""_s, 80)},
                          {u"broken tile"_s, new ActivityImageWidget(u"_CAU_003.png"_s, 80)},
                          {u"mode"_s, new ModeImageWidget({.size = 40, .mode = games})},
                          {u"mode, own colour"_s,
                           new ModeImageWidget({.size = 40, .mode = study, .color = QColor::fromRgba(0xFFF58F00)})}}),
        gallery::section(
            u"Member rows"_s,
            {{u"child"_s, new AvatarSelectorRowWidget(u"tid_user_a"_s, whoGalleryMember(u"Ann"_s, u""_s), {})},
             {u"parent"_s,
              new AvatarSelectorRowWidget(
                  u"tid_user_p"_s, whoGalleryMember(u"Paul"_s, u"_CAU_012.png"_s, UserType::ACCOUNT_MANAGER), {})},
             {u"someone else"_s,
              new AvatarSelectorRowWidget(u"tid_user_other"_s, whoGalleryMember(u"Someone else"_s, u""_s), {})}}),
    });
}

// Fills the figures for one mode row. Name, colour and amounts are the same on every call, so the
// rows differ only by the arguments.
ModeDetailsFigures whoGalleryFigures(const QString& availability, std::optional<QString> label, bool granted,
                                     bool showSlots, std::vector<ModeDetailsFigures::Slot> slots, bool current) {
    ModeDetailsFigures f;
    f.displayName = u"Games"_s;
    f.modeColor = QColor::fromRgba(0xFFE91C63);
    // The full name is the type prefix plus the argument: "ALL_GOOD" becomes
    // "ModeAvailabilityType.ALL_GOOD".
    f.availabilityName = u"ModeAvailabilityType."_s + availability;
    // Availability follows from the label alone: no label means available. The row granted by a
    // rule carries "Homework is done", so it has available false and labelGranted true.
    f.available = !label;
    f.label = std::move(label);
    f.labelGranted = granted;
    f.showSlots = showSlots;
    f.slots = std::move(slots);
    f.isCurrentModeRow = current;
    // The amounts are set independently, not derived from one another: 7200 less 1500 would be
    // 5700, while both remaining values are 600. Changing one does not adjust the others.
    f.limit = 7200;
    f.used = 1500;
    f.modeLeft = 600;
    f.left = 600;
    return f;
}

// The row's mode always has the id "m1". Passing "m1" as current or selected therefore refers to
// this very row, and nullopt means that no mode is current or selected.
QWidget* whoGalleryRow(ModeDetailsFigures figures, std::optional<QString> current, std::optional<QString> selected) {
    auto* row = new ModeSelectorRowWidget(
        {.mode = Profile(
             ProfileFields{.id = u"m1"_s, .name = u"Games"_s, .icon = 0xe30f, .bgColor = QColor::fromRgba(0xFFE91C63)}),
         .figures = std::move(figures),
         .onTap = [] {},
         .currentModeId = std::move(current),
         .selectedModeId = std::move(selected)});
    // A fixed width makes the rows line up and elide or wrap alike whatever their text.
    row->setFixedWidth(420);
    return row;
}

QWidget* buildWhoModeRowsGalleryPage() {
    using Kind = ModeDetailsFigures::SlotKind;
    // The two numbers are the slot's start and end in seconds relative to now, and they must agree
    // with the text. Here now is 10:00: 06:00 is four hours back, or -14400, 12:00 is two hours
    // ahead, or 7200, and 18:00 is eight hours ahead, or 28800.
    const std::vector<ModeDetailsFigures::Slot> slots{{Kind::prev, u"06:00 — 07:00"_s, -14400, -10800},
                                                      {Kind::current, u"08:00 — 12:00"_s, -7200, 7200},
                                                      {Kind::future, u"18:00 — 20:00"_s, 28800, 36000}};
    const std::vector<ModeDetailsFigures::Slot> later{{Kind::future, u"14:00 — 15:00"_s, 3600, 7200},
                                                      {Kind::future, u"18:00 — 20:00"_s, 28800, 36000}};
    std::vector<std::pair<QString, QWidget*>> reasons;
    // Each string serves three purposes: it is the caption on the page, the suffix of the
    // availability name and, in lower case, the row's label. "MODE_TIME_EXCEEDED" thus gives a row
    // labelled "mode_time_exceeded". As the label is present, these rows all count as unavailable.
    for (const char* reason :
         {"NOT_ENOUGHT_TOKENS", "TODAY_TIME_EXCEEDED", "MODE_TIME_EXCEEDED", "DISABLED_FOR_ALL", "DISABLED_FOR_USER"}) {
        const QString name = QString::fromLatin1(reason);
        reasons.push_back({name, whoGalleryRow(whoGalleryFigures(name, name.toLower(), false, false, {}, false),
                                               std::nullopt, std::nullopt)});
    }
    return gallery::page({
        gallery::section(
            u"Mode rows"_s,
            {{u"in use, time left"_s,
              whoGalleryRow(whoGalleryFigures(u"ALL_GOOD"_s, std::nullopt, false, true, slots, true), u"m1"_s,
                            u"m1"_s)},
             {u"selected, later today"_s,
              whoGalleryRow(whoGalleryFigures(u"NOT_ALLOWED_NOW"_s, u"Not allowed now"_s, false, true, later, false),
                            std::nullopt, u"m1"_s)},
             {u"granted by a rule"_s,
              whoGalleryRow(whoGalleryFigures(u"TEMP_ALLOWED"_s, u"Homework is done"_s, true, false, {}, false),
                            std::nullopt, std::nullopt)},
             {u"restricted by a rule"_s,
              whoGalleryRow(whoGalleryFigures(u"TEMP_RESTRICTED"_s, u"Bedtime"_s, false, false, {}, false),
                            std::nullopt, std::nullopt)},
             {u"not today"_s,
              whoGalleryRow(whoGalleryFigures(u"NOT_ALLOWED_TODAY"_s, u"Not allowed today"_s, false, true, {}, false),
                            std::nullopt, std::nullopt)}}),
        gallery::section(u"Other reasons"_s, reasons),
    });
}

}  // namespace

// The names given here must differ from each other, as this one file registers two pages.
KESTROVA_GALLERY_PAGE(who_pictures, buildWhoPicturesGalleryPage)
KESTROVA_GALLERY_PAGE(who_mode_rows, buildWhoModeRowsGalleryPage)
