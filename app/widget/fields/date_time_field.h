#pragma once

#include "app/widget/fields/field_dependencies.h"
#include "platform/value/value.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class InputField;

// A day and a time of day: the date picker, then the time picker. The seconds and
// fractions of the new moment are those of now.
class DateTimeField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> id;
        std::optional<QString> label;
        std::function<void(const platform::Timestamp&)> onChanged;
        std::optional<platform::Timestamp> value;
        std::optional<platform::Timestamp> firstDate;
        std::optional<platform::Timestamp> lastDate;
        std::optional<QMarginsF> contentPadding;
        std::optional<QMargins> padding;
        std::optional<QColor> fillColor;
    };

    DateTimeField(FieldDependencies dependencies, Options options, QWidget* parent = nullptr);

    const std::optional<platform::Timestamp>& selected() const { return selected_; }
    void setValue(const std::optional<platform::Timestamp>& value);
    QString text() const;
    InputField* inputField() const { return input_; }
    void openPicker();

private:
    void refresh();

    FieldDependencies dependencies_;
    Options options_;
    std::optional<platform::Timestamp> selected_;
    InputField* input_ = nullptr;
    bool pickerOpen_ = false;
};
