/*
 * Builds a dialog with a title and a row of text buttons, pushed to the right by a stretch. The
 * given actions come first and the closing button last, and Escape closes it too.
 */
#include "app/widget/dialogs/actions_dialog.h"

#include "app/widget/buttons/testable_controls.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ActionsDialog::ActionsDialog(const QString& title, Actions actions, QWidget* parent) : DialogFrame(parent) {
    QVBoxLayout* column = alertColumn(title);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (auto& [label, action] : actions) {
        row->addWidget(TextButtonT(
            u"tid_btn_action_dialog"_s, label,
            [this, run = std::move(action)] {
                // Closing comes first, so an action that opens another dialog does not find this
                // one still up.
                closeWith();
                if (run) run();
            },
            this));
    }
    // A fixed word, as the back office has always shown it.
    row->addWidget(TextButtonT(
        u"tid_btn_close_action_dialog"_s, u"Close"_s, [this] { closeWith(); }, this));
    column->addLayout(row);
    setEscapeAction([this] { closeWith(); });
}

void ActionsDialog::showConfirmDialog(QWidget* context, ActionsDialog* dialog) {
    auto showing = PopupStack::showInPopup(context, dialog);
    (void)showing;
}
