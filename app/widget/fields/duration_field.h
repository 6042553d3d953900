#pragma once

#include "app/extensions/time_of_day.h"

#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class InputField;

// A length of time from 0 to 23 h 59 min that the caller holds as seconds, picked with
// the 24-hour time picker. A length the validator refuses is shown with its message and
// not reported.
class DurationField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> label;
        std::optional<QString> tooltip;
        std::function<void(qint64 seconds)> onChanged;
        qint64 seconds = 0;
        std::optional<QMargins> padding;
        std::function<std::optional<QString>(qint64 seconds)> validator;
    };

    explicit DurationField(Options options, QWidget* parent = nullptr);

    const TimeOfDay& selected() const { return selected_; }
    const std::optional<QString>& errorMessage() const { return error_; }
    // The caller's seconds: taken when they differ from what it passed before.
    void setSeconds(qint64 seconds);
    QString text() const;
    InputField* inputField() const { return input_; }
    void openPicker();

private:
    Options options_;
    TimeOfDay selected_;
    std::optional<QString> error_;
    InputField* input_ = nullptr;
    bool pickerOpen_ = false;
};
