/*
 * Shows one checkbox row per language and hands the ticked ones back to the caller. Each checkbox
 * reports to toggle, which keeps chosen_ in step and decides whether Download is enabled. Download
 * closes the dialog with chosen_ wrapped in a QVariant, and open unwraps it from the popup's
 * result. Cancel and Escape close without a value, so the caller then gets nullopt.
 */
#include "app/dialogs/localisation/select_language_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

const std::vector<LangEnum>& SelectLanguageDialog::languages() {
    static const std::vector<LangEnum> order = {LangEnum::EN, LangEnum::UK, LangEnum::ES, LangEnum::PT,
                                                LangEnum::DE, LangEnum::FR, LangEnum::FI, LangEnum::JA};
    return order;
}

SelectLanguageDialog::SelectLanguageDialog(QWidget* parent) : DialogFrame(parent) {
    setObjectName(u"tid_select_language_dialog"_s);
    QVBoxLayout* column = alertColumn(locText(u"page_super_admin"_s, u"select_languages_to_download"_s));
    for (const LangEnum language : languages()) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const QString label = LangEnumExt::code(language).toUpper() + u" - "_s + LangEnumExt::title(language);
        auto* box = new CheckboxField({.onChanged = [this, language](bool on) { toggle(language, on); }}, row);
        box->setObjectName(u"tid_select_language_"_s + LangEnumExt::code(language));
        box->setAccessibleName(label);
        auto* text = new QLabel(label, row);
        text->setTextFormat(Qt::PlainText);
        text->setFont(KitFonts::regular(14));
        text->setBuddy(box);
        line->addWidget(box);
        line->addWidget(text, 1);
        column->addWidget(row);
        boxes_.emplace_back(language, box);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(dialogButton(u"tid_btn_cancel"_s, locText(u"global"_s, u"cancel"_s),
                                    ButtonStyles::PRIMARY_OUTLINED(), [this] { closeWith(); }, this));
    download_ = dialogButton(
        u"global::btn_download"_s, locText(u"global"_s, u"btn_download"_s), ButtonStyles::PRIMARY(),
        [this] {
            // The check keeps an empty list from being returned even if the handler runs while the
            // button is disabled.
            if (!chosen_.empty()) closeWith(QVariant::fromValue(chosen_));
        },
        this);
    download_->setEnabled(false);
    buttons->addWidget(download_);
    column->addLayout(buttons);
    setSubmitButton(download_);
    if (!boxes_.empty()) setFirstField(boxes_.front().second);
    setEscapeAction([this] { closeWith(); });
}

// Null for a language that has no row, which toggle allows for.
CheckboxField* SelectLanguageDialog::box(LangEnum language) const {
    for (const auto& [lang, box] : boxes_)
        if (lang == language) return box;
    return nullptr;
}

// Repeating a call changes nothing, as a language is added when absent and erased when present.
// Ticking EN and DE, then unticking and ticking EN again, gives DE, EN. Needs download_, so it
// must not run before the constructor has made the button.
void SelectLanguageDialog::toggle(LangEnum language, bool on) {
    const auto at = std::find(chosen_.begin(), chosen_.end(), language);
    if (on && at == chosen_.end()) chosen_.push_back(language);
    if (!on && at != chosen_.end()) chosen_.erase(at);
    // For a call made from code, this brings the box in line with the choice.
    if (CheckboxField* shown = box(language)) shown->setValue(on);
    download_->setEnabled(!chosen_.empty());
}

QCoro::Task<std::optional<std::vector<LangEnum>>> SelectLanguageDialog::open(QWidget* from) {
    auto showing = PopupStack::showInPopup(from, new SelectLanguageDialog());
    const BlurredPopup::Result answer = co_await std::move(showing);
    std::optional<std::vector<LangEnum>> result;
    // A close without a value, or with one of another type, leaves the result empty.
    if (answer && answer->canConvert<std::vector<LangEnum>>()) result = answer->value<std::vector<LangEnum>>();
    co_return result;
}
