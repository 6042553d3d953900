/*
 * Creates or edits one category on top of the shared form, adding the icon, the name, the staff's
 * text key, the modes that use the category, and deletion. Edits go into the form's working copy
 * through setWorkingCopy(), while original_ keeps the category as it was opened and tells editing
 * from creating. The icon and the fields are built once in buildTop() and stay; the head actions
 * and mode rows are rebuilt at each redraw. settingName_ marks text that the code itself puts into
 * the name field, so that it is not stored as typed. open() shows the dialog and waits for its
 * answer.
 */
#include "app/ui/app_categories/app_category_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/prod/modes_text_widget.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/icon_selector_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_app_categories"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kCategoryDialogHelpGlyph = 0xe8fd;     // help_outline
constexpr char16_t kCategoryDialogWandGlyph = 0xe65f;     // auto_fix_high
constexpr char16_t kCategoryDialogBlockedGlyph = 0xe5cd;  // close
constexpr char16_t kCategoryDialogAllowedGlyph = 0xe5ca;  // check

// The starting copy for a new category: a star icon, and AppCategory's own defaults for the rest.
AppCategory appCategoryDialogBlank() {
    AppCategory blank;
    blank.icon = kIconStarBorder;
    return blank;
}

// The id becomes the row's object name. The form clears that name when it retires the row in a
// redraw, so a lookup by id finds the new row and not the one waiting to be deleted.
QWidget* appCategoryDialogModesRow(const QString& id, char16_t glyph, const QColor& color, const QString& label,
                                   const std::vector<Profile>& modes, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto* icon = new QLabel(MaterialIcons::glyph(glyph), row);
    icon->setFont(MaterialIcons::font(18));
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, color);
    icon->setPalette(palette);
    line->addWidget(icon);
    line->addWidget(TextT(std::nullopt, label, TextStyle{.color = KitColors::kText, .fontSize = 14}, row));
    line->addWidget(new ModesTextWidget(modes, row), 1);
    return row;
}

}  // namespace

// The order of the initialisers matters: the base class copies the category and the form
// dependencies before both arguments are moved into members. buildFrame() is called here and not
// by the base constructor, because it reaches virtual methods such as addHeadActions(), which
// would still resolve to the base versions there. buildTop() is an argument, so its widgets exist
// before the form subscribes to anything.
AppCategoryDialog::AppCategoryDialog(std::optional<AppCategory> category, Dependencies dependencies, QWidget* parent)
    : AppCategoryForm(category.value_or(appCategoryDialogBlank()), u"AppCategoryDialog"_s,
                      Accent{std::nullopt, KitColors::kPageDot}, dependencies.form, parent),
      categoryDependencies_(std::move(dependencies)),
      original_(std::move(category)) {
    setObjectName(u"tid_app_category_dialog"_s);
    buildFrame(loc(isCreate() ? u"add_new_app_category"_s : u"edit_app_category"_s), buildTop());
    // No mode can name a category that has not been saved yet, so creating needs no mode list.
    if (categoryDependencies_.modes && !isCreate())
        subscriptions_.add(categoryDependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            // Until modes are delivered, the rows found so far stay.
            if (!modes) return;
            blockedIn_ = blockedInModes(*modes, workingCopy().id);
            allowedIn_ = allowedInModes(*modes, workingCopy().id);
            redraw();
        }));
}

// The bag belongs to the base class and would outlive this class's members. Clearing it here keeps
// a late delivery from writing to blockedIn_ or allowedIn_ after they are gone.
AppCategoryDialog::~AppCategoryDialog() { subscriptions_.clear(); }

// The category and the dependencies are taken by value, so the coroutine owns them whatever the
// caller does while the dialog is open.
QCoro::Task<std::optional<AppCategory>> AppCategoryDialog::open(QWidget* from, std::optional<AppCategory> category,
                                                                Dependencies dependencies) {
    auto* dialog = new AppCategoryDialog(std::move(category), std::move(dependencies));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    std::optional<AppCategory> answer;
    // Save closes with an AppCategory in the variant. Closing and deleting pass no value, so both
    // end as an empty answer.
    if (result && result->canConvert<AppCategory>()) answer = result->value<AppCategory>();
    co_return answer;
}

// A mode counts when it restricts some categories and its blocked list has the id; a mode that
// only has the id in a list it does not use at present is left out. An empty id finds nothing.
std::vector<Profile> AppCategoryDialog::blockedInModes(const std::vector<Profile>& modes, const QString& categoryId) {
    std::vector<Profile> found;
    if (categoryId.isEmpty()) return found;
    for (const Profile& mode : modes)
        if (mode.appsManageMode() == AppsManageMode::RESTRICT_SOME_APP_CATEGORIES &&
            mode.blockedCategories.contains(categoryId))
            found.push_back(mode);
    return found;
}

// Mirrors blockedInModes() for modes that allow only some categories, reading their allowed list.
std::vector<Profile> AppCategoryDialog::allowedInModes(const std::vector<Profile>& modes, const QString& categoryId) {
    std::vector<Profile> found;
    if (categoryId.isEmpty()) return found;
    for (const Profile& mode : modes)
        if (mode.appsManageMode() == AppsManageMode::ALLOW_SOME_APP_CATEGORIES &&
            mode.allowedCategories.contains(categoryId))
            found.push_back(mode);
    return found;
}

// These widgets sit outside the part that redraw() replaces. That matters for the text fields:
// each keystroke sets the working copy and so redraws, and a rebuilt field would lose its cursor
// and focus.
QWidget* AppCategoryDialog::buildTop() {
    auto* top = new QWidget;
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    icon_ = new IconSelectorWidget({.icon = workingCopy().icon,
                                    .bgColor = KitColors::kPageDot,
                                    .viewType = IconSelectorViewType::POPUP,
                                    .onChanged =
                                        [this](const IconChoice& choice) {
                                            // Starts from the current copy and not from the
                                            // category as opened, so that choosing an icon keeps
                                            // the edits made before it.
                                            AppCategory changed = workingCopy();
                                            changed.icon = choice.icon;
                                            setWorkingCopy(std::move(changed));
                                        }},
                                   top);
    icon_->setObjectName(u"tid_app_category_icon"_s);
    column->addWidget(icon_, 0, Qt::AlignHCenter);

    // The text key: staff only, on amber.
    staffBox_ = new QWidget(top);
    staffBox_->setObjectName(u"tid_app_category_staff_box"_s);
    staffBox_->setAutoFillBackground(true);
    QPalette amber = staffBox_->palette();
    amber.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kStaffAmber, 0.2));
    staffBox_->setPalette(amber);
    auto* staffColumn = new QVBoxLayout(staffBox_);
    staffColumn->addWidget(new InputField({.id = u"super_admin::localisation_name"_s,
                                           .label = loc(u"localisation_name"_s, u"super_admin"_s),
                                           .initialValue = workingCopy().localizedName,
                                           .onChanged = [this](const QString& text) { onKeyChanged(text); }},
                                          staffBox_));
    keyValue_ = new QLabel(staffBox_);
    keyValue_->setObjectName(u"tid_localisation_value"_s);
    staffColumn->addWidget(keyValue_);
    column->addWidget(staffBox_);

    auto* nameRow = new QHBoxLayout;
    magicWand_ = new QLabel(MaterialIcons::glyph(kCategoryDialogWandGlyph), top);
    magicWand_->setObjectName(u"tid_app_category_from_translation"_s);
    magicWand_->setFont(MaterialIcons::font(22));
    QPalette wand = magicWand_->palette();
    wand.setColor(QPalette::WindowText, KitColors::kStaffAmber);
    magicWand_->setPalette(wand);
    nameRow->addWidget(magicWand_);
    const QString required = loc(u"error_message_name"_s, u"app_constants"_s);
    name_ = new InputField({.id = kLocPage + u"::app_category_name"_s,
                            .label = loc(u"app_category_name"_s),
                            .hint = loc(u"enter_app_category_name"_s),
                            .initialValue = workingCopy().displayName(),
                            .onChanged = [this](const QString& text) { onNameChanged(text); },
                            .validator = [required](const std::optional<QString>& value) -> std::optional<QString> {
                                // Blanks alone count as no name. validateBeforeSave() asks for
                                // this check before anything is written.
                                if (value.value_or(QString()).trimmed().isEmpty()) return required;
                                return std::nullopt;
                            },
                            .maxLength = kMaxNameLength},
                           top);
    nameRow->addWidget(name_, 1);
    column->addLayout(nameRow);
    setFirstField(name_);
    // Comes last because refreshStaffBox() tests only staffBox_ but also uses keyValue_ and
    // magicWand_, so all three must exist by now.
    refreshStaffBox();
    return top;
}

void AppCategoryDialog::staffChanged() { refreshStaffBox(); }

// Brings the visibility of the staff parts in line with the staff flag and the working copy. It
// has to be called after each change of the flag, the name or the key, since redraw() does not
// touch these widgets.
void AppCategoryDialog::refreshStaffBox() {
    if (!staffBox_) return;
    staffBox_->setVisible(isStaff());
    const QString key = workingCopy().localizedName.trimmed();
    keyValue_->setVisible(!key.isEmpty());
    keyValue_->setText(loc(u"localisation_value"_s, u"super_admin"_s) + LocKey::fromMapKey(key).text());
    // The wand tells staff that the name shown comes from the key: it appears when the category
    // has no name of its own and a key is set.
    magicWand_->setVisible(isStaff() && workingCopy().name.trimmed().isEmpty() && !key.isEmpty());
}

void AppCategoryDialog::onNameChanged(const QString& text) {
    // Text set by the code must not be taken for typed text, or a name that was only displayed
    // would be stored as the category's own.
    if (settingName_) return;
    // A name equal to the key's translation is kept empty, so the category follows it.
    setWorkingCopy(workingCopy().copyWith({.name = text.trimmed()}));
    if (text.trimmed().isEmpty()) {
        // Emptied: the field shows what the category is called, after this change ends.
        QTimer::singleShot(0, this, [this] {
            if (!name_ || !name_->text().trimmed().isEmpty()) return;
            settingName_ = true;
            name_->setText(workingCopy().displayName());
            settingName_ = false;
        });
    }
    refreshStaffBox();
}

void AppCategoryDialog::onKeyChanged(const QString& text) {
    AppCategory changed = workingCopy();
    changed.localizedName = text;
    setWorkingCopy(std::move(changed));
    // The name field shows displayName(), which can change with the key. The flag is raised only
    // around setText(), so typing by the user is still taken in.
    settingName_ = true;
    name_->setText(workingCopy().displayName());
    settingName_ = false;
    refreshStaffBox();
}

// validate() returns the error text, so no value means that the name is fine.
bool AppCategoryDialog::validateBeforeSave() { return name_ && !name_->validate().has_value(); }

// The form calls this twice in each redraw, before and after its backup buttons. Both actions here
// answer the second call, so staff editing a category see export, import, delete in that order.
void AppCategoryDialog::addHeadActions(QHBoxLayout* row, bool beforeBackup) {
    if (isCreate()) {
        if (!beforeBackup)
            row->addWidget(headAction(kCategoryDialogHelpGlyph, loc(u"app_categories_header_text"_s), nullptr, this));
        return;
    }
    if (!beforeBackup)
        row->addWidget(headAction(
            DialogIcons::kDeleteOutline, loc(u"delete"_s, u"global"_s), [this] { deleteCategory(); }, this));
}

// Runs in each redraw, after the platform sections. A mode list that arrives late therefore only
// needs redraw() to appear, and an empty list leaves no row at all.
void AppCategoryDialog::addBelowSections(QVBoxLayout* column) {
    if (isCreate()) return;
    if (!blockedIn_.empty())
        column->addWidget(appCategoryDialogModesRow(u"tid_blocked_in"_s, kCategoryDialogBlockedGlyph, KitColors::kRed,
                                                    loc(u"blocked_in"_s), blockedIn_, dynamicParent()));
    if (!allowedIn_.empty())
        column->addWidget(appCategoryDialogModesRow(u"tid_allowed_in"_s, kCategoryDialogAllowedGlyph, KitColors::kGreen,
                                                    loc(u"allowed_in"_s), allowedIn_, dynamicParent()));
}

void AppCategoryDialog::deleteCategory() {
    // A new category has nothing stored to delete.
    if (!original_) return;
    auto* dialog = new MobileConfirmDialog(
        {.title = loc(u"delete_app_category_confirm_title"_s, u"global"_s),
         .message = StringExtensions::inject(loc(u"delete_app_category_confirm_message"_s, u"global"_s),
                                             original_->displayName()),
         .submitType = ConfirmDialogSubmitType::DELETE});
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, dialog, nullptr), [this](bool confirmed) {
        if (!confirmed) return;
        // Not awaited: the service logs a failed deletion; the modes naming it stay.
        if (categoryDependencies_.remove) categoryDependencies_.remove(original_->id);
        // Closes without a value, so open() does not report a deleted category as saved.
        closeWith();
    });
}
