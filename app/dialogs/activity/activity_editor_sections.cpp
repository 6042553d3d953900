/*
 * Builds the widgets that make up the activity editor's form: picture, markdown texts, assignee
 * dropdown, tappable sections, rewards box and switches. Data comes in through argument structs
 * that are read once, while a widget is built, and edits go back out through the callbacks in
 * those structs. Small helpers carry the shared look: caption makes the text labels, greyed gives
 * the disabled colour, and rewardsBox wraps a sectionButton. The assignee dropdown passes each new
 * selection through correctSelection, which turns its two group entries into real avatars. Two
 * private classes handle the Enter key in markdown fields and the rewards border.
 */
#include "app/dialogs/activity/activity_editor_sections.h"

#include "app/model/friendly_token_gems.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/styled_section_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/multi_dropdown_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/markdown/markdown_form_field_new.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/text_style.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kSectionsEditGlyph = 0xe3c9;     // "edit"
constexpr char16_t kSectionsAutoFixGlyph = 0xe663;  // "auto_fix_high"

// Enter ends the editing of a markdown field instead of reaching the dialog; Shift+Enter
// keeps the new line.
class SectionsEnterEndsEditing : public QObject {
public:
    // The field is both watched through a weak pointer and, at the call in textBlock, the parent
    // of this filter, so the filter is deleted together with it.
    SectionsEnterEndsEditing(MarkdownFormFieldNew* field, QObject* parent) : QObject(parent), field_(field) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once the field is gone the weak pointer is null, and key presses take the default path
        // below.
        if (event->type() == QEvent::KeyPress && field_) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Qt reports the main key as Key_Return and the keypad one as Key_Enter, so both are
            // tested. Only Shift is exempt: Ctrl+Enter ends the editing too.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & Qt::ShiftModifier)) {
                // The press is swallowed even when the field is not editing. Returning false would
                // let the editor handle it and possibly pass it on to the dialog, where Enter can
                // trigger the default button.
                if (field_->isEditing()) field_->done();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<MarkdownFormFieldNew> field_;
};

// The white box of the rewards, red-bordered while its error shows.
class SectionsRewardsFrame : public QWidget {
public:
    // The error flag is fixed at construction, so showing or clearing the red border takes a new
    // frame.
    SectionsRewardsFrame(bool error, QWidget* parent) : QWidget(parent), error_(error) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(error_ ? KitColors::kRed : KitColors::kBorder, error_ ? 2 : 1));
        painter.setBrush(KitColors::kSurface);
        // A stroke is centred on its path, so the 2-wide error pen reaches 1 outwards. The inset
        // of 1 keeps it unclipped: in a frame 100 wide the path runs from 1 to 99 and the stroke
        // covers 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }

private:
    bool error_ = false;
};

}  // namespace

// One source for the disabled colour, so that a grey section's title, lines, badge and icon match.
QColor ActivityEditorSections::greyed() { return KitColors::kControlOff; }

// Without a colour the normal text colour is used. Bold is a separate font family here, not a
// weight set on the regular one. The parent may be null, as for the lines in sectionButton, which
// are handed on to the button as content.
QLabel* ActivityEditorSections::caption(const QString& text, QWidget* parent, std::optional<QColor> color, qreal size,
                                        bool bold) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(
        TextStyle{.fontSize = size, .fontFamily = bold ? KitFonts::kBold : KitFonts::kRegular}.font(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.value_or(KitColors::kText));
    label->setPalette(palette);
    return label;
}

// The holder has no layout: its size is fixed at 120 by 120 and the children are placed by hand,
// so a new tile size has to be changed in every place that uses 120.
QWidget* ActivityEditorSections::pictureTile(const std::optional<QString>& imageUrl, std::function<void()> onEdit,
                                             QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setFixedSize(120, 120);
    auto* tile =
        new ActivityImageWidgetNew({.imageUrl = imageUrl, .radius = 16, .size = 120, .noBorder = true}, holder);
    tile->setObjectName(u"tid_activity_image"_s);
    tile->setGeometry(0, 0, 120, 120);
    // An empty callback means the picture can't be edited, and no badge is made. The badge is
    // created after the tile because later siblings are stacked on top.
    if (onEdit) {
        auto* edit = new KsIconButton({.glyph = kSectionsEditGlyph,
                                       .onPressed = std::move(onEdit),
                                       .tooltip = locText(u"global"_s, u"edit"_s),
                                       .iconSize = 18,
                                       .color = KitColors::kEditBadge},
                                      holder);
        edit->setObjectName(u"tid_activity_image_edit"_s);
        // No layout sizes the badge, so it must take its own size before the move reads its width
        // and height. A badge 32 wide lands at x = 88, flush with the right edge.
        edit->adjustSize();
        edit->move(120 - edit->width(), 120 - edit->height());
    }
    return holder;
}

// Puts an optional staff panel for the localisation key above the markdown field. The editor
// argument may be null; otherwise it receives the field, which belongs to the returned box and
// must not be used after the box is deleted.
QWidget* ActivityEditorSections::textBlock(const TextBlock& block, MarkdownFormFieldNew** editor, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (block.superAdmin) {
        auto* staff = new QWidget(box);
        // A plain child widget doesn't paint its palette's window colour unless this is on, so the
        // amber tint would not show.
        staff->setAutoFillBackground(true);
        QPalette tint = staff->palette();
        tint.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kStaffAmber, 0.15));
        staff->setPalette(tint);
        auto* staffColumn = new QVBoxLayout(staff);
        staffColumn->setContentsMargins(8, 8, 8, 8);
        const LocKey labelKey = LocKey::fromMapKey(block.localisationId);
        auto* key = new InputField({.id = block.localisationId,
                                    .label = labelKey.text(),
                                    .initialValue = block.localisedKey,
                                    .onChanged = block.onLocalisedKey},
                                   staff);
        staffColumn->addWidget(key);
        // The preview of the localised text is worked out once from the key passed in. Typing in
        // the input only calls onLocalisedKey, so the preview follows when the block is built
        // again. A key of spaces alone counts as none.
        if (!block.localisedKey.trimmed().isEmpty())
            staffColumn->addWidget(caption(
                locText(u"super_admin"_s, u"localisation_value"_s) + LocKey::fromMapKey(block.localisedKey).text(),
                staff, KitColors::kTextSecondary, 12));
        column->addWidget(staff);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    // The mark tells staff that the activity has no text of its own while a localisation key is
    // set, so it needs both conditions.
    if (block.superAdmin && block.ownTextBlank && !block.localisedKey.trimmed().isEmpty()) {
        auto* mark = new QLabel(box);
        mark->setPixmap(MaterialIcons::icon(kSectionsAutoFixGlyph, 20, KitColors::kStaffAmber).pixmap(20, 20));
        mark->setToolTip(locText(u"super_admin"_s, u"localisation_value"_s));
        row->addWidget(mark, 0, Qt::AlignTop);
    }
    auto* field = new MarkdownFormFieldNew({.testId = block.testId,
                                            .label = block.label,
                                            .onChanged = block.onChanged,
                                            .readOnly = block.readOnly,
                                            .maxLines = block.maxLines,
                                            .minLines = block.minLines,
                                            .errorText = block.error,
                                            .initialText = block.text,
                                            .onDone = block.onDone},
                                           box);
    // The filter goes on the inner text editor because that widget gets the key presses while it
    // has focus. The field owns the filter, so nothing else has to delete it.
    if (field->editor()) field->editor()->installEventFilter(new SectionsEnterEndsEditing(field, field));
    row->addWidget(field, 1);
    column->addLayout(row);
    if (editor) *editor = field;
    return box;
}

// Replaces the group entries by the avatars they mean. Whole family is tested first and wins over
// all children, and a group replaces the single picks beside it: with admin A and children B and
// C, picking A plus all children gives B and C, without A. If there are no children, that result
// is empty. A selection without a group entry comes back unchanged.
std::vector<Avatar> ActivityEditorSections::correctSelection(const std::vector<Avatar>& selection,
                                                             const std::vector<Avatar>& avatars,
                                                             const QString& wholeFamilyId,
                                                             const QString& allChildrenId) {
    const auto holds = [&selection](const QString& id) {
        return std::any_of(selection.begin(), selection.end(), [&id](const Avatar& item) { return item.id == id; });
    };
    if (holds(wholeFamilyId)) return avatars;
    if (holds(allChildrenId)) {
        std::vector<Avatar> children;
        for (const Avatar& avatar : avatars)
            if (!avatar.isAdmin()) children.push_back(avatar);
        return children;
    }
    return selection;
}

QWidget* ActivityEditorSections::assigneePicker(const Assignees& assignees, QWidget* parent) {
    // The two groups are made-up avatars, so that they can share one dropdown with the real ones.
    // Only their ids tell them apart, so those must not equal a real avatar's id.
    Avatar wholeFamily;
    wholeFamily.id = assignees.wholeFamilyId;
    wholeFamily.name = locText(u"page_activity"_s, u"whole_family"_s);
    wholeFamily.userType = UserType::CHILD;
    Avatar allChildren;
    allChildren.id = assignees.allChildrenId;
    allChildren.name = locText(u"page_activity"_s, u"all_children"_s);
    allChildren.userType = UserType::CHILD;
    std::vector<Avatar> items{wholeFamily, allChildren};
    std::vector<Avatar> selected;
    for (const Avatar& avatar : assignees.avatars) {
        items.push_back(avatar);
        // Assignee ids carry the prefix "avat_": the avatar with id 7 is preselected when smartIds
        // holds "avat_7". An id that matches no avatar is not shown as selected, and the order
        // follows the avatar list.
        if (assignees.smartIds.contains(u"avat_"_s + avatar.id)) selected.push_back(avatar);
    }
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(kPersonGlyph, 20, KitColors::kTextSecondary).pixmap(20, 20));
    // Copies for the transform callback, which runs on later selections, when the assignees
    // reference may no longer be valid. It ignores the previous selection and corrects only the
    // next one.
    const std::vector<Avatar> family = assignees.avatars;
    const QString wholeId = assignees.wholeFamilyId;
    const QString childrenId = assignees.allChildrenId;
    auto* field = new MultiDropdownField<Avatar>(
        {.id = assignees.testId,
         .label = assignees.label,
         .prefixIcon = icon,
         .items = items,
         .initialSelection = selected,
         .itemLabel = [](const Avatar& avatar) { return avatar.name; },
         .chipBuilder = [](const Avatar& avatar) -> QWidget* {
             auto* chip = new QWidget;
             auto* row = new QHBoxLayout(chip);
             row->setContentsMargins(4, 2, 8, 2);
             row->setSpacing(4);
             row->addWidget(new AvatarImageWidgetNew({.avatar = avatar, .size = 16}, chip));
             row->addWidget(new QLabel(avatar.name, chip));
             // The chip is a bare container, so it is given the avatar's name for screen readers.
             chip->setAccessibleName(avatar.name);
             return chip;
         },
         .disabled = assignees.readOnly,
         .transform = [family, wholeId, childrenId](const std::vector<Avatar>&, const std::vector<Avatar>& next)
             -> std::optional<std::vector<Avatar>> { return correctSelection(next, family, wholeId, childrenId); },
         .onChanged = assignees.onChanged,
         .errorText = assignees.error},
        parent);
    return field;
}

// Builds a card from a title row, text lines and extra widgets, in that order. Grey changes the
// colours and also removes the tap handler, so a grey section does not react through onTap.
QWidget* ActivityEditorSections::sectionButton(const Section& section, QWidget* parent) {
    const QColor textColor = section.grey ? greyed() : KitColors::kText;
    std::vector<QWidget*> content;
    auto* titleRow = new QWidget;
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* title = caption(section.title, titleRow, textColor, 16, true);
    titleLayout->addWidget(title);
    // A missing badge, zero or a negative count shows no circle at all.
    if (section.badge && *section.badge > 0) {
        titleLayout->addWidget(new StatusBadge({.text = QString::number(*section.badge),
                                                .color = section.grey ? greyed() : KitColors::kPrimary,
                                                .shape = StatusBadge::Shape::circle},
                                               titleRow));
    }
    titleLayout->addStretch(1);
    // The title holds the first place only until the row that contains it is put there below. That
    // assignment relies on the title being pushed before the lines and extras; otherwise it would
    // overwrite one of them.
    content.push_back(title);  // heard first
    for (const QString& line : section.lines)
        content.push_back(caption(line, nullptr, section.grey ? greyed() : KitColors::kTextSecondary, 14));
    for (QWidget* extra : section.extra) content.push_back(extra);
    // The title sits in its row with the badge; the card names the row by the title.
    content.front() = titleRow;
    auto* button = new StyledSectionButton({.testId = section.testId,
                                            .glyph = section.glyph,
                                            .iconColor = section.grey ? std::optional<QColor>(greyed()) : std::nullopt,
                                            .content = content,
                                            .onTap = section.grey ? std::function<void()>() : section.onTap,
                                            .below = section.below},
                                           parent);
    // Screen readers get the title and lines as one name, such as "Rewards, 10 tokens, 2 gems".
    // The badge count and the extra widgets are not part of it.
    QStringList spoken{section.title};
    spoken.append(section.lines);
    button->card()->setAccessibleName(spoken.join(u", "_s));
    button->card()->setObjectName(section.testId);
    return button;
}

// Stacks the framed box and, below it, the error text. The presence of an error decides both the
// red border and the message, so the two can't disagree.
QWidget* ActivityEditorSections::rewardsBox(const Rewards& rewards, QWidget* parent) {
    auto* outer = new QWidget(parent);
    auto* outerColumn = new QVBoxLayout(outer);
    outerColumn->setContentsMargins(0, 0, 0, 0);
    outerColumn->setSpacing(4);
    auto* frame = new SectionsRewardsFrame(rewards.error.has_value(), outer);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 8, 8, 8);
    Section reward{.testId = u"btn-add-rewards"_s,
                   .glyph = kTrophyGlyph,
                   .title = locText(u"global"_s, u"rewards"_s),
                   .grey = rewards.grey,
                   .onTap = rewards.onTap};
    // Without a reward the section shows its title alone, with no line of zeros.
    if (rewards.reward) {
        // All four values go into a single arg call, which fills the places in one pass, so a
        // percent sign and digit inside a translated word is not taken for a place marker.
        reward.lines.append(u"%1 %2, %3 %4"_s.arg(
            FriendlyTokenGems::toFriendlyPoints(rewards.reward->tokens), locText(u"global"_s, u"tokens"_s),
            FriendlyTokenGems::toFriendlyPoints(rewards.reward->gems), locText(u"global"_s, u"gems"_s)));
    }
    column->addWidget(sectionButton(reward, frame));
    for (QWidget* extra : rewards.extra) {
        // The extra widgets move into the frame, which then owns and deletes them. They must not
        // be null, and the grey flag does not reach them.
        extra->setParent(frame);
        column->addWidget(extra);
    }
    outerColumn->addWidget(frame);
    if (rewards.error) {
        QLabel* error = caption(*rewards.error, outer, KitColors::kRed, 13);
        error->setObjectName(u"tid_reward_error"_s);
        outerColumn->addWidget(error);
    }
    return outer;
}

// The label is used twice, as visible text and as the accessible name, while testId becomes only
// the object name by which the row can be found.
QWidget* ActivityEditorSections::switchRow(const QString& testId, const QString& label, const QString& tooltip,
                                           bool value, bool disabled, std::function<void(bool)> onChanged,
                                           QWidget* parent) {
    auto* row = new SwitchTextField(
        {.value = value, .onChanged = std::move(onChanged), .label = label, .tooltip = tooltip, .disabled = disabled},
        parent);
    row->setObjectName(testId);
    row->setAccessibleName(label);
    return row;
}
