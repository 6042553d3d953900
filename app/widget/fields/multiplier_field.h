#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class InputField;
template <typename T>
class InputDropdownField;

// A time multiplier: a preset factor (0, 0.5, 1) from a dropdown, or a custom factor
// typed into a number field shown while the dropdown's custom entry is chosen. Reports
// the factor as text ("0.5", "1.0").
class MultiplierField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString id;
        double value = 1;
        std::function<void(const QString&)> onChanged;
    };

    static constexpr double kCustom = -1;

    explicit MultiplierField(Options options, QWidget* parent = nullptr);

    // The factor as text, always with a decimal point: 1 → "1.0", 1.5 → "1.5".
    static QString factorText(double value);
    // The number field's check: required, at most 10, at least 0.01.
    static std::optional<QString> validateFactor(const QString& text);

    // The caller's factor (does not switch to the custom entry by itself).
    void setValue(double value);
    bool isCustom() const { return custom_; }
    InputDropdownField<double>* dropdown() const { return dropdown_; }
    // The number field, or none while the custom entry is not chosen.
    InputField* numberField() const;

private:
    void choose(double factor);
    void refresh();
    double shownChoice() const;

    Options options_;
    bool custom_ = false;
    InputDropdownField<double>* dropdown_ = nullptr;
    InputField* number_ = nullptr;
};
