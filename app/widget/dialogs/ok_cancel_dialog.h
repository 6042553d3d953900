#pragma once

#include "app/widget/dialogs/dialog_frame.h"

// A markdown message with a single OK button.
class OkCancelDialog : public DialogFrame {
    Q_OBJECT
public:
    OkCancelDialog(const QString& title, const QString& message, QWidget* parent = nullptr);

    // Shows it over the window of `context` and waits until OK closes it.
    static QCoro::Task<void> showConfirmDialog(QWidget* context, OkCancelDialog* dialog);
};
