#pragma once

#include "app/widget/dialogs/dialog_frame.h"

#include <optional>

class QLabel;
class QLineEdit;

// Asks for one line of text that must not be blank; OK hands it, as typed, to `onSubmit`.
class EnterTextDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Options {
        QString title;
        std::optional<QString> initialValue;
        std::function<void(const QString&)> onSubmit;
    };

    explicit EnterTextDialog(Options options, QWidget* parent = nullptr);

    const QString& value() const { return value_; }
    // "global"/"error_empty_value" for an absent, empty or blank text; none otherwise.
    static std::optional<QString> defaultValidator(const std::optional<QString>& text);
    // OK: closes and submits when the text passes.
    void pressOk();

    // Shows it over the window of `context`; done when it closes.
    static QCoro::Task<void> show(QWidget* context, EnterTextDialog* dialog);

private:
    void showError();

    Options options_;
    QString value_;
    QLineEdit* field_ = nullptr;
    QLabel* error_ = nullptr;
};
