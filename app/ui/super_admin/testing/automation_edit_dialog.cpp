/*
 * Edits a working copy of one test: two text fields and a JSON editor write each change straight
 * into a shared Working object. Cancel and Escape close the dialog with false, Save with true, and
 * that answer is the only sign of whether the edits count. A caller takes working() before showing
 * the dialog and reads it after a true answer.
 */
#include "app/ui/super_admin/testing/automation_edit_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/json_text_editor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_super_admin"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

}  // namespace

AutomationEditDialog::AutomationEditDialog(std::optional<AutomationTest> test, int windowWidth, QWidget* parent)
    : DialogFrame(parent) {
    setObjectName(u"tid_automation_edit_dialog"_s);
    const AutomationTest working = test.value_or(AutomationTest{});
    // Only these three values are copied; the id, version and status stay with the caller. The
    // field callbacks hold this object rather than the dialog, so they don't depend on the
    // dialog's lifetime.
    working_ = std::make_shared<Working>(Working{working.suiteName, working.name, working.steps});
    const QString title = test ? StringExtensions::inject(loc(u"edit_popup_title"_s), working.name)
                               : loc(u"create_popup_tilte"_s);
    QVBoxLayout* column = alertColumn(title);
    auto* suite = new InputField({.id = kLocPage + u"::table_label_automation_suite_name"_s,
                                  .label = loc(u"table_label_automation_suite_name"_s),
                                  .initialValue = working_->suiteName,
                                  .onChanged = [held = working_](const QString& text) { held->suiteName = text; }},
                                 this);
    column->addWidget(suite);
    setFirstField(suite);
    column->addWidget(new InputField({.id = kLocPage + u"::table_label_automation_test_name"_s,
                                      .label = loc(u"table_label_automation_test_name"_s),
                                      .initialValue = working_->testName,
                                      .onChanged = [held = working_](const QString& text) { held->testName = text; }},
                                     this));
    editor_ = new JsonTextEditor({.value = platform::Value(working_->steps),
                                  .onChanged =
                                      [held = working_](const platform::Value& value) {
                                          // The array itself; a valid value of another kind keeps the last steps.
                                          if (const platform::ValueList* list = value.asList()) held->steps = *list;
                                      },
                                  .id = u"tid_automation_steps_editor"_s},
                                 this);
    // A window 1200 px wide gives a square of 360. Below 800 the 30 % falls under 240 and the
    // minimum applies: 600 gives 180, so 240 is used.
    const int side = std::max(240, windowWidth * 30 / 100);
    editor_->setFixedSize(side, side);
    column->addWidget(editor_, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Cancelling does not restore the working copy, which keeps whatever was typed.
    QPushButton* cancel = TextButtonT(u"tid_btn_cancel"_s, locText(u"global"_s, u"cancel"_s),
                                      [this] { closeWith(QVariant(false)); }, this);
    QPushButton* save = TextButtonT(u"tid_btn_save"_s, locText(u"global"_s, u"save"_s),
                                    [this] { closeWith(QVariant(true)); }, this);
    row->addWidget(cancel);
    row->addWidget(save);
    column->addLayout(row);
    // No submit on Enter: Enter writes a line break in the steps.
    setEscapeAction([this] { closeWith(QVariant(false)); });
}
