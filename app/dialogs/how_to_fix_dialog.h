#pragma once

#include "app/widget/dialogs/dialog_frame.h"

// A guide written as one markdown text: a head with a close button, the text, and OK.
class HowToFixDialog : public DialogFrame {
    Q_OBJECT
public:
    explicit HowToFixDialog(const QString& markdown, QWidget* parent = nullptr);
};
