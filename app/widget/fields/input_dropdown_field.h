#pragma once

#include "app/widget/fields/input_dropdown_field_base.h"
#include "app/widget/fields/kit_combo_box.h"

#include <functional>
#include <optional>
#include <vector>

// A labelled single-choice dropdown (Qt's combo box) over values of any type with ==.
// Items are told apart by position, so two with equal labels stay two choices.
template <typename T>
class InputDropdownField : public InputDropdownFieldBase {
public:
    struct Options {
        std::optional<QString> label;
        std::vector<T> items;
        std::optional<T> value;
        std::function<void(const T&)> onChanged;
        std::function<QString(const T&)> itemLabel;
        // How the UI-test harness reads the field's value; the chosen label when absent.
        std::function<QString()> findValue;
        std::optional<QString> id;
        bool disabled = false;
        QWidget* prefixIcon = nullptr;
        std::optional<QColor> fillColor;
        std::optional<int> itemHeight;
        std::optional<QMargins> contentPadding;
        std::optional<QMargins> padding;
    };

    explicit InputDropdownField(Options options, QWidget* parent = nullptr)
        : InputDropdownFieldBase(lookOf(options, this), labelsOf(options), parent),
          options_(std::move(options)),
          current_(options_.value) {
        showIndex(indexOf(current_));
    }

    const std::optional<T>& currentValue() const { return current_; }
    // The caller's value: taken when it differs from the one it passed before.
    void setValue(const std::optional<T>& value) {
        if (value == options_.value) return;
        options_.value = value;
        current_ = value;
        showIndex(indexOf(current_));
    }
    // Chooses like the user (tests and the UI-test harness).
    void choose(int index) {
        if (isDisabled() || index < 0 || index >= int(options_.items.size())) return;
        showIndex(index);
        userChose(index);
    }

protected:
    void userChose(int index) override {
        current_ = options_.items.at(std::size_t(index));
        showIndex(index);
        if (options_.onChanged) options_.onChanged(*current_);
    }

private:
    int indexOf(const std::optional<T>& value) const {
        if (!value) return -1;
        for (std::size_t i = 0; i < options_.items.size(); ++i)
            if (options_.items[i] == *value) return int(i);
        return -1;
    }
    static QStringList labelsOf(const Options& options) {
        QStringList labels;
        for (const T& item : options.items) labels.append(options.itemLabel ? options.itemLabel(item) : QString());
        return labels;
    }
    static Look lookOf(const Options& options, InputDropdownField* self) {
        return {.label = options.label,
                .id = options.id,
                .disabled = options.disabled,
                .prefixIcon = options.prefixIcon,
                .fillColor = options.fillColor,
                .itemHeight = options.itemHeight,
                .contentPadding = options.contentPadding,
                .padding = options.padding,
                .findValue = options.findValue ? options.findValue : std::function<QString()>([self] {
                    return self->comboBox()->currentText();
                })};
    }

    Options options_;
    std::optional<T> current_;
};
