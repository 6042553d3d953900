#pragma once

#include "app/widget/dialogs/dialog_frame.h"

#include <optional>

class ProgressButton;
class QHBoxLayout;

// The untitled frame of the edit dialogs: an optional title row, the content in a
// scrolling area, and Cancel and Save below. Save runs only after the validator said
// yes, and once: it then shows its spinner and ignores further presses, unless the save
// fails, when it is pressable again.
class BasicDialogHeadless : public DialogFrame {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> title;
        SaveAction onSave;  // none: no Save
        std::function<bool()> onValidate;
        // The caller's busy flag: true shows a spinner instead of the buttons; given at
        // all, the caller owns the busy state and Save stays pressable.
        std::optional<bool> isLoading;
        std::optional<QString> saveText;
        std::optional<ButtonStyle> saveStyle;
        std::optional<QString> cancelText;
        QWidget* titleTrailing = nullptr;  // taken over
        std::optional<QString> id;
        bool showCancel = true;
        std::optional<int> maxHeight;  // the window's height × 0.8 + 140 when not given
        std::optional<int> maxWidth;   // 620 when not given
        ErrorLog logError;
    };

    BasicDialogHeadless(QWidget* child, Options options, QWidget* parent = nullptr);

    bool isSaving() const { return isSaving_; }
    void setLoading(std::optional<bool> loading);
    // Another save action (none: no Save).
    void setSaveAction(SaveAction onSave);
    // Save as a press of the button runs it.
    void pressSave();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildBottom();

    Options options_;
    QWidget* content_ = nullptr;
    QHBoxLayout* bottom_ = nullptr;
    ProgressButton* save_ = nullptr;
    bool isSaving_ = false;
};
