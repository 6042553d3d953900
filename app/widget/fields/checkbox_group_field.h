#pragma once

#include "app/widget/fields/checkbox_group_field_base.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Picks one value out of labelled options (the quiz player's single-answer questions):
// one radio row per option in order, none chosen at the start. Rows whose values are
// equal are chosen together.
template <typename T>
class CheckboxGroupField : public CheckboxGroupFieldBase {
public:
    struct Options {
        std::vector<std::pair<QString, T>> options;
        std::function<void(const std::optional<T>&)> onChanged;
    };

    explicit CheckboxGroupField(Options options, QWidget* parent = nullptr)
        : CheckboxGroupFieldBase(labelsOf(options.options), parent), options_(std::move(options)) {}

    const std::optional<T>& chosen() const { return chosen_; }

protected:
    void rowChanged(int index, bool chosen) override {
        if (chosen) chosen_ = options_.options.at(std::size_t(index)).second;
        if (options_.onChanged) options_.onChanged(chosen_);
        std::vector<bool> marks;
        for (const auto& option : options_.options) marks.push_back(chosen_ && option.second == *chosen_);
        markRows(marks);
    }

private:
    static QStringList labelsOf(const std::vector<std::pair<QString, T>>& options) {
        QStringList labels;
        for (const auto& option : options) labels.append(option.first);
        return labels;
    }

    Options options_;
    std::optional<T> chosen_;
};
