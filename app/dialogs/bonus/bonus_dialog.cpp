/*
 * Edits a copy of a bonus, writing each change into bonus_ as it is made. The constructor builds
 * the frame and body first and then subscribes to the staff flag and the list of bonuses, whose
 * callbacks end in refresh to bring the staff parts of the form up to date. The names gathered
 * from the list feed the duplicate check of the name field. Saving and deleting are both handed
 * busy_, and neither starts while it is set. A successful save puts the stored bonus into result_
 * and closes; a deletion leaves result_ empty.
 */
#include "app/dialogs/bonus/bonus_dialog.h"

#include "app/constants/app_constants.h"
#include "app/constants/confirmation.h"
#include "app/dialogs/catalogue_editor_parts.h"
#include "app/extensions/string_extensions.h"
#include "app/input_formatters/percentage_input_filter.h"
#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/widget/user_card/picture_painter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_bonuses"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr int kBonusDialogPencilSide = 36;

}  // namespace

BonusDialog::BonusDialog(const Bonus& bonus, Dependencies dependencies, Store store, QWidget* parent)
    : DialogFrame(parent),
      dependencies_(std::move(dependencies)),
      store_(std::move(store)),
      // A stored text equal to its own key's translation is held as empty from the start.
      bonus_(bonus.copyWith({})),
      editing_(bonus.id && !bonus.id->isEmpty()) {
    // Taken before any field can change bonus_, because the duplicate check needs the name the
    // bonus opened with.
    openingName_ = bonus_.displayName();
    setObjectName(u"tid_bonus_dialog"_s);
    // buildBody runs while these arguments are put together, so name_ and the other fields exist
    // once buildFrame returns. A new bonus passes an empty onDelete, as there is nothing stored to
    // delete.
    const CatalogueEditorParts::FrameParts parts = CatalogueEditorParts::buildFrame(
        this, {.title = loc(editing_ ? u"edit_bonus"_s : u"add_a_bonus"_s),
               .closeId = u"bonus_dialog_close"_s,
               .onDelete = editing_ ? std::function<void()>([this] { deleteBonus(); }) : std::function<void()>(),
               .body = buildBody(),
               .onSave = [this] { return save(); }});
    scroll_ = parts.scroll;
    save_ = parts.save;
    setFirstField(name_->editor());

    // Both sources are optional. Without this one staff_ stays false and the translation keys stay
    // hidden; without the list names_ stays empty. They are connected after the body is built, so
    // refresh has widgets to work on.
    if (dependencies_.isSuperAdmin)
        subscriptions_.add(dependencies_.isSuperAdmin([this](const std::optional<bool>& staff) {
            // A flag that is not known yet counts as not staff.
            staff_ = staff.value_or(false);
            refresh();
        }));
    if (dependencies_.bonuses)
        subscriptions_.add(dependencies_.bonuses([this](const std::optional<std::vector<Bonus>>& bonuses) {
            // Each delivery replaces the whole list, and one without a value empties it, so names
            // of bonuses deleted meanwhile do not linger.
            names_.clear();
            for (const Bonus& listed : bonuses.value_or(std::vector<Bonus>())) names_.append(listed.displayName());
            refresh();
        }));
    // Sets the first visibility of the staff parts and the pencil even when neither source is
    // given.
    refresh();
}

// The callbacks hold a plain this and write to members, so they are dropped before any member is
// destroyed.
BonusDialog::~BonusDialog() { subscriptions_.clear(); }

QCoro::Task<std::optional<Bonus>> BonusDialog::open(QWidget* from, Bonus bonus, Dependencies dependencies,
                                                    Store store) {
    return showSheetForResult(from, new BonusDialog(bonus, std::move(dependencies), std::move(store)));
}

// Builds the tokens or the gems field; the flag picks the filter member, the message for a missing
// number and the value written in bonus_. One filter serves both to format the typing and to strip
// the "%" again before the text is read as a number.
InputField* BonusDialog::percentField(const QString& id, qint64 stored, bool tokens, QWidget* parent) {
    auto* filter = new PercentageInputFilter(u"%"_s, kMinPercent, kMaxPercent);
    (tokens ? tokensFilter_ : gemsFilter_) = filter;
    // The limits are -100 and 900. The same constants go to the filter, the checks and the texts
    // of the messages, so a change of range has to be made in one place only.
    const Validators::Validator checks = Validators::compose(
        {Validators::required(loc(tokens ? u"error_enter_tokens"_s : u"error_enter_gems"_s, u"global"_s)),
         Validators::max(kMaxPercent,
                         StringExtensions::inject(loc(u"error_message_max_limit"_s, u"global"_s), qint64(kMaxPercent))),
         Validators::min(kMinPercent, StringExtensions::inject(loc(u"error_message_min_limit"_s, u"global"_s),
                                                               qint64(kMinPercent)))});
    // An edited bonus with 25 stored opens as "25%". A new one opens empty with just the hint
    // showing, so the required check asks for a number on Save.
    return new InputField(
        {.id = id,
         .hint = u"0%"_s,
         .initialValue = editing_ ? QString::number(stored) + u'%' : QString(),
         .onChanged =
             [this, filter, tokens](const QString& text) {
                 // Not a number yet (empty, or "-" alone): the stored value stays.
                 const auto number = Validators::tryParseInt(filter->withoutSuffix(text));
                 // "15%" is stripped to "15" and stored as 15. Emptying the field leaves the last
                 // number read in bonus_, and it is the required check that then holds back Save.
                 if (!number) return;
                 bonus_ = tokens ? bonus_.copyWith({.multiplierTokens = *number})
                                 : bonus_.copyWith({.multiplierGems = *number});
             },
         // The checks read the number without its "%".
         .validator = [checks, filter](const std::optional<QString>& value) -> std::optional<QString> {
             return checks(filter->withoutSuffix(value.value_or(QString())));
         },
         .shakeOnError = true,
         .inputFormatter = filter,
         .inputMethodHints = Qt::ImhFormattedNumbersOnly,
         .textAlign = Qt::AlignCenter},
        parent);
}

// Makes the form without a parent; the frame takes it over. The starting texts are read from
// bonus_ and editing_, so both must be set before the call.
QWidget* BonusDialog::buildBody() {
    auto* body = new QWidget;
    body->setObjectName(u"tid_bonus_dialog_body"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);

    // staffKeyBox fills nameKey_ and nameKeyValue_ through its arguments, and refresh later writes
    // the key's translation into the second. Whether the box shows is left to refresh, as the
    // staff flag is not known yet.
    nameKeyBox_ = CatalogueEditorParts::staffKeyBox(
        u"super_admin::localisation_name"_s, loc(u"localisation_name"_s, u"super_admin"_s), bonus_.localizedName,
        nameKey_, nameKeyValue_, [this](const QString& text) { onNameKeyChanged(text); }, body);
    column->addWidget(nameKeyBox_);

    auto* nameRow = new QHBoxLayout;
    nameWand_ = CatalogueEditorParts::translationWand(u"tid_bonus_name_from_translation"_s, body);
    nameRow->addWidget(nameWand_);
    const QString required = loc(u"error_enter_name"_s, u"global"_s);
    const QString duplicate = loc(u"bonus_duplicate_name_error"_s);
    name_ = new InputField(
        {.id = kLocPage + u"::bonus_name"_s,
         .label = loc(u"bonus_name"_s),
         .hint = loc(u"enter_bonus_name"_s, u"global"_s),
         .initialValue = bonus_.displayName(),
         .onChanged = [this](const QString& text) { onNameChanged(text); },
         .validator = [this, required, duplicate](const std::optional<QString>& value) -> std::optional<QString> {
             // A missing name is reported before a duplicate one. names_ is read through this when
             // the check runs, so bonuses that arrived after the dialog opened count too. The list
             // leaves out no entry for the bonus being edited, which is why the check is also
             // given editing_ and openingName_.
             if (auto missing = Validators::requiredValidator(required, value)) return missing;
             return Validators::shouldNotMatchListOfStrings(names_, duplicate, editing_, openingName_)(value);
         },
         .shakeOnError = true},
        body);
    nameRow->addWidget(name_, 1);
    column->addLayout(nameRow);

    // The picture, with its edit action at the lower right.
    tileHost_ = new QWidget(body);
    tileHost_->setObjectName(u"tid_bonus_image"_s);
    tileHost_->setFixedSize(kTileSide, kTileSide);
    editPicture_ = new KsIconButton({.variant = KsIconButton::Variant::filled,
                                     .glyph = PicturePainter::kEditGlyph,
                                     .onPressed = [this] { changePicture(); },
                                     .tooltip = loc(u"edit"_s, u"global"_s),
                                     .iconSize = 18,
                                     .color = KitColors::kPrimary,
                                     .padding = 6},
                                    tileHost_);
    editPicture_->setObjectName(u"tid_bonus_image_edit"_s);
    // No layout manages the tile, so the pencil is placed by hand: 120 - 36 puts its corner at 84,
    // 84 and its far edges flush with those of the tile.
    editPicture_->setGeometry(kTileSide - kBonusDialogPencilSide, kTileSide - kBonusDialogPencilSide,
                              kBonusDialogPencilSide, kBonusDialogPencilSide);
    showPicture();
    column->addWidget(tileHost_, 0, Qt::AlignHCenter);

    descriptionKeyBox_ = CatalogueEditorParts::staffKeyBox(
        u"super_admin::localisation_description"_s, loc(u"localisation_description"_s, u"super_admin"_s),
        bonus_.localizedDescription, descriptionKey_, descriptionKeyValue_,
        [this](const QString& text) { onDescriptionKeyChanged(text); }, body);
    column->addWidget(descriptionKeyBox_);

    auto* descriptionRow = new QHBoxLayout;
    descriptionWand_ = CatalogueEditorParts::translationWand(u"tid_bonus_description_from_translation"_s, body);
    descriptionRow->addWidget(descriptionWand_, 0, Qt::AlignTop);
    // Has no validator because a description is optional, and so save leaves it out of the fields
    // it checks.
    description_ = new InputField({.id = u"global::description_optional"_s,
                                   .label = loc(u"description_optional"_s, u"global"_s),
                                   .hint = loc(u"enter_description"_s, u"global"_s),
                                   .initialValue = bonus_.displayDescription(),
                                   .onChanged = [this](const QString& text) { onDescriptionChanged(text); },
                                   .minLines = 3,
                                   .maxLines = 3},
                                  body);
    descriptionRow->addWidget(description_, 1);
    column->addLayout(descriptionRow);

    auto* heading = new QLabel(loc(u"percentage_increase_gems_tokens"_s), body);
    heading->setObjectName(u"tid_bonus_percentage_heading"_s);
    heading->setFont(KitFonts::bold(16));
    heading->setWordWrap(true);
    column->addWidget(heading);

    auto* amounts = new QGridLayout;
    amounts->setHorizontalSpacing(16);
    ActivityRewards::addAmountHeadings(amounts, body);
    tokens_ = percentField(u"tid_bonus_tokens"_s, bonus_.multiplierTokens, true, body);
    gems_ = percentField(u"tid_bonus_gems"_s, bonus_.multiplierGems, false, body);
    amounts->addWidget(tokens_, 1, 0);
    amounts->addWidget(gems_, 1, 1);
    column->addLayout(amounts);
    column->addStretch();
    return body;
}

void BonusDialog::showEvent(QShowEvent* event) {
    DialogFrame::showEvent(event);
    // Set on showing rather than in the constructor, since the limit follows from the window's
    // height.
    scroll_->setMaximumHeight(int(MAX_DESKTOP_POPUP_CONTENT_HEIGHT(double(windowHeight()))));
}

// Replaces the tile instead of updating it. A child added to a visible parent stays hidden until
// shown, and it is stacked on top of its siblings, so it needs show() and then lower() to leave
// the pencil visible and clickable.
void BonusDialog::showPicture() {
    delete tile_;
    tile_ = new ActivityImageWidgetNew({.imageUrl = bonus_.img, .radius = 16, .size = kTileSide, .noBorder = true},
                                       tileHost_);
    tile_->setObjectName(u"tid_bonus_image_tile"_s);
    tile_->show();
    tile_->lower();
}

void BonusDialog::refresh() {
    // A call that comes before buildBody has made the name field does nothing.
    if (!name_) return;
    const auto showKey = [](QLabel* value, const QString& key) {
        // A blank key has no translation to show, so its line is hidden. The key is trimmed for
        // the lookup, while bonus_ keeps it as typed.
        value->setVisible(!key.trimmed().isEmpty());
        value->setText(loc(u"localisation_value"_s, u"super_admin"_s) + LocKey::fromMapKey(key.trimmed()).text());
    };
    nameKeyBox_->setVisible(staff_);
    descriptionKeyBox_->setVisible(staff_);
    showKey(nameKeyValue_, bonus_.localizedName);
    showKey(descriptionKeyValue_, bonus_.localizedDescription);
    // The wand tells staff that the shown name comes from the key: a key is set and no name of the
    // bonus's own overrides it.
    nameWand_->setVisible(staff_ && !bonus_.isNameOverridden() && !bonus_.localizedName.trimmed().isEmpty());
    descriptionWand_->setVisible(staff_ && !bonus_.isDescriptionOverridden() &&
                                 !bonus_.localizedDescription.trimmed().isEmpty());
    // Without a picker the pencil would do nothing, so it is hidden.
    editPicture_->setVisible(bool(dependencies_.pickImage));
}

void BonusDialog::onNameChanged(const QString& text) {
    // A name equal to the key's translation is kept empty, so the bonus follows it.
    bonus_ = bonus_.copyWith({.name = text.trimmed()});
    // Setting the text here would change the field in the middle of its own change signal. The
    // timer has this dialog as its context, so it does not fire once the dialog is destroyed.
    if (text.trimmed().isEmpty()) {
        // Emptied: the field shows what the bonus is called, after this change ends.
        QTimer::singleShot(0, this, [this] {
            // Checked again because something may have been typed before the timer fires. If the
            // bonus has no name to show at all, the field stays empty.
            if (name_ && name_->text().trimmed().isEmpty() && !bonus_.displayName().isEmpty())
                name_->setText(bonus_.displayName());
        });
    }
    refresh();
}

void BonusDialog::onDescriptionChanged(const QString& text) {
    bonus_ = bonus_.copyWith({.description = text.trimmed()});
    if (text.trimmed().isEmpty()) {
        // Deferred and checked again for the same reasons as the name.
        QTimer::singleShot(0, this, [this] {
            if (description_ && description_->text().trimmed().isEmpty() && !bonus_.displayDescription().isEmpty())
                description_->setText(bonus_.displayDescription());
        });
    }
    refresh();
}

void BonusDialog::onNameKeyChanged(const QString& text) {
    // Stored before displayName() is asked, which has to see the new key.
    bonus_.localizedName = text;
    // The name field follows the key: its own name, else the new key's text.
    name_->setText(bonus_.displayName());
    refresh();
}

void BonusDialog::onDescriptionKeyChanged(const QString& text) {
    bonus_.localizedDescription = text;
    description_->setText(bonus_.displayDescription());
    refresh();
}

void BonusDialog::changePicture() {
    if (!dependencies_.pickImage || busy_ || closed()) return;
    // The outer optional tells whether a choice was made, the inner one holds the picture's
    // address. closed() is asked again because the dialog can close while the picker is open.
    guarded(this, dependencies_.pickImage(this, bonus_.img), [this](std::optional<std::optional<QString>> choice) {
        // Closed without a choice: the picture stays.
        if (!choice || closed()) return;
        bonus_ = bonus_.copyWith({.img = *choice});
        showPicture();
    });
}

QCoro::Task<void> BonusDialog::save() {
    // A second press while a save or deletion is running is ignored. busy_ is not set here but
    // handed to checkAndStore and confirmDeletion.
    if (busy_ || closed()) co_return;
    QPointer<BonusDialog> self(this);
    auto saving = CatalogueEditorParts::checkAndStore(this, busy_, {name_, tokens_, gems_}, store_, bonus_);
    const std::optional<Bonus> saved = co_await std::move(saving);
    // The dialog may be destroyed while the save is awaited, so self is tested before any member
    // is touched. No saved bonus means that a check or the store failed, and the editor stays
    // open.
    if (!self || !saved) co_return;
    // Set before closing, so result() already holds the bonus when the dialog closes.
    result_ = saved;
    closeWith(QVariant(true));
}

void BonusDialog::deleteBonus() {
    // editing_ is true only for a bonus that came with a non-empty id, which is what allows
    // *bonus_.id below.
    if (!editing_ || busy_ || closed()) return;
    // The rewards' wording serves the bonuses too.
    CatalogueEditorParts::confirmDeletion(this, busy_,
                                          {.title = ConfirmationTitle::BONUS(),
                                           .message = ConfirmationMessage::REWARD(),
                                           .remove = dependencies_.remove,
                                           .id = *bonus_.id,
                                           .failedText = loc(u"bonus_remove_failed"_s),
                                           .removedText = loc(u"bonus_removed"_s),
                                           .showToast = dependencies_.showToast});
}
