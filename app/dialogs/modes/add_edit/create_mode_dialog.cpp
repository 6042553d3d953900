#include "app/dialogs/modes/add_edit/create_mode_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/theme/button_styles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"add_mode"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

}  // namespace

CreateModeDialog::CreateModeDialog(Dependencies dependencies, QWidget* parent)
    : CreateModeDialog(std::move(dependencies), parent, new QWidget, new QWidget) {}

CreateModeDialog::CreateModeDialog(Dependencies dependencies, QWidget* parent, QWidget* content, QWidget* bar)
    : BasicDialogHead(content, {.title = loc(u"add_new_mode"_s), .bottomBar = bar}, parent),
      dependencies_(std::move(dependencies)),
      bar_(bar) {
    setObjectName(u"tid_create_mode_dialog"_s);
    setPreferredWidth(480);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 0);
    name_ = new InputField({.id = u"tid_create_mode_dialog_name"_s,
                            .label = loc(u"name"_s, u"global"_s),
                            .onChanged = [this](const QString&) { rebuildButton(); },
                            .onFieldSubmitted = [this](const QString&) { create(); },
                            .maxLength = kNameMaxLength},
                           content);
    column->addWidget(name_);
    setFirstField(name_);

    barLayout_ = new QHBoxLayout(bar_);
    barLayout_->setContentsMargins(24, 16, 24, 24);
    rebuildButton();
    // Closing (the icon or Esc) answers nothing.
    setEscapeAction([this] { closeWith(); });
}

Profile CreateModeDialog::blankMode(const QString& id, const QString& name) {
    // The record's defaults are a new mode's: the one "default" slot 06:00–22:00 on
    // every weekday, no limits, nobody linked.
    return Profile(ProfileFields{.id = id, .name = name.trimmed()});
}

void CreateModeDialog::rebuildButton() {
    // Its label names the mode as it is typed.
    const QString name = name_->text().trimmed();
    QString label = loc(u"add_mode_x"_s);
    const qsizetype at = label.indexOf(u"{}"_s);
    if (at >= 0) label.replace(at, 2, name.isEmpty() ? QString() : u"\""_s + name + u"\""_s);
    if (add_) {
        barLayout_->removeWidget(add_);
        delete add_.data();
    }
    auto* add = new ProgressButton({.testId = u"add_mode::add_mode_x"_s,
                                    .onPressed = [this] { create(); },
                                    .style = ButtonStyles::PRIMARY_OUTLINED(),
                                    .text = label.trimmed(),
                                    .icon = char16_t(0xe145)},  // add
                                   bar_);
    add->setEnabled(!name.isEmpty());
    barLayout_->addWidget(add);
    add_ = add;
    setSubmitButton(add);
}

void CreateModeDialog::create() {
    const QString name = name_->text().trimmed();
    if (name.isEmpty() || closed()) return;
    const QString id = dependencies_.newId ? dependencies_.newId() : QString();
    if (id.isEmpty()) return;
    const Profile mode = blankMode(id, name);
    if (dependencies_.storeMode) dependencies_.storeMode(mode);
    closeWith(QVariant(QStringList{id, mode.displayName()}));
}

QCoro::Task<std::optional<Openers::CreatedMode>> CreateModeDialog::open(QWidget* from, Dependencies dependencies) {
    auto* dialog = new CreateModeDialog(std::move(dependencies));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    std::optional<Openers::CreatedMode> created;
    if (result) {
        const QStringList parts = result->toStringList();
        if (parts.size() == 2) created = Openers::CreatedMode{parts[0], parts[1]};
    }
    co_return created;
}
