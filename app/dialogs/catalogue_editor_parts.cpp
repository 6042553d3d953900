/*
 * Builds the common frame and the staff-only widgets of an editor dialog, and runs its deletion.
 * An editor hands its body and callbacks to buildFrame and gets back pointers to the scroll area
 * and the Save button. confirmDeletion asks the question, and the question's submit step runs
 * remove. The outcome travels back in a shared optional string, because the confirmation's own
 * answer does not tell a failed deletion from a successful one. The caller's busy flag is raised
 * before the question and lowered once it is answered.
 */
#include "app/dialogs/catalogue_editor_parts.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace CatalogueEditorParts {

namespace {
constexpr char16_t kWandGlyph = 0xe65f;  // auto_fix_high
}  // namespace

// `frame` comes by value so that its callbacks can be moved into the buttons; a moved callback
// must not be read again further down. The scroll area and the Save button belong to the dialog,
// so the returned pointers are good only as long as it lives.
FrameParts buildFrame(DialogFrame* dialog, Frame frame) {
    dialog->setTitle(frame.title);
    dialog->setPreferredWidth(560);
    dialog->setEscapeAction([dialog] { dialog->closeWith(); });

    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(DialogFrame::titleLabel(std::nullopt, frame.title, 22, dialog), 1);
    if (frame.onDelete) {
        auto* remove = new KsIconButton({.glyph = DialogIcons::kDeleteOutline,
                                         .onPressed = std::move(frame.onDelete),
                                         .tooltip = locText(u"global"_s, u"delete"_s),
                                         .color = KitColors::kRed},
                                        dialog);
        remove->setObjectName(u"tid_delete"_s);
        head->addWidget(remove);
    }
    head->addWidget(dialog->makeCloseButton([dialog] { dialog->closeWith(); }, frame.closeId));
    column->addLayout(head);
    column->addWidget(DialogFrame::divider(dialog));

    FrameParts parts;
    parts.scroll = new QScrollArea(dialog);
    parts.scroll->setFrameShape(QFrame::NoFrame);
    parts.scroll->setWidgetResizable(true);
    parts.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts.scroll->setWidget(frame.body);
    column->addWidget(parts.scroll, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DialogFrame::dialogButton(
                          u"global::cancel"_s, DialogTexts::cancel(), ButtonStyles::SECONDARY(),
                          [dialog] { dialog->closeWith(); }, dialog),
                      1);
    parts.save = DialogFrame::dialogButtonAsync(u"global::save"_s, DialogTexts::save(), ButtonStyles::PRIMARY(),
                                                std::move(frame.onSave), dialog);
    bottom->addWidget(parts.save, 1);
    column->addLayout(bottom);
    dialog->setSubmitButton(parts.save);
    return parts;
}

QWidget* staffPanel(const QString& id, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(id);
    // A plain QWidget paints its palette's Window colour only with this on; without it the amber
    // set below would not show.
    panel->setAutoFillBackground(true);
    QPalette amber = panel->palette();
    amber.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kStaffAmber, 0.2));
    panel->setPalette(amber);
    return panel;
}

QLabel* translationWand(const QString& id, QWidget* parent) {
    auto* wand = new QLabel(MaterialIcons::glyph(kWandGlyph), parent);
    wand->setObjectName(id);
    wand->setFont(MaterialIcons::font(22));
    QPalette palette = wand->palette();
    palette.setColor(QPalette::WindowText, KitColors::kStaffAmber);
    wand->setPalette(palette);
    return wand;
}

QWidget* staffKeyBox(const QString& id, const QString& label, const QString& key, InputField*& field, QLabel*& value,
                     std::function<void(const QString&)> onChanged, QWidget* parent) {
    // The part after the first `::` names the widgets: an id of `a::b` gives `tid_b_box` and
    // `tid_b_value`. An id without `::` gives an empty name, and so `tid__box`.
    const QString name = id.section(u"::"_s, 1);
    QWidget* box = staffPanel(u"tid_"_s + name + u"_box"_s, parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 8);
    field = new InputField({.id = id, .label = label, .initialValue = key, .onChanged = std::move(onChanged)}, box);
    column->addWidget(field);
    value = new QLabel(box);
    value->setObjectName(u"tid_"_s + name + u"_value"_s);
    value->setWordWrap(true);
    column->addWidget(value);
    return box;
}

void confirmDeletion(DialogFrame* editor, bool& busy, Deletion deletion) {
    busy = true;
    MobileConfirmDialog::Options options;
    options.title = deletion.title;
    options.message = deletion.message;
    options.submitType = ConfirmDialogSubmitType::DELETE;
    // Held by both the submit step and the continuation below, so it lasts until the later of the
    // two is done with it. Empty means that the deletion went through.
    auto failure = std::make_shared<std::optional<QString>>();
    // The capture `remove` hides the function of the same name, hence the qualified call.
    options.onSubmit = [remove = deletion.remove, id = deletion.id, failure] {
        return CatalogueEditorParts::remove(remove, id, failure);
    };
    auto* confirmation = new MobileConfirmDialog(std::move(options));
    // `busy` lives in the editor, which the guard keeps alive for the step.
    guarded(editor, MobileConfirmDialog::showConfirmDialog(editor, confirmation, nullptr),
            [editor, &busy, failure, deletion](bool deleted) {
                // Lowered ahead of every return, so a dismissed question does not leave the editor
                // busy. `deleted` is true for a failed deletion too, as remove answers true either
                // way; only `*failure` tells the two apart.
                busy = false;
                if (!deleted || editor->closed()) return;
                if (*failure) {
                    if (deletion.showToast) deletion.showToast(deletion.failedText, ToastType::ERROR);
                    return;
                }
                if (deletion.showToast) deletion.showToast(deletion.removedText, ToastType::SUCCESS);
                editor->closeWith();
            });
}

// A coroutine keeps its by-value parameters in its own frame, so the function, the id and the
// failure slot last across the wait; references could dangle by then.
QCoro::Task<bool> remove(std::function<QCoro::Task<std::optional<QString>>(QString)> remove, QString id,
                         std::shared_ptr<std::optional<QString>> failure) {
    if (!remove) {
        *failure = u"deleting is not available"_s;
        co_return true;
    }
    auto removing = remove(std::move(id));
    *failure = co_await std::move(removing);
    co_return true;
}

}  // namespace CatalogueEditorParts
