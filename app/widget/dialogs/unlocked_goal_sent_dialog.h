#pragma once

#include "app/widget/dialogs/dialog_frame.h"

// Tells a child that the request to unlock a goal went to the parents.
class UnlockedGoalSentDialog : public DialogFrame {
    Q_OBJECT
public:
    explicit UnlockedGoalSentDialog(QWidget* parent = nullptr);
};
