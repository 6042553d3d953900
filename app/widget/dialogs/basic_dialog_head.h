#pragma once

#include "app/enum/app_style_enum.h"
#include "app/widget/dialogs/dialog_frame.h"

#include <QColor>
#include <QMargins>

#include <optional>
#include <variant>
#include <vector>

class ProgressButton;

// The titled frame of the edit and detail dialogs: a head with the title, action icons
// and a close button, the body, and Cancel and Save below. Save follows `canSave`, asked
// again at every `refresh()` and once more when Save is pressed.
class BasicDialogHead : public DialogFrame {
    Q_OBJECT
public:
    // A head action: an icon glyph or any widget (taken over), its text (the icon's tool
    // tip and the tail of its test id) and what a tap does (none: the tool tip shows).
    struct Action {
        std::variant<char16_t, QWidget*> visual;
        QString text;
        std::function<void()> onTap;
    };

    struct SubmitButton {
        std::optional<QString> label;
        std::optional<ButtonStyle> style;
    };

    struct Options {
        QString title;
        SaveAction onSave;
        std::function<void()> onCancel;  // none: no Cancel
        std::function<bool()> canSave;
        std::optional<QString> saveText;
        std::optional<QString> cancelText;
        std::optional<SubmitButton> submitButton;
        std::optional<QString> id;
        QMargins padding = QMargins(10, 10, 10, 10);  // the body's, in the app-bar layout
        std::optional<QColor> backgroundColor;
        AppStyleEnum style = AppStyleEnum::CHILD_STYLE;
        std::vector<Action> actions;
        QWidget* bottomBar = nullptr;  // replaces the whole bar; taken over
        ErrorLog logError;
    };

    BasicDialogHead(QWidget* content, Options options, QWidget* parent = nullptr);

    // Asks `canSave` again and enables Save accordingly.
    void refresh();
    // The save step with its validation, as a press of Save runs it.
    QCoro::Task<void> save();
    bool usesDesktopLayout() const;
    bool hasBottomBar() const { return bottomBar_ != nullptr; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHead();
    QWidget* buildBottomBar();

    Options options_;
    QWidget* content_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    ProgressButton* save_ = nullptr;
};
