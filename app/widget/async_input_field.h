#pragma once

#include "app/widget/fields/input_field.h"

#include <QGraphicsOpacityEffect>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// A text field whose value a slow check (often the back end) must accept: it checks
// half a second after the typing stops, shows a spinner meanwhile and the check's error
// under the field, and hands its owner only values that passed (and the empty value).
class AsyncInputField : public QWidget {
    Q_OBJECT
public:
    // None when the text is acceptable, else the error to show.
    using AsyncValidator = std::function<QCoro::Task<std::optional<QString>>(QString text)>;

    struct Options {
        QString id;
        std::optional<QString> label;
        std::optional<QString> hint;
        std::optional<QString> helpText;
        QString initialValue;
        std::function<void(const QString&)> onChanged;
        AsyncValidator validator;
    };

    static constexpr std::chrono::milliseconds kDebounce{500};

    explicit AsyncInputField(Options options, QWidget* parent = nullptr);
    ~AsyncInputField() override;

    // Runs the check on `text`; `done` hears whether it passed.
    void validate(const QString& text, std::function<void(bool passed)> done);
    void cancelTimer();
    // What the debounce timer runs when it fires: the check of the latest text.
    void debounceTick();

    InputField* field() const { return field_; }
    QWidget* spinner() const { return spinner_; }
    bool isValidating() const { return validating_; }
    bool isValid() const { return valid_; }
    bool isPending() const { return pending_; }
    bool isDebouncing() const { return debounce_.isActive(); }
    const std::optional<QString>& errorText() const { return errorText_; }

private:
    void onTextChanged(const QString& text);
    std::optional<QString> formError() const;
    void refresh();

    Options options_;
    InputField* field_ = nullptr;
    QWidget* spinner_ = nullptr;
    QGraphicsOpacityEffect* spinnerOpacity_ = nullptr;
    QTimer debounce_;
    QString debouncedText_;
    QString lastText_;
    bool validating_ = false;
    bool valid_ = false;
    bool pending_ = false;
    std::optional<QString> errorText_;
};
