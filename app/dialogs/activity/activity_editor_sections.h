#pragma once

#include "app/model/activity_reward.h"
#include "app/model/avatar.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class MarkdownFormFieldNew;
class QLabel;

// The sections that the activity editor and the template editor both show: the picture
// with the staff's translation-key boxes, the name and the description, the assignee
// picker, the rewards box and the section buttons. Each editor says what they hold and
// what a change does; the look, the keys and the rights' greying live here once.
namespace ActivityEditorSections {

// The grey of a section that the viewer may not change.
QColor greyed();

// A caption line in `color` (the text colour when none).
QLabel* caption(const QString& text, QWidget* parent, std::optional<QColor> color = std::nullopt, qreal size = 14,
                bool bold = false);

// The 120 × 120 picture tile; a pencil under it opens the picker when `onEdit` is given.
QWidget* pictureTile(const std::optional<QString>& imageUrl, std::function<void()> onEdit, QWidget* parent);

// A name or description editor with, for staff, the box of its translation key above.
struct TextBlock {
    QString testId;
    QString label;
    QString text;  // the display text it starts with
    bool readOnly = false;
    std::optional<QString> error;
    std::optional<int> minLines;
    std::optional<int> maxLines;
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onDone;  // editing ended through Done or Enter
    // Staff only: the translation key's field, its "Value: " line and the mark of a text
    // that comes from the translation.
    bool superAdmin = false;
    QString localisationId;  // the key field's test id and label key, "super_admin::…"
    QString localisedKey;
    bool ownTextBlank = false;
    std::function<void(const QString&)> onLocalisedKey;
};
// The block; `editor` receives the markdown editor. Enter in the editor ends editing
// (Shift+Enter starts a new line), so it never presses the dialog's Save.
QWidget* textBlock(const TextBlock& block, MarkdownFormFieldNew** editor, QWidget* parent);

// The assignee (or available-to) picker: the whole family, all children, then each
// member. A choice of the whole family becomes every member; all children every member
// who is not a manager.
struct Assignees {
    QString testId;
    QString label;
    QString wholeFamilyId;  // the item ids of the two entries
    QString allChildrenId;
    std::vector<Avatar> avatars;
    QStringList smartIds;  // "avat_…" entries select; "acc_…" selects nothing
    bool readOnly = false;
    std::optional<QString> error;
    std::function<void(const std::vector<Avatar>&)> onChanged;
};
QWidget* assigneePicker(const Assignees& assignees, QWidget* parent);
// The selection as it takes effect.
std::vector<Avatar> correctSelection(const std::vector<Avatar>& selection, const std::vector<Avatar>& avatars,
                                     const QString& wholeFamilyId, const QString& allChildrenId);

// A card that opens one section: the icon, the title, its value lines and any further
// widgets (taken over), a count badge, grey and inert without `onTap` when `grey`.
// Readers hear the title and the lines: "Schedule, Daily, Due 18:00".
struct Section {
    QString testId;
    char16_t glyph = 0;
    QString title;
    QStringList lines;
    std::vector<QWidget*> extra;
    std::optional<int> badge;
    bool grey = false;
    std::function<void()> onTap;
    QWidget* below = nullptr;
};
QWidget* sectionButton(const Section& section, QWidget* parent);

// The rewards box: the reward button with its tokens and gems, whatever the editor adds
// under it (the bonuses), drawn red with the error under it while there is one.
struct Rewards {
    std::optional<ActivityReward> reward;
    bool grey = false;
    std::function<void()> onTap;
    std::optional<QString> error;
    std::vector<QWidget*> extra;
};
QWidget* rewardsBox(const Rewards& rewards, QWidget* parent);

// A switch row with its help text; the row carries `testId`.
QWidget* switchRow(const QString& testId, const QString& label, const QString& tooltip, bool value, bool disabled,
                   std::function<void(bool)> onChanged, QWidget* parent);

// Glyphs of the sections.
inline constexpr char16_t kTrophyGlyph = 0xea65;
inline constexpr char16_t kGiftGlyph = 0xe8f6;
inline constexpr char16_t kListGlyph = 0xe896;
inline constexpr char16_t kEventGlyph = 0xe878;
inline constexpr char16_t kTagGlyph = 0xe54e;
inline constexpr char16_t kPersonGlyph = 0xe7fd;
inline constexpr char16_t kBellGlyph = 0xe7f4;
inline constexpr char16_t kCopyGlyph = 0xe14d;
inline constexpr char16_t kPlayGlyph = 0xe037;
inline constexpr char16_t kDeleteGlyph = 0xe872;

}  // namespace ActivityEditorSections
