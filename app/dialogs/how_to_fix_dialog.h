#pragma once

#include "app/widget/dialogs/dialog_frame.h"

// A guide to mending a device problem, written as one markdown text: the text under a
// head row that holds only a close icon. It shows, it changes nothing; the close icon
// (or Esc, its key) is the only way out.
class HowToFixDialog : public DialogFrame {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 600;
    static constexpr int kWidth = 600;

    explicit HowToFixDialog(const QString& markdown, QWidget* parent = nullptr);
};
