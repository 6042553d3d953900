/*
 * Wraps an `InputField` with a delayed asynchronous check. A new text goes through `onTextChanged`
 * to the debounce timer, whose `debounceTick` calls `validate`; the result lands in `errorText_`
 * and `valid_`. The inner field's own validator is `formError`, which only reads these flags, so
 * after a flag changes the field has to be validated again for its message to follow.
 */
#include "app/widget/async_input_field.h"

#include "app/constants/field_placeholder.h"
#include "app/widget/guarded.h"
#include "app/widget/prod/waiting_screen.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AsyncInputField::AsyncInputField(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounce);
    connect(&debounce_, &QTimer::timeout, this, &AsyncInputField::debounceTick);

    // The spinner always keeps its place, nearly invisible while no check runs.
    auto* suffix = new QWidget;
    auto* suffixLayout = new QVBoxLayout(suffix);
    suffixLayout->setContentsMargins(0, 0, 4, 0);
    spinner_ = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, suffix);
    spinner_->setObjectName(u"tid_async_validation_spinner"_s);
    spinnerOpacity_ = new QGraphicsOpacityEffect(spinner_);
    spinner_->setGraphicsEffect(spinnerOpacity_);
    suffixLayout->addWidget(spinner_, 0, Qt::AlignCenter);

    field_ = new InputField({.id = options_.id,
                             .label = options_.label,
                             .hint = options_.hint,
                             .tooltip = options_.helpText,
                             .initialValue = options_.initialValue,
                             .onChanged = [this](const QString& text) { onTextChanged(text); },
                             .validator = [this](const std::optional<QString>&) { return formError(); },
                             .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
                             .suffix = suffix,
                             .suffixWidth = 40},
                            this);
    // The initial value counts as already seen: a report that leaves it unchanged starts no check,
    // and `valid_` stays false until a check passes or the field is emptied.
    lastText_ = options_.initialValue;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    setFocusProxy(field_);
    refresh();
}

AsyncInputField::~AsyncInputField() { cancelTimer(); }

void AsyncInputField::cancelTimer() { debounce_.stop(); }

// Translates the flags into what the field shows, in order of precedence: a running check, then a
// waiting or accepted text, then the last error.
std::optional<QString> AsyncInputField::formError() const {
    // A running check keeps the form from validating.
    if (validating_) return FieldPlaceholder::VALIDATION();
    if (pending_ || valid_) return std::nullopt;
    return errorText_;
}

void AsyncInputField::refresh() {
    spinnerOpacity_->setOpacity(validating_ ? 1.0 : 0.01);
    field_->validate();
}

void AsyncInputField::onTextChanged(const QString& text) {
    // The field also reports cursor moves: only a new text counts.
    if (text == lastText_) return;
    lastText_ = text;
    // Empty text skips the check and is accepted at once. The timer is stopped first, or the text
    // typed before would still be checked.
    if (text.isEmpty()) {
        cancelTimer();
        pending_ = false;
        valid_ = true;
        refresh();
        if (options_.onChanged) options_.onChanged(text);
        return;
    }
    pending_ = true;
    debouncedText_ = text;
    // Starting an active timer restarts it: with "a" typed at 0 ms and "ab" at 200 ms, one check
    // runs, at 700 ms, on "ab".
    debounce_.start();
    // The error of an older check stays hidden until this text is checked.
    field_->validate();
}

void AsyncInputField::debounceTick() {
    debounce_.stop();
    pending_ = false;
    // Copied because `debouncedText_` may change while the check runs; the owner must be handed
    // the text that was checked.
    const QString text = debouncedText_;
    validate(text, [this, text](bool passed) {
        valid_ = passed;
        refresh();
        if (passed && options_.onChanged) options_.onChanged(text);
    });
}

// Sets `validating_` and `errorText_` but not `valid_`, which `debounceTick` sets in its `done`. A
// direct caller therefore gets the verdict through `done` alone.
void AsyncInputField::validate(const QString& text, std::function<void(bool passed)> done) {
    validating_ = true;
    refresh();
    // With no validator each text passes, and `done` runs before this call returns.
    if (!options_.validator) {
        validating_ = false;
        errorText_.reset();
        refresh();
        done(true);
        return;
    }
    // A check is never cancelled: a newer text is checked after its own pause.
    guarded(this, options_.validator(text), [this, done = std::move(done)](std::optional<QString> error) {
        validating_ = false;
        errorText_ = std::move(error);
        refresh();
        done(!errorText_);
    });
}
