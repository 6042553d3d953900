/*
 * Keeps the typed selection of a multi-choice field, while the base class owns the widgets and
 * knows only rows and chip indexes. A toggled row or a removed chip comes in through rowToggled or
 * chipRemoved, which build a new list from controller_ and hand it to selectionReported. There the
 * transform has its say, the result is stored, refresh() rebuilds chips and check marks, and
 * onChanged is told last.
 */
#pragma once

#include "app/widget/fields/dropdown_item.h"
#include "app/widget/fields/multi_dropdown_field_base.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/theme/kit_colors.h"

#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

// A labelled multi-choice dropdown: the chosen values as chips, a checkable list to
// change them, and an optional `transform` that rewrites a selection before it is
// accepted. Values with equal labels count as one choice.
template <typename T>
class MultiDropdownField : public MultiDropdownFieldBase {
public:
    using Selection = std::vector<T>;

    struct Options {
        std::optional<QString> id;
        QString label;
        QWidget* prefixIcon = nullptr;
        std::vector<T> items;
        std::vector<T> initialSelection;
        // Without it each label is an empty string, both in the list and on the default chips.
        std::function<QString(const T&)> itemLabel;
        // A chosen value in the closed field; a badge with its label when absent.
        std::function<QWidget*(const T&)> chipBuilder;
        bool disabled = false;
        // (previous, new) → the selection to accept, or none to accept the new one.
        std::function<std::optional<Selection>(const Selection& previous, const Selection& next)> transform;
        std::function<void(const Selection&)> onChanged;
        std::optional<QString> errorText;
    };

    // The base is initialised first, so lookOf and labelsOf read the options before they are moved
    // into options_. The opening selection is shown but not reported to onChanged.
    explicit MultiDropdownField(Options options, QWidget* parent = nullptr)
        : MultiDropdownFieldBase(lookOf(options), labelsOf(options), parent), options_(std::move(options)) {
        controller_ = toItems(options_.initialSelection);
        lastReported_ = controller_;
        refresh();
    }

    // The accepted selection (the control's).
    Selection selection() const { return valuesOf(controller_); }

    // A selection change as the list reports it (the user's or a test's).
    void selectionReported(const std::vector<DropdownItem<T>>& reported) {
        // A selection reported from inside transform or onChanged is dropped, which keeps a
        // listener from starting a loop. The guard clears the flag on every way out, exceptions
        // included.
        if (busy_) return;
        busy_ = true;
        auto clear = qScopeGuard([this] { busy_ = false; });
        const Selection next = valuesOf(reported);
        // This is the list as last reported, before any rewriting. If [A, B] was rewritten to [B],
        // checking C next calls the transform with previous [A, B] and new [B, C].
        const Selection previous = valuesOf(lastReported_);
        Selection accepted = next;
        if (options_.transform) {
            if (std::optional<Selection> rewritten = options_.transform(previous, next)) accepted = *rewritten;
        }
        const std::vector<DropdownItem<T>> acceptedItems = toItems(accepted);
        if (acceptedItems != controller_) controller_ = acceptedItems;
        lastReported_ = reported;
        // Needed even when controller_ stayed the same: the click has already changed the row's
        // check mark, and a transform that turns the change down relies on this to set it back.
        refresh();
        // Called for each handled report, also when the accepted selection equals the old one. It
        // gets the list as the transform gave it, whereas selection() has repeats removed.
        if (options_.onChanged) options_.onChanged(accepted);
    }

protected:
    void rowToggled(int row, bool checked) override {
        const T& value = options_.items.at(std::size_t(row));
        const DropdownItem<T> item{value, label(value)};
        std::vector<DropdownItem<T>> reported = controller_;
        // Erasing before adding keeps a choice from appearing twice. A newly checked value goes to
        // the end, so the chips follow the order of choosing: [A, C] with B checked becomes [A, C,
        // B].
        std::erase(reported, item);
        if (checked) reported.push_back(item);
        selectionReported(reported);
    }
    // The report rebuilds the chips, so the focus is set on a new one: the chip now at the same
    // index, or the last one. Removing index 2 of three chips moves it to index 1.
    void chipRemoved(int index) override {
        if (isDisabled() || index < 0 || index >= int(controller_.size())) return;
        std::vector<DropdownItem<T>> reported = controller_;
        reported.erase(reported.begin() + index);
        selectionReported(reported);
        // Keep the keyboard on the chips after a removal.
        if (!chips().empty()) chips().at(std::size_t(std::min<int>(index, int(chips().size()) - 1)))->setFocus();
    }

private:
    QString label(const T& value) const { return options_.itemLabel ? options_.itemLabel(value) : QString(); }
    std::vector<DropdownItem<T>> toItems(const Selection& values) const {
        std::vector<DropdownItem<T>> items;
        for (const T& value : values) {
            DropdownItem<T> item{value, label(value)};
            // Keeps the first of equal items and the order of the rest.
            if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(std::move(item));
        }
        return items;
    }
    static Selection valuesOf(const std::vector<DropdownItem<T>>& items) {
        Selection values;
        for (const DropdownItem<T>& item : items) values.push_back(item.value);
        return values;
    }
    void refresh() {
        std::vector<QWidget*> chipWidgets;
        for (const DropdownItem<T>& item : controller_) {
            // The builder must return a new, non-null widget on each call, because the base puts
            // it in a holder that is deleted at the next refresh.
            QWidget* chip = options_.chipBuilder ? options_.chipBuilder(item.value)
                                                 : new StatusBadge({.text = item.label, .color = KitColors::kPrimary});
            if (chip->accessibleName().isEmpty()) chip->setAccessibleName(item.label);
            chipWidgets.push_back(chip);
        }
        std::vector<bool> checked;
        // One entry for each item, in row order. A chosen value that is not among the items gets a
        // chip but checks no row.
        for (const T& value : options_.items) {
            const DropdownItem<T> item{value, label(value)};
            checked.push_back(std::find(controller_.begin(), controller_.end(), item) != controller_.end());
        }
        showSelection(chipWidgets, checked);
    }
    static Look lookOf(const Options& options) {
        return {.id = options.id,
                .label = options.label,
                .prefixIcon = options.prefixIcon,
                .disabled = options.disabled,
                .errorText = options.errorText};
    }
    // Static, and without label(), because it runs before options_ exists.
    static QStringList labelsOf(const Options& options) {
        QStringList labels;
        for (const T& value : options.items) labels.append(options.itemLabel ? options.itemLabel(value) : QString());
        return labels;
    }

    Options options_;
    std::vector<DropdownItem<T>> controller_;
    std::vector<DropdownItem<T>> lastReported_;
    bool busy_ = false;
};
