/*
 * Lets the user pick a preset factor or type one, and reports the result as text. A dropdown
 * choice runs choose(), which reports a preset at once and then has refresh() show or hide the
 * number field. The custom entry reports nothing by itself; the number field is handed the
 * caller's callback and reports what is typed. custom_ says which of the two is in use, while
 * options_.value holds what the caller last gave.
 */
#include "app/widget/fields/multiplier_field.h"

#include "app/extensions/string_extensions.h"
#include "app/input_formatters/filtering_text_input_formatter_extension.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"multiplier_field"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// Values are matched against this list with ==, which works because 0, 0.5 and 1 are exact in
// binary; 0.75 matches none of them and so counts as custom.
const std::vector<double> kMultiplierChoices = {0, 0.5, 1, MultiplierField::kCustom};

QString multiplierChoiceLabel(double factor) {
    if (factor == 0) return loc(u"mult_0"_s);
    if (factor == 0.5) return loc(u"mult_05"_s);
    if (factor == 1) return loc(u"mult_1"_s);
    return loc(u"mult_x"_s);
}

bool isMultiplierChoice(double value) {
    return std::find(kMultiplierChoices.begin(), kMultiplierChoices.end(), value) != kMultiplierChoices.end();
}
}  // namespace

// options_ is declared before custom_, so it is already filled when custom_ is worked out from it;
// swapping the two fields would break this.
MultiplierField::MultiplierField(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), custom_(!isMultiplierChoice(options_.value)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    dropdown_ = new InputDropdownField<double>({.items = kMultiplierChoices,
                                                .value = shownChoice(),
                                                .onChanged = [this](const double& factor) { choose(factor); },
                                                .itemLabel = multiplierChoiceLabel,
                                                .id = options_.id + u"_dropdown"_s},
                                               this);
    column->addWidget(dropdown_);
    refresh();
}

QString MultiplierField::factorText(double value) {
    // Fifteen significant digits drop binary rounding noise, so 0.1 + 0.2 gives "0.3". A whole
    // number such as 1 comes out as "1" and gets ".0" added, while text with an exponent, "inf" or
    // "nan" stays as it is, since "1e+20.0" would not be a number.
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"inf"_s) && !text.contains(u"nan"_s))
        text += u".0"_s;
    return text;
}

std::optional<QString> MultiplierField::validateFactor(const QString& text) {
    const Validators::Validator check = Validators::compose({
        Validators::required(locText(u"app_constants"_s, u"error_message_required"_s)),
        Validators::max(10, StringExtensions::inject(locText(u"app_constants"_s, u"error_max_limit"_s), u"10.0"_s)),
        Validators::min(0.01, StringExtensions::inject(locText(u"global"_s, u"error_min_limit"_s), u"0.01"_s)),
    });
    return check(text);
}

InputField* MultiplierField::numberField() const { return custom_ ? number_ : nullptr; }

double MultiplierField::shownChoice() const {
    return custom_ || !isMultiplierChoice(options_.value) ? kCustom : options_.value;
}

void MultiplierField::setValue(double value) {
    options_.value = value;
    dropdown_->setValue(shownChoice());
}

void MultiplierField::choose(double factor) {
    if (factor == kCustom) {
        custom_ = true;
    } else {
        // Cleared before the report, so a callback that calls setValue(factor) makes shownChoice()
        // return that preset and not kCustom.
        custom_ = false;
        if (options_.onChanged) options_.onChanged(factorText(factor));
    }
    refresh();
}

void MultiplierField::refresh() {
    if (custom_ && !number_) {
        // Started once, from the factor the field had then.
        number_ = new InputField(
            {.id = options_.id,
             .label = locText(u"multiplier_dialog"_s, u"multiplier"_s),
             .initialValue = factorText(options_.value),
             .onChanged = options_.onChanged,
             .onChangedOnlyWhenValid = true,
             .validator = [](const std::optional<QString>& text) { return validateFactor(text.value_or(QString())); },
             .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
             .maxLength = 4,
             .inputFormatter = FilteringTextInputFormatterExtension::digitWithTwoPlaceDecimal(),
             .inputMethodHints = Qt::ImhFormattedNumbersOnly},
            this);
        layout()->addWidget(number_);
    }
    // Hidden rather than deleted, so the typed text is still there when the custom entry is chosen
    // again.
    if (number_) number_->setVisible(custom_);
}
