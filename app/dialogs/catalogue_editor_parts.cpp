#include "app/dialogs/catalogue_editor_parts.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/dialog_frame.h"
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
