/*
 * Edits the general settings of a mode: icon, names, two switches, two multipliers and the members
 * linked to it. The controls are made once, by build() at the first setMode(), and from then on
 * refreshFromMode() puts the current mode into them. An edit goes through change(), which keeps
 * the new mode, refreshes the controls and hands it to updateMode(). While code sets values,
 * applying_ is up, and the field and switch handlers return without treating those values as
 * edits. The member cards are made anew by rebuildMembers() when the avatars change.
 */
#include "app/ui/mobile_modes/mode_general_tab.h"

#include "app/enum/user_type.h"
#include "app/extensions/string_extensions.h"
#include "app/model/registered_avatars_group_extension.h"
#include "app/widget/prod/mode_member_card.h"
#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/multiplier_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/user_card/icon_selector_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kGeneralTabAutoFixGlyph = 0xe663;
constexpr char16_t kGeneralTabGroupGlyph = 0xe7ef;

// 0x33 is 51, so the amber has an opacity of 51 / 255 = 0.2.
QColor generalTabStaffTint() { return KitColors::withAlpha(KitColors::kStaffAmber, 0x33 / 255.0); }

// A white card with a thin border; a tap runs `onTap` when given.
QWidget* generalTabTintedBox(QWidget* content, const QColor& tint, QWidget* parent) {
    // The tint is painted only because autoFillBackground is on: a plain QWidget does not
    // otherwise fill itself with its palette's Window colour. Adding the content to the layout
    // makes this box its parent, so callers may create it without one.
    auto* box = new QWidget(parent);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, tint);
    box->setPalette(palette);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(content);
    return box;
}

QWidget* generalTabDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, KitColors::kBorder);
    line->setPalette(palette);
    return line;
}

QLabel* generalTabWrappedText(const QString& id, const QString& text, QWidget* parent) {
    QLabel* label = TextT(id, text, TextStyle{.color = KitColors::kTextLabel, .fontSize = 14}, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Makes no controls yet. They take their first values from a mode, so build() waits for setMode().
ModeGeneralTab::ModeGeneralTab(UpdateMode updateMode, LastModeCheck lastModeCheck, QWidget* parent)
    : ModeEditorTab(std::move(updateMode), parent), lastModeCheck_(std::move(lastModeCheck)) {
    setObjectName(u"tid_mode_general_tab"_s);
}

qint64 ModeGeneralTab::explainerMinutes(double multiplier) {
    // Rounding to whole hundredths comes first because 1.15 * 100 is slightly under 115 in
    // floating point, and cutting it off would give 114. The rest is integer arithmetic and drops
    // a part minute: if kExplainerMinutes were 10, 1.15 would give 1150 / 100 = 11.
    const qint64 hundredths = std::llround(multiplier * 100);
    return hundredths * kExplainerMinutes / 100;
}

QString ModeGeneralTab::explainerText(double multiplier) {
    const QString text = locText(u"page_modes_view"_s, u"multiplier_explainer"_s);
    // The text takes two numbers, and the nesting sets their order: first the base minutes, then
    // what the multiplier makes of them.
    return StringExtensions::inject(StringExtensions::inject(text, qint64(kExplainerMinutes)),
                                    explainerMinutes(multiplier));
}

void ModeGeneralTab::setMode(const Profile& mode) {
    // An edit made here comes back from the editor as the same mode, and this ends the round trip.
    // The id is compared on its own, so a different id counts as a change whatever the == looks
    // at.
    if (mode_ && *mode_ == mode && mode_->id == mode.id) return;
    mode_ = mode;
    // icon_ doubles as the sign that the controls exist, so build() runs once.
    if (!icon_) build();
    refreshFromMode();
}

void ModeGeneralTab::setContext(bool staff, const Account& account, const std::vector<Avatar>& avatars) {
    // The comparisons have to be made before the fields are overwritten below. avatarsKnown_ makes
    // the first call count as a change even when the list is empty and so equals the initial one.
    const bool staffChanged = staff != staff_;
    const bool accountChanged = !account_ || !(*account_ == account);
    const bool avatarsChanged = !avatarsKnown_ || !(avatars_ == avatars);
    staff_ = staff;
    account_ = account;
    avatars_ = avatars;
    avatarsKnown_ = true;
    // Before the first mode there are no controls to update. The values are kept, and build() and
    // refreshFromMode() read them later.
    if (!mode_) return;
    // Staff and account only affect what is visible, so a refresh is enough. New avatars need new
    // cards.
    if (staffChanged || accountChanged) refreshFromMode();
    if (avatarsChanged) rebuildMembers();
}

void ModeGeneralTab::change(const Profile& mode) {
    // The tab follows its own edit at once; the editor hands the same mode back.
    mode_ = mode;
    // mode_ is set and shown before the editor is told, so when it hands the mode back, setMode()
    // finds no difference and stops.
    refreshFromMode();
    updateMode(mode);
}

// Needs mode_ to be set, as the initial values are read from it, and must run only once, since it
// gives the tab its layout.
void ModeGeneralTab::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // The card: icon, name, the family switch and use on several devices.
    auto* card = new ModeEditorCard(body);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    icon_ = new IconSelectorWidget({.icon = mode_->icon,
                                    .bgColor = mode_->bgColor,
                                    .viewType = IconSelectorViewType::POPUP,
                                    .onChanged =
                                        [this](const IconChoice& choice) {
                                            if (!mode_) return;
                                            Profile::Changes changes{.icon = choice.icon};
                                            // A choice without a colour leaves the mode's
                                            // background colour as it is.
                                            if (choice.color) changes.bgColor = *choice.color;
                                            change(mode_->copyWith(changes));
                                        }},
                                   card);
    icon_->setObjectName(u"tid_mode_icon"_s);
    top->addWidget(icon_, 0, Qt::AlignTop);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(4);
    {
        auto* staffContent = new QWidget;
        auto* staffColumn = new QVBoxLayout(staffContent);
        staffColumn->setContentsMargins(0, 0, 0, 0);
        localizedName_ = new InputField({.id = u"super_admin::localisation_name"_s,
                                         .label = locText(u"super_admin"_s, u"localisation_name"_s),
                                         .initialValue = mode_->localizedName,
                                         .onChanged =
                                             [this](const QString& text) {
                                                 if (applying_ || !mode_) return;
                                                 Profile changed = *mode_;
                                                 changed.localizedName = text;  // as typed: a key is never trimmed
                                                 // The shown name can depend on the key, so the name
                                                 // field is brought in line at once. Without the flag
                                                 // its handler would take the translated text for a
                                                 // name typed by the user and store it.
                                                 applying_ = true;
                                                 name_->setText(changed.displayName());
                                                 applying_ = false;
                                                 change(changed);
                                             }},
                                        staffContent);
        staffColumn->addWidget(localizedName_);
        localizedValue_ = TextT(u"tid_localized_name_value"_s, QString(),
                                TextStyle{.color = KitColors::kTextLabel, .fontSize = 13}, staffContent);
        staffColumn->addWidget(localizedValue_);
        staffBox_ = generalTabTintedBox(staffContent, generalTabStaffTint(), card);
        nameBlock->addWidget(staffBox_);
    }
    auto* nameRow = new QHBoxLayout;
    autoFix_ = InputField::makeIcon(kGeneralTabAutoFixGlyph, 24, KitColors::kStaffAmber);
    autoFix_->setObjectName(u"tid_mode_name_auto_fix"_s);
    nameRow->addWidget(autoFix_);
    const QString nameLabel = locText(u"modes_dialog"_s, u"mode_name"_s);
    name_ = new InputField({.id = u"tid_mode_name_field"_s,
                            .label = nameLabel,
                            .hint = nameLabel,
                            .initialValue = mode_->displayName(),
                            .onChanged =
                                [this](const QString& text) {
                                    if (applying_ || !mode_) return;
                                    // Text equal to the shown name is not stored. So a name that
                                    // comes from the translation does not become the mode's own
                                    // name just because the field reports it.
                                    if (text != mode_->displayName()) change(mode_->copyWith({.name = text}));
                                    // A blank name falls back to the translated one, which the field shows.
                                    if (text.trimmed().isEmpty() && !mode_->displayName().isEmpty()) {
                                        // change() has already stored the blank name, so
                                        // displayName() now gives the fallback. If that is blank
                                        // as well, the field is left empty. The flag stops the
                                        // handler from answering its own setText().
                                        applying_ = true;
                                        name_->setText(mode_->displayName());
                                        applying_ = false;
                                    }
                                },
                            .validator = Validators::required(locText(u"app_constants"_s, u"error_message_name"_s)),
                            .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
                            .maxLength = kNameMaxLength},
                           card);
    nameRow->addWidget(name_, 1);
    nameBlock->addLayout(nameRow);
    nameBlock->addStretch(1);
    top->addLayout(nameBlock, 1);
    cardColumn->addLayout(top);

    // The switch says "allowed" while the mode stores "blocked", so the value is turned round
    // here, in the handler and in refreshFromMode().
    family_ = new SwitchTextField({.value = !mode_->blocked,
                                   .onChanged =
                                       [this](bool on) {
                                           if (applying_ || !mode_) return;
                                           change(mode_->copyWith({.blocked = !on}));
                                       },
                                   .label = locText(u"page_modes_view"_s, u"allow_mode_for_family"_s)},
                                  card);
    cardColumn->addWidget(family_);
    concurrency_ = new SwitchTextField({.value = mode_->allowConcurrency,
                                        .onChanged =
                                            [this](bool on) {
                                                if (applying_ || !mode_) return;
                                                change(mode_->copyWith({.allowConcurrency = on}));
                                            },
                                        .label = locText(u"modes_dialog"_s, u"allow_concurrency"_s),
                                        .tooltip = locText(u"edit_mode"_s, u"tooltip_allow_concurrency"_s)},
                                       card);
    concurrency_->setObjectName(u"modes_dialog::allow_concurrency"_s);
    cardColumn->addWidget(concurrency_);
    column->addWidget(card);

    // The multiplier, its explainer and, for staff or where the family has it, the one
    // outside the allowed times.
    const auto multiplierRow = [this](const QString& labelKey, const QString& id, double initial,
                                      MultiplierField*& field, QLabel*& explainer, auto onValue, QWidget* parent) {
        // Builds one multiplier block and is used for both. `field` and `explainer` are references
        // to the tab's members, set here so that refreshFromMode() can reach the controls later.
        // `onValue` decides which multiplier of the mode a typed number changes.
        auto* block = new QWidget(parent);
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(8);
        auto* row = new QHBoxLayout;
        row->addWidget(TextT(std::nullopt, locText(u"app_constants"_s, labelKey),
                             TextStyle{.color = KitColors::kText, .fontSize = 16}, block),
                       1);
        field = new MultiplierField({.id = id,
                                     .value = initial,
                                     .onChanged =
                                         [this, onValue](const QString& text) {
                                             if (applying_ || !mode_) return;
                                             // Text that is not a number, such as an emptied
                                             // field, leaves the mode with its last value.
                                             bool ok = false;
                                             const double value = text.toDouble(&ok);
                                             if (ok) change(onValue(*mode_, value));
                                         }},
                                    block);
        field->setObjectName(id);
        field->setMinimumWidth(200);
        row->addWidget(field);
        blockColumn->addLayout(row);
        explainer = generalTabWrappedText(id + u"_explainer"_s, QString(), block);
        blockColumn->addWidget(generalTabTintedBox(explainer, KitColors::kSurfaceGrey, block));
        blockColumn->addWidget(generalTabDivider(block));
        return block;
    };
    column->addWidget(multiplierRow(
        u"multiplier"_s, u"tid_multiplier"_s, mode_->multiplier, multiplier_, explainer_,
        [](const Profile& mode, double value) { return mode.copyWith({.multiplier = value}); }, body));
    // The block is kept as a member because refreshFromMode() shows, hides and tints it as a
    // whole.
    illegalBlock_ = multiplierRow(
        u"unallowed_multiplier"_s, u"tid_illegal_multiplier"_s, mode_->illegalMultiplier, illegalMultiplier_,
        illegalExplainer_,
        [](const Profile& mode, double value) { return mode.copyWith({.illegalMultiplier = value}); }, body);
    illegalBlock_->setObjectName(u"tid_illegal_multiplier_block"_s);
    column->addWidget(illegalBlock_);

    // The members.
    column->addWidget(TextT(
        std::nullopt, locText(u"page_mode_detail_view"_s, u"user_tab_title"_s),
        TextStyle{.color = KitColors::kText, .fontSize = 18, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
        body));
    quickPicker_ = new InputDropdownField<RegisteredAvatarsGroup>(
        {.label = locText(u"edit_mode"_s, u"pre_select"_s),
         .items = {std::begin(RegisteredAvatarsGroupExtension::kOffered),
                   std::end(RegisteredAvatarsGroupExtension::kOffered)},
         .onChanged = [this](const RegisteredAvatarsGroup& group) { onQuickPick(group); },
         .itemLabel = [](const RegisteredAvatarsGroup& group) { return RegisteredAvatarsGroupExtension::title(group); },
         .id = u"edit_mode::pre_select"_s,
         .prefixIcon = InputField::makeIcon(kGeneralTabGroupGlyph)},
        body);
    column->addWidget(quickPicker_);
    members_ = new QVBoxLayout;
    members_->setSpacing(12);
    column->addLayout(members_);
    column->addStretch(1);
    // Avatars may have arrived through setContext() before the first mode, when members_ did not
    // exist yet. Their cards are made now.
    rebuildMembers();
}

// Puts the whole mode into the controls and also decides which are visible. It runs after
// deliveries, local edits and changes of staff or account.
void ModeGeneralTab::refreshFromMode() {
    if (!mode_ || !icon_) return;
    const Profile& mode = *mode_;
    // Stays up until the end of the function. A handler that took one of the values set below for
    // an edit would call change(), which would lead straight back here.
    applying_ = true;
    icon_->setValue(mode.icon, mode.bgColor);

    // Until an account is known, the feature counts as off.
    const bool multiplierFeature = account_ && account_->isFeautureEnabled(AccountFeatures::MODE_DISALLOWED_MULTIPLIER);
    staffBox_->setVisible(staff_);
    // Set only when it differs and is not being edited, since setText() would replace what staff
    // are typing.
    if (localizedName_->text() != mode.localizedName && !localizedName_->editor()->hasFocus())
        localizedName_->setText(mode.localizedName);
    localizedValue_->setVisible(!mode.localizedName.trimmed().isEmpty());
    // Shows what the key resolves to, so that staff can check it. The line above hides it when
    // there is no key.
    localizedValue_->setText(u"Value: "_s + LocKey::fromMapKey(mode.localizedName).text());
    // Marks a name that is not the mode's own: with a blank name and a key present, the name field
    // shows the fallback. Only staff see the mark.
    autoFix_->setVisible(staff_ && mode.name.trimmed().isEmpty() && !mode.localizedName.trimmed().isEmpty());
    // What the parent is typing stays; another's change shows once the field is left.
    if (!name_->editor()->hasFocus() && name_->text() != mode.displayName()) name_->setText(mode.displayName());

    family_->setValue(!mode.blocked);
    // The name holds the current display name, so it changes when the mode is renamed.
    family_->setObjectName(u"tid_mode_"_s + mode.displayName() + u"_switcher"_s);
    concurrency_->setValue(mode.allowConcurrency);
    multiplier_->setValue(mode.multiplier);
    explainer_->setText(explainerText(mode.multiplier));
    // Staff without the feature see the block in amber, anyone with the feature sees it plain, and
    // others do not see it at all.
    illegalBlock_->setVisible(staff_ || multiplierFeature);
    // Amber only where it shows because the viewer is staff.
    illegalBlock_->setAutoFillBackground(!multiplierFeature);
    QPalette palette = illegalBlock_->palette();
    palette.setColor(QPalette::Window, generalTabStaffTint());
    illegalBlock_->setPalette(palette);
    illegalMultiplier_->setValue(mode.illegalMultiplier);
    illegalExplainer_->setText(explainerText(mode.illegalMultiplier));
    // Shows the last quick pick, or nothing once toggleAvatar() has reset it.
    quickPicker_->setValue(quickPick_);
    // Links can change while the avatars stay the same, so the switches are set here and the cards
    // are kept.
    for (const auto& [avatarId, toggle] : memberSwitches_)
        if (toggle) toggle->setValue(isLinked(avatarId));
    applying_ = false;
}

// Without a mode nobody counts as linked.
bool ModeGeneralTab::isLinked(const QString& avatarId) const {
    return mode_ && mode_->isAvatarRegistered(avatarId, std::nullopt);
}

void ModeGeneralTab::rebuildMembers() {
    // members_ is made near the end of build(), and before that there is nowhere to put cards.
    if (!members_) return;
    // Emptied before the cards go, so that no entry is left for a switch that is being deleted.
    memberSwitches_.clear();
    // takeAt() only takes the item out of the layout. The card and the item are separate objects,
    // and both have to be deleted here.
    while (QLayoutItem* item = members_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Avatar& avatar : avatars_) {
        const QString avatarId = avatar.id;
        const ModeMemberCard member = ModeMemberCard::make(avatar,
                                                           {.value = isLinked(avatarId),
                                                            .onChanged =
                                                                [this, avatarId](bool) {
                                                                    // The switch's new value is not used, as
                                                                    // toggleAvatar() turns round whatever the links say
                                                                    // at that moment. The flag keeps out the values set
                                                                    // by refreshFromMode().
                                                                    if (!applying_) toggleAvatar(avatarId);
                                                                },
                                                            .guard = [this, avatarId] { return unlinkGuard(avatarId); }},
                                                           [this, avatarId] { tapMember(avatarId); }, this);
        memberSwitches_.emplace_back(avatarId, member.toggle);
        members_->addWidget(member.card);
    }
}

// The id is taken by value because a coroutine can be suspended during the check, and a reference
// might not last that long.
QCoro::Task<bool> ModeGeneralTab::unlinkGuard(QString avatarId) {
    // Linking needs no question.
    if (!isLinked(avatarId) || !mode_) co_return true;
    // With no check available, unlinking is refused, while linking still works through the line
    // above.
    if (!lastModeCheck_) co_return false;
    auto checking = lastModeCheck_(this, *mode_, avatarId, LastModeAction::UNLINK);
    co_return co_await std::move(checking);
}

// A tap on the card follows the same rules as its switch, but has to ask by itself: linking
// happens at once, and unlinking only after lastModeCheck_ agrees.
void ModeGeneralTab::tapMember(const QString& avatarId) {
    if (!mode_) return;
    if (!isLinked(avatarId)) return toggleAvatar(avatarId);
    if (!lastModeCheck_) return;
    guarded(this, lastModeCheck_(this, *mode_, avatarId, LastModeAction::UNLINK), [this, avatarId](bool go) {
        // The links may have changed while the question was open. If the avatar is no longer
        // linked, toggling now would link it again, so the state is tested a second time.
        if (go && isLinked(avatarId)) toggleAvatar(avatarId);
    });
}

void ModeGeneralTab::onQuickPick(RegisteredAvatarsGroup group) {
    if (applying_ || !mode_) return;
    // Set before change(), because the refresh inside it writes quickPick_ back into the picker.
    quickPick_ = group;
    // The group's links replace the present ones and are not added to them, so links made by hand
    // before are gone.
    change(mode_->copyWith({.linkedSmartIds = RegisteredAvatarsGroupExtension::links(group, avatars_)}));
}

void ModeGeneralTab::toggleAvatar(const QString& avatarId) {
    if (!mode_) return;
    // A set changed by hand no longer stands for the picked group. The reset comes before change()
    // so that its refresh empties the picker.
    quickPick_.reset();
    QStringList links = mode_->linkedSmartIds;
    // The mode lists smart ids, not avatar ids, so the id is converted before it is looked up,
    // removed or added.
    const QString smartId = Avatar::getSmartId(avatarId);
    if (links.contains(smartId))
        links.removeAll(smartId);
    else
        links.append(smartId);
    change(mode_->copyWith({.linkedSmartIds = links}));
}
