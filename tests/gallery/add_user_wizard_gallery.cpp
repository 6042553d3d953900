/*
 * Shows the add-member wizard at four of its steps, and the confirmation that follows in three
 * outcomes. The wizard is driven much as a user would drive it: fields are found by name and
 * filled, then submit is called once for each step, with the event loop run in between so that
 * coroutine answers can arrive. Its account, modes and avatars live in stream controllers that are
 * kept alive until the wizard is destroyed. The e-mail check and the invitation are answered
 * locally, and new ids come from a counter.
 */
#include "app/dialogs/user/add_user_dialog.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/async_input_field.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/kit_motion.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QWidget* addUserGalleryBackdrop(QWidget* dialog, int height, int width = 600) {
    auto* backdrop = new QWidget;
    backdrop->setAutoFillBackground(true);
    QPalette colours = backdrop->palette();
    colours.setColor(QPalette::Window, KitColors::kRule);
    backdrop->setPalette(colours);
    auto* layout = new QVBoxLayout(backdrop);
    // With 12 pixels on each side, a dialog of 600 by 720 needs a backdrop of at least 624 by 744.
    layout->setContentsMargins(12, 12, 12, 12);
    dialog->setFixedSize(width, height);
    layout->addWidget(dialog);
    return backdrop;
}

struct AddUserGalleryData {
    ValueStreamController<Account> account;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Avatar>> avatars;
};

// The name may belong to a widget inside the input field, so the search climbs from the match
// through its parents to the first InputField. It returns null when the name is absent or no such
// parent exists, and the callers then skip that field.
InputField* addUserGalleryField(QWidget* in, const QString& name) {
    for (QWidget* w = in->findChild<QWidget*>(name); w; w = w->parentWidget())
        if (auto* field = qobject_cast<InputField*>(w)) return field;
    return nullptr;
}

// One turn may queue work for the next, as when a coroutine resumes, so several are run. The fixed
// count keeps the wait bounded.
void addUserGallerySettle() {
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
}

// The wizard on `step`, its details filled in; `withEmail` gives the details an address.
AddUserDialog* addUserGalleryWizard(int step, bool withEmail, const QStringList& ticked = {}) {
    auto data = std::make_shared<AddUserGalleryData>();
    data->account.add(Account::fromDocumentSnapshot(
        u"acc"_s, {{u"accountManagers"_s, platform::ValueList{}},
                   {u"activityTemplatesMap"_s, platform::ValueMap{}},
                   {u"featuresEnabled"_s, platform::ValueList{}},
                   {u"googleIds"_s, platform::ValueList{}},
                   {u"groupsMap"_s, platform::ValueMap{{u"grp"_s, u"Home"_s}}},
                   {u"releaseGroup"_s, platform::ValueList{}},
                   {u"verified"_s, true},
                   {u"rateOptions"_s,
                    platform::ValueMap{{u"tokensIntoOneGem"_s, qint64(3)}, {u"gemsIntoOneMoney"_s, qint64(10)}}},
                   {u"name"_s, u"The Smiths"_s}}));
    // The links cover three cases: m1 belongs to both avatars, m2 to none and m3 to k1 alone. The
    // long name of m2 tests how the row copes with little room.
    data->modes.add(std::vector<Profile>{
        Profile(
            ProfileFields{.id = u"m1"_s, .name = u"School"_s, .icon = 0xe80c, .bgColor = QColor::fromRgba(0xFF1565C0)})
            .copyWith({.linkedSmartIds = QStringList{u"avat_k1"_s, u"avat_k2"_s}}),
        Profile(ProfileFields{.id = u"m2"_s,
                              .name = u"Games and videos after homework, weekends only"_s,
                              .bgColor = QColor::fromRgba(0xFFD81B60)}),
        Profile(ProfileFields{.id = u"m3"_s, .name = u"Free time"_s})
            .copyWith({.linkedSmartIds = QStringList{u"avat_k1"_s}})});
    data->avatars.add(std::vector<Avatar>{Avatar(AvatarFields{.id = u"k1"_s, .name = u"Bo"_s}),
                                          Avatar(AvatarFields{.id = u"k2"_s, .name = u"Cy"_s})});
    // The counter is shared, so copies of the newId function go on with the same sequence. It is
    // raised before use, which makes the first id id-1.
    auto ids = std::make_shared<int>(0);
    auto* wizard = new AddUserDialog({
        .account = liveSourceOf(data->account),
        .modes = liveSourceOf(data->modes),
        .avatars = liveSourceOf(data->avatars),
        .newId = [ids]() -> QString { return u"id-"_s + QString::number(++*ids); },
        .isEmailUsed = [](QString) -> QCoro::Task<platform::Expected<bool>> { co_return false; },
        .addMember = {},
        .sendInvitation = [](QString, QString, QString) -> QCoro::Task<platform::Expected<void>> {
            co_return platform::Expected<void>();
        },
        .pictureEditor = {},
        .editDay = [](QWidget*, qint64, qint64, QString)
            -> QCoro::Task<std::optional<AvatarAllowanceTimeDialog::Result>> { co_return std::nullopt; },
        .showToast = {},
    });
    // The empty lambda exists for its capture: the connection holds the data until the wizard is
    // gone. The signal comes from the QObject base destructor, after the wizard's own members are
    // destroyed, so the controllers outlive whatever those members held.
    QObject::connect(wizard, &QObject::destroyed, [data] {});
    if (InputField* name = addUserGalleryField(wizard, u"page_group_view::name"_s)) name->setText(u"Ann Smith"_s);
    if (InputField* nick = addUserGalleryField(wizard, u"page_group_view::avatar_name"_s)) nick->setText(u"Annie"_s);
    if (InputField* pin = addUserGalleryField(wizard, u"page_group_view::pin"_s)) pin->setText(u"4321"_s);
    if (withEmail)
        if (auto* email = wizard->findChild<AsyncInputField*>()) {
            email->field()->setText(u"ann@family.test"_s);
            // Triggers the debounced check directly instead of waiting for its timer. The settling
            // that follows lets the answer, that the address is unused, arrive before the password
            // field is looked up.
            email->debounceTick();
            addUserGallerySettle();
            if (InputField* password = addUserGalleryField(wizard, u"page_login::hint_password_text"_s))
                password->setText(u"Secret123"_s);
        }
    for (int i = 0; i < step; ++i) {
        // The confirmation is filled only just before the first submit. At step 0 the loop does
        // not run, so the details are shown with a password but an empty confirmation.
        if (i == 0 && withEmail)
            if (InputField* confirm = addUserGalleryField(wizard, u"page_login::hint_confirm_password_text"_s))
                confirm->setText(u"Secret123"_s);
        // Two submits have been made by now, so the mode page is current and the ticks must be set
        // before the third leaves it. For step 3 with m1, this toggles m1 and then submits to
        // reach the daily time.
        if (i == 2)
            for (const QString& id : ticked) wizard->toggleMode(id);
        wizard->submit();
        addUserGallerySettle();
    }
    // At step 2 the loop ends with i at 1 and never reaches the ticks above, so they are set here.
    // The two branches exclude each other, and each listed id is toggled once; a second toggle
    // would undo the first.
    if (step == 2)
        for (const QString& id : ticked) wizard->toggleMode(id);
    addUserGallerySettle();
    return wizard;
}

QWidget* addUserGallerySuccess(const AddUserDialog::Outcome& outcome) {
    auto* dialog = new MobileConfirmDialog(
        {.title = locText(u"page_user_dialog"_s, u"success_dialog_title"_s),
         .message = AddUserDialog::successMessage(outcome),
         .submitButton = MobileConfirmDialog::ButtonDescription{locText(u"global"_s, u"btn_big_ok"_s),
                                                                ButtonStyles::PRIMARY(), std::nullopt},
         .showCancel = false});
    return addUserGalleryBackdrop(dialog, 340, 460);
}

QWidget* buildAddUserWizardGalleryPage() {
    // Set before the first wizard is built, so that the steps are driven with reduced motion
    // already on.
    KitMotion::setReduced(true);
    return gallery::page({
        gallery::section(
            u"Add-member wizard"_s,
            {{u"details"_s, addUserGalleryBackdrop(addUserGalleryWizard(0, false), 720)},
             {u"details with an e-mail login"_s, addUserGalleryBackdrop(addUserGalleryWizard(0, true), 900)},
             {u"picture"_s, addUserGalleryBackdrop(addUserGalleryWizard(1, false), 520)},
             {u"modes, two ticked"_s, addUserGalleryBackdrop(addUserGalleryWizard(2, false, {u"m1"_s, u"m3"_s}), 520)},
             {u"daily time"_s, addUserGalleryBackdrop(addUserGalleryWizard(3, false, {u"m1"_s}), 900)}}),
        gallery::section(
            u"Member added"_s,
            {{u"no e-mail"_s, addUserGallerySuccess({.nickname = u"Annie"_s})},
             {u"invitation sent"_s,
              addUserGallerySuccess({.nickname = u"Annie"_s, .invitedEmail = u"ann@family.test"_s})},
             {u"invitation refused"_s,
              addUserGallerySuccess({.nickname = u"Annie"_s,
                                     .invitedEmail = u"ann@family.test"_s,
                                     .refusal = locText(u"app_constants"_s, u"error_message_email_already_use"_s)})}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(add_user_wizard, buildAddUserWizardGalleryPage)
