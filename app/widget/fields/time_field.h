#pragma once

#include "app/extensions/time_of_day.h"
#include "app/widget/fields/field_dependencies.h"

#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class InputField;

// A time of day that the caller holds as text ("7:05"), picked with the time picker.
class TimeField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> label;
        std::optional<QString> tooltip;
        std::function<void(const TimeOfDay&)> onChanged;
        QString value;  // hours, a colon, minutes
        std::optional<QMargins> padding;
        bool showIcon = false;
        std::function<std::optional<QString>(const TimeOfDay&)> validator;
    };

    TimeField(FieldDependencies dependencies, Options options, QWidget* parent = nullptr);

    // "7:05" → 07:05; text that is not two whole numbers in range around a colon reads as 00:00.
    static TimeOfDay parse(const QString& value);

    const TimeOfDay& selected() const { return selected_; }
    // The caller's text: read again when it differs from the text it passed before.
    void setValue(const QString& value);
    QString text() const;
    InputField* inputField() const { return input_; }
    void openPicker();

private:
    FieldDependencies dependencies_;
    Options options_;
    TimeOfDay selected_;
    InputField* input_ = nullptr;
    bool pickerOpen_ = false;
};
