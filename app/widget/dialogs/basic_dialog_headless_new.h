#pragma once

#include "app/widget/dialogs/dialog_frame.h"

#include <QMargins>

#include <optional>
#include <vector>

class ProgressButton;

// The newer frame of the edit dialogs: a title bar with icon actions and a close button,
// the content (at most 0.57 of the window's height with buttons, 0.7 without), and
// Cancel and Save below, Save pressed once as in `BasicDialogHeadless`.
class BasicDialogHeadlessNew : public DialogFrame {
    Q_OBJECT
public:
    struct BarAction {
        char16_t icon = 0;
        std::optional<QString> tooltip;
        std::function<void()> onPressed;
    };

    struct Options {
        std::optional<QString> title;
        SaveAction onSave;
        std::function<void()> onCancel;  // none: Cancel closes with no result
        std::function<bool()> onValidate;
        std::optional<QString> saveText;
        std::optional<ButtonStyle> saveStyle;
        std::optional<QString> cancelText;
        bool showCancel = true;
        std::vector<BarAction> barActions;
        QMargins padding = QMargins(0, 16, 0, 0);
        ErrorLog logError;
    };

    BasicDialogHeadlessNew(QWidget* child, Options options, QWidget* parent = nullptr);

    bool isSaving() const { return isSaving_; }
    bool hasBottomBar() const { return options_.onCancel || options_.onSave; }
    void pressSave();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cancel();

    Options options_;
    QWidget* content_ = nullptr;
    ProgressButton* save_ = nullptr;
    bool isSaving_ = false;
};
