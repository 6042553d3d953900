#pragma once

#include "app/widget/fields/field_dependencies.h"
#include "platform/value/value.h"

#include <QWidget>

#include <functional>
#include <optional>

class InputField;

// A day, shown as text in a read-only field whose tap (or Enter, Space) opens the date
// picker; optionally clearable.
class DateField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> id;
        std::optional<QString> label;
        QString placeholder;
        std::function<void(const platform::Timestamp&)> onChanged;
        std::function<void()> onClear;
        std::optional<platform::Timestamp> value;
        std::optional<platform::Timestamp> firstDate;
        std::optional<platform::Timestamp> lastDate;
    };

    static constexpr qint64 kDefaultRangeSeconds = 31'536'000;  // 365 days

    DateField(FieldDependencies dependencies, Options options, QWidget* parent = nullptr);

    const std::optional<platform::Timestamp>& selected() const { return selected_; }
    // The caller's value: taken whenever it differs from the field's.
    void setValue(const std::optional<platform::Timestamp>& value);
    // The shown text.
    QString text() const;
    InputField* inputField() const { return input_; }
    QWidget* clearButton() const { return clear_; }
    // Opens the picker (what a tap does).
    void openPicker();

private:
    void refresh();

    FieldDependencies dependencies_;
    Options options_;
    std::optional<platform::Timestamp> selected_;
    InputField* input_ = nullptr;
    QWidget* clear_ = nullptr;
    bool pickerOpen_ = false;
};
