/*
 * Builds two gallery pages: one with dialog frames, small dialogs, value pickers and popups, and
 * one that crosses each confirmation kind with countdown and Cancel variants. Most dialogs are
 * placed directly on a grey backdrop, while two are put in a real popup stack over a small page.
 * Their callbacks are stubs: saving succeeds at once and the other actions do nothing. Reduced
 * motion is switched on before the first page's dialogs are made.
 */
#include "app/dialogs/how_to_fix_dialog.h"
#include "app/widget/dialogs/actions_dialog.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/dialogs/basic_dialog_headless.h"
#include "app/widget/dialogs/basic_dialog_headless_new.h"
#include "app/widget/dialogs/enter_text_dialog.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/dialogs/new_confirm_dialog.h"
#include "app/widget/dialogs/ok_cancel_dialog.h"
#include "app/widget/dialogs/unlocked_goal_sent_dialog.h"
#include "app/widget/kit_motion.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/value_picker/value_picker.h"
#include "app/widget/value_picker/value_picker_field.h"
#include "tests/gallery/gallery_registry.h"
#include "tests/gallery/gallery_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A dialog as it stands on a grey backdrop, so its white surface and corners show.
QWidget* dialogGalleryBackdrop(QWidget* dialog) {
    // The returned widget takes the dialog as a child through its layout, so deleting the backdrop
    // deletes the dialog too.
    auto* backdrop = new QWidget;
    // A plain child widget does not paint its own background. Without this flag the grey set below
    // would not show.
    backdrop->setAutoFillBackground(true);
    // The palette is copied, changed and set back, because palette() gives read access only.
    QPalette colours = backdrop->palette();
    colours.setColor(QPalette::Window, QColor(0xFFB8BEC6));
    backdrop->setPalette(colours);
    auto* layout = new QVBoxLayout(backdrop);
    // The 12 pixel margin leaves a grey rim on each side, so the edges and corners of the dialog
    // stand out.
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(dialog);
    return backdrop;
}

// Title and message stay the same in each call, so any difference between two neighbours comes
// from the kind, the delay or the Cancel button.
QWidget* dialogGalleryConfirm(std::optional<ConfirmDialogSubmitType> type, int delay, bool cancel) {
    return dialogGalleryBackdrop(new MobileConfirmDialog({.title = u"Delete the mode “School”?"_s,
                                                          .message = u"Its **rules** and times go with it."_s,
                                                          .submitType = type,
                                                          .delaySeconds = delay,
                                                          .showCancel = cancel}));
}

// Builds one row of four: delays 10 and 0, each with and without Cancel. A null kind is passed on
// as it is and labelled "no kind", since there is no enum value to take a name from.
QWidget* dialogGalleryKind(std::optional<ConfirmDialogSubmitType> type) {
    const QString name = type ? enumName(*type) : u"no kind"_s;
    return gallery::section(name, {{u"countdown 10"_s, dialogGalleryConfirm(type, 10, true)},
                                   {u"countdown 0"_s, dialogGalleryConfirm(type, 0, true)},
                                   {u"10, no Cancel"_s, dialogGalleryConfirm(type, 10, false)},
                                   {u"0, no Cancel"_s, dialogGalleryConfirm(type, 0, false)}});
}

QWidget* buildConfirmDialogsGalleryPage() {
    // The number of sections depends on the enum, so they are gathered in a vector instead of
    // being written out as a list.
    std::vector<QWidget*> sections;
    // Going through enumValues means that a kind added to the enum gets its row here without a
    // change to this page.
    for (ConfirmDialogSubmitType type : enumValues<ConfirmDialogSubmitType>())
        sections.push_back(dialogGalleryKind(type));
    // The null kind is not an enum value, so the loop above cannot reach it and it is added by
    // hand.
    sections.push_back(dialogGalleryKind(std::nullopt));
    return gallery::page(sections);
}

// Makes a new form on each call. A widget has one parent at a time, so sharing one form between
// dialogs would move it out of the earlier one.
QWidget* dialogGalleryForm() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->addWidget(new QLabel(u"Name"_s));
    column->addWidget(new QLineEdit(u"School days"_s));
    return form;
}

DialogFrame::SaveAction dialogGallerySave() {
    // The coroutine has no await and reports success without storing anything. It captures
    // nothing, so no object has to outlive it.
    return []() -> QCoro::Task<bool> { co_return true; };
}

// Puts the dialog in a popup over a small page, so that the layer behind it has something to show.
// The page must exist first because layeredWindow takes it as the content below the popups.
QWidget* dialogGalleryInLayer(QWidget* dialog) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QLabel(u"Family dashboard"_s));
    column->addWidget(new QPushButton(u"Add a child"_s));
    // The stretch takes the spare height, which keeps the label and the button together at the
    // top.
    column->addStretch();
    const gallery::LayeredWindow window = gallery::layeredWindow(QSize(560, 430), page);
    // The popup is built on window.popups while the caller gets window.frame. Returning the popup
    // or the page instead would leave out the rest of the window.
    new BlurredPopup(window.popups, dialog, nullptr);
    return window.frame;
}

QWidget* buildDialogsGalleryPage() {
    // This is a static setting and not an option of one dialog, so it comes before any dialog on
    // this page is built and also reaches widgets made later.
    KitMotion::setReduced(true);
    auto* saving =
        new BasicDialogHeadless(dialogGalleryForm(), {.title = u"Rename the mode"_s, .onSave = dialogGallerySave()});
    // The press needs a pointer to this one frame, so the dialog is built here and not inside the
    // list below. It is pressed before it is put on its backdrop.
    saving->pressSave();
    // The start value 4 is one of the listed values. If the list changes, keep the start value in
    // it so that the label "picker at 4" still fits.
    auto* picker = new ValuePicker({.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                                    .value = 4,
                                    .selectedStyle = TextStyle{.color = QColor(Qt::black), .fontSize = 38}});
    picker->setFixedWidth(240);
    // The three heads differ in which callbacks they get. The first and third have save and
    // cancel, while the middle one has neither and its canSave returns false. The "loading" frame
    // further down has a save action but no title.
    return gallery::page({
        gallery::section(u"Head"_s,
                         {{u"child style, actions"_s,
                           dialogGalleryBackdrop(new BasicDialogHead(
                               dialogGalleryForm(),
                               {.title = u"Session"_s,
                                .onSave = dialogGallerySave(),
                                .onCancel = [] {},
                                .actions = {BasicDialogHead::Action{DialogIcons::kDeleteOutline, u"delete"_s, [] {}},
                                            BasicDialogHead::Action{DialogIcons::kSchool, u"learn"_s, [] {}},
                                            BasicDialogHead::Action{new QLabel(u"+5 min"_s), u"extend"_s, [] {}}}}))},
                          {u"Save disabled, alone"_s,
                           dialogGalleryBackdrop(new BasicDialogHead(
                               dialogGalleryForm(), {.title = u"Rename"_s, .canSave = [] { return false; }}))},
                          {u"app-bar style"_s, dialogGalleryBackdrop(new BasicDialogHead(
                                                   dialogGalleryForm(), {.title = u"Rename"_s,
                                                                         .onSave = dialogGallerySave(),
                                                                         .onCancel = [] {},
                                                                         .style = AppStyleEnum::DEFAULT_STYLE}))}}),
        gallery::section(
            u"Headless frames"_s,
            {{u"headless"_s, dialogGalleryBackdrop(new BasicDialogHeadless(
                                 dialogGalleryForm(), {.title = u"Rename the mode"_s, .onSave = dialogGallerySave()}))},
             {u"saving"_s, dialogGalleryBackdrop(saving)},
             {u"loading"_s, dialogGalleryBackdrop(new BasicDialogHeadless(
                                dialogGalleryForm(), {.onSave = dialogGallerySave(), .isLoading = true}))},
             {u"new, bar actions"_s,
              dialogGalleryBackdrop(new BasicDialogHeadlessNew(
                  dialogGalleryForm(), {.title = u"Mode rule"_s,
                                        .onSave = dialogGallerySave(),
                                        .onCancel = [] {},
                                        .barActions = {{DialogIcons::kDeleteOutline, u"delete"_s, [] {}}}}))}}),
        gallery::section(
            u"Small dialogs"_s,
            {{u"No / Yes"_s, dialogGalleryBackdrop(new NewConfirmDialog(
                                 {.title = u"Reset the rules?"_s, .message = u"All rules go back."_s}))},
             {u"OK"_s, dialogGalleryBackdrop(new OkCancelDialog(u"Saved"_s, u"The **rule** is saved."_s))},
             {u"actions"_s,
              dialogGalleryBackdrop(new ActionsDialog(u"logs.zip"_s, {{u"Download"_s, [] {}}, {u"Delete"_s, [] {}}}))},
             {u"enter text"_s,
              dialogGalleryBackdrop(new EnterTextDialog({.title = u"Folder name"_s, .initialValue = u"Reports"_s}))},
             {u"goal sent"_s, dialogGalleryBackdrop(new UnlockedGoalSentDialog)}}),
        gallery::section(u"Value pickers"_s,
                         {{u"picker at 4"_s, dialogGalleryBackdrop(picker)},
                          {u"field"_s,
                           dialogGalleryBackdrop(new ValuePickerField({.label = u"Repeat every"_s,
                                                                       .dialogTitle = u"Every … weeks"_s,
                                                                       .value = 2,
                                                                       .values = {1, 2, 3, 4},
                                                                       .fieldLabel =
                                                                           [](const std::optional<QVariant>& v) {
                                                                               // The value arrives as an optional QVariant. The
                                                                               // field's 2 becomes "2 weeks", and a missing value
                                                                               // becomes a dash, so toInt is not called on an empty
                                                                               // optional.
                                                                               return v ? u"%1 weeks"_s.arg(v->toInt())
                                                                                        : u"-"_s;
                                                                           }}))}}),
        gallery::section(
            u"In the popup stack"_s,
            {{u"confirmation"_s,
              dialogGalleryInLayer(new MobileConfirmDialog(
                  {.title = u"Sign out?"_s, .submitType = ConfirmDialogSubmitType::LOGOUT_DELAY, .delaySeconds = 3}))},
             {u"how to fix"_s,
              dialogGalleryInLayer(new HowToFixDialog(
                  u"Web blocking on **Ann's laptop** needs the Vantorel browser extension.\n\n"
                  u"1. On Ann's laptop, open the Vantorel web site.\n2. Install it in every browser."_s))}}),
    });
}

}  // namespace

// The first argument names the page and has to differ between the two. The confirmation grid has
// its own page because its size grows with the enum.
KESTROVA_GALLERY_PAGE(dialogs, buildDialogsGalleryPage)
KESTROVA_GALLERY_PAGE(confirm_dialogs, buildConfirmDialogsGalleryPage)
