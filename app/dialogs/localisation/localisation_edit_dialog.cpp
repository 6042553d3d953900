/*
 * Edits one text in eight languages, or creates it, in a form of two keys, a comment and an editor
 * for each language. For an existing text load() reads the languages and then loaded() opens the
 * form; for a new one the constructor calls loaded() itself. Saving checks the keys, asks before
 * overwriting, writes the languages and then removes the old id if the keys changed. load(),
 * save(), remove() and translate() are coroutines that hold a QPointer to the dialog and test it
 * after waiting, since it may be closed meanwhile. A finished save or deletion closes it with
 * true, cancelling with false.
 */
#include "app/dialogs/localisation/localisation_edit_dialog.h"

#include "app/constants/confirmation.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/markdown/markdown_form_field_new.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/lang_badge_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kLocalisationEditDeleteGlyph = 0xe872;     // delete
constexpr char16_t kLocalisationEditTranslateGlyph = 0xe8e2;  // translate
// A minimum for each editor: eight of them need at least 2000 pixels, which is why the rows sit in
// a scroll area.
constexpr int kLocalisationEditValueHeight = 250;

QString localisationEditText(const QString& key) { return locText(u"page_super_admin"_s, key); }

// Gives an empty string when the text is acceptable and the message otherwise. Text made of spaces
// alone counts as missing.
QString localisationEditRequired(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty() ? QString() : locText(u"app_constants"_s, u"error_message_required"_s);
}

// The busy mark a dialog shows while it waits.
ProgressButton* localisationEditSpinner(const QString& id, QWidget* parent) {
    auto* spinner = new ProgressButton(
        {.testId = id, .busy = true, .spinnerColor = KitColors::kPrimary, .height = 50, .width = 50}, parent);
    // Disabled so that the mark, which is a button, cannot be pressed or take the keyboard focus.
    spinner->setEnabled(false);
    return spinner;
}

}  // namespace

// The one list behind the editor rows, the reads, the writes and the removals, so a language added
// here joins all four. English has to stay first: save() takes the id from the first entry of
// texts(), and the top row is the source for translations.
const std::vector<LangEnum>& LocalisationEditDialog::languages() {
    static const std::vector<LangEnum> order = {LangEnum::EN, LangEnum::UK, LangEnum::ES, LangEnum::PT,
                                                LangEnum::DE, LangEnum::FR, LangEnum::FI, LangEnum::JA};
    return order;
}

// Builds the whole form first and starts reading last, because load() and loaded() use the widgets
// made here. Only start.text is moved out in the initialiser list; the keys in `start` are still
// read further down.
LocalisationEditDialog::LocalisationEditDialog(Dependencies dependencies, Start start, QWidget* parent)
    : DialogFrame(parent), dependencies_(std::move(dependencies)), edited_(std::move(start.text)) {
    setObjectName(u"tid_localisation_edit_dialog"_s);
    setPreferredWidth(720);
    const QString title = localisationEditText(edited_ ? u"edit_localisation"_s : u"create_localisation"_s);
    setTitle(title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 16, 0, 0);
    // Page 0 is the form and page 1 the saving spinner. setSaving() switches by these numbers, so
    // the order of the addWidget calls matters.
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    auto* page = new QWidget(stack_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(24, 0, 24, 0);
    head->addWidget(titleLabel(u"dialog_title"_s, title, 24, page), 1);
    // A new text has nothing to delete, so the button is not made and delete_ stays unset;
    // loaded() tests for that.
    if (edited_) {
        // The local variable `remove` hides the method of that name, so the call inside the lambda
        // needs `this->`.
        auto* remove = new KsIconButton({.glyph = kLocalisationEditDeleteGlyph,
                                         .onPressed = [this] { guarded(this, this->remove(), [] {}); },
                                         .tooltip = locText(u"global"_s, u"delete"_s),
                                         .iconSize = 20,
                                         .color = KitColors::kSystemError},
                                        page);
        remove->setObjectName(u"tid_localisation_delete"_s);
        remove->setAccessibleName(locText(u"global"_s, u"delete"_s));
        remove->hide();  // offered once the texts are read
        delete_ = remove;
        head->addWidget(remove);
        head->addSpacing(8);
    }
    head->addWidget(makeCloseButton([this] { closeWith(QVariant(false)); }));
    column->addLayout(head);
    column->addSpacing(12);
    column->addWidget(divider(page));

    auto* form = new QWidget(page);
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(24, 16, 24, 0);
    fields->setSpacing(4);
    // A key passed in `start` wins over the key of the edited text; with neither, the field begins
    // empty.
    const QString pageKey = start.pageKey.value_or(edited_ ? edited_->pageKey : QString());
    const QString textKey = start.textKey.value_or(edited_ ? edited_->textKey : QString());
    auto* keys = new QHBoxLayout;
    keys->setSpacing(12);
    // Captures by reference, which holds because it is called only within the constructor. The
    // callbacks it hands to the field capture `this` or nothing, so they can outlive it.
    const auto keyField = [&](const QString& key, const QString& initial) {
        auto* field = new InputField({.id = u"page_super_admin::"_s + key,
                                      .label = localisationEditText(key),
                                      .initialValue = initial,
                                      .onFieldSubmitted = [this](const QString&) { submit(); },
                                      .validator = [](const std::optional<QString>& text) -> std::optional<QString> {
                                          // The field expects no value for valid input, so the
                                          // empty string from the helper is turned into nullopt
                                          // here.
                                          const QString error = localisationEditRequired(text);
                                          if (error.isEmpty()) return std::nullopt;
                                          return error;
                                      },
                                      .maxLength = 200},
                                     form);
        keys->addWidget(field, 1);
        return field;
    };
    pageKey_ = keyField(u"localisation_page_key"_s, pageKey);
    textKey_ = keyField(u"localisation_text_key"_s, textKey);
    fields->addLayout(keys);
    // commentTyped_ records that the user touched the comment. Someone who types a comment and
    // then clears it leaves the field empty on purpose, and load() then does not fill it with the
    // English one.
    comment_ = new InputField({.id = u"page_super_admin::localisation_comment"_s,
                               .label = localisationEditText(u"localisation_comment"_s),
                               .initialValue = edited_ ? edited_->comment.value_or(QString()) : QString(),
                               .onChanged = [this](const QString&) { commentTyped_ = true; },
                               .maxLength = 2000},
                              form);
    fields->addWidget(comment_);

    // Page 0 is a spinner shown while the texts are read, page 1 the editors; loaded() switches to
    // 1. The keys and the comment stay outside this stack and are visible from the start.
    values_ = new QStackedWidget(form);
    values_->addWidget(localisationEditSpinner(u"tid_localisation_values_loading"_s, values_));
    auto* scroll = new QScrollArea(values_);
    scroll->setObjectName(u"tid_localisation_values"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget(scroll);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 8, 0);
    for (const LangEnum language : languages()) {
        const QString code = LangEnumExt::code(language);
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto* badge = new QLabel(code.toUpper(), row);
        badge->setObjectName(u"tid_localisation_badge_"_s + code);
        badge->setAccessibleName(LangEnumExt::title(language));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(36, 24);
        badge->setFont(KitFonts::bold(12));
        // A label does not paint its palette's Window colour by itself; without this the badge
        // would have no coloured background.
        badge->setAutoFillBackground(true);
        QPalette colours = badge->palette();
        colours.setColor(QPalette::Window, LangBadgeColors::of(language));
        colours.setColor(QPalette::WindowText, LangBadgeColors::textOn(language));
        badge->setPalette(colours);
        line->addWidget(badge, 0, Qt::AlignTop);
        // Each editor reports its changes, but only the English one affects the others: whether it
        // holds text decides if the translate buttons show.
        auto* editor = new MarkdownFormFieldNew({.testId = code + u"_local_value"_s,
                                                 .label = localisationEditText(u"label_locale_value"_s),
                                                 .onChanged =
                                                     [this, language](const QString&) {
                                                         if (language == LangEnum::EN) refreshTranslateButtons();
                                                     }},
                                                row);
        editor->setAccessibleName(localisationEditText(u"label_locale_value"_s) + u' ' + code.toUpper());
        editor->setMinimumHeight(kLocalisationEditValueHeight);
        editors_[language] = editor;
        line->addWidget(editor, 1);
        // English is what translate() reads from, so its row gets no button.
        if (language != LangEnum::EN) {
            auto* translate = new KsIconButton(
                {.glyph = kLocalisationEditTranslateGlyph,
                 .onPressed = [this, language] { guarded(this, this->translate(language), [] {}); },
                 .tooltip = StringExtensions::inject(localisationEditText(u"translate_to_x"_s), code.toUpper()),
                 .iconSize = 20,
                 .color = KitColors::kPrimary},
                row);
            translate->setObjectName(u"tid_localisation_translate_"_s + code);
            translate->setAccessibleName(translate->toolTip());
            // Starts hidden; refreshTranslateButtons() shows it once there is English text to
            // translate.
            translate->hide();
            translateButtons_[language] = translate;
            line->addWidget(translate, 0, Qt::AlignTop);
        }
        rowsLayout->addWidget(row);
    }
    scroll->setWidget(rows);
    values_->addWidget(scroll);
    fields->addWidget(values_, 1);
    column->addWidget(form, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 24, 24, 24);
    buttons->setSpacing(8);
    buttons->addWidget(dialogButton(u"tid_btn_cancel"_s, locText(u"global"_s, u"cancel"_s), ButtonStyles::SECONDARY(),
                                    [this] { closeWith(QVariant(false)); }, page));
    save_ = dialogButton(u"tid_btn_save"_s, locText(u"global"_s, u"save"_s), ButtonStyles::PRIMARY(),
                         [this] { guarded(this, this->save(), [] {}); }, page);
    buttons->addWidget(save_);
    column->addLayout(buttons);
    stack_->addWidget(page);
    stack_->addWidget(localisationEditSpinner(u"tid_localisation_saving"_s, stack_));
    stack_->setCurrentIndex(0);
    setSubmitButton(save_);
    setFirstField(pageKey_->editor());
    setEscapeAction([this] { closeWith(QVariant(false)); });

    if (edited_) {
        // Saving before the read is done would write the still empty editors over the stored
        // texts. save() tests loading_ as well, for calls that do not come through this button.
        save_->setEnabled(false);
        guarded(this, load(*edited_), [] {});
    } else {
        loaded();
    }
}

// Shows the dialog and waits for it to close. True means the stored texts changed, by a save or by
// a deletion alike; a close without a value counts as false.
QCoro::Task<bool> LocalisationEditDialog::open(QWidget* from, Dependencies dependencies, Start start) {
    auto showing = PopupStack::showInPopup(from, new LocalisationEditDialog(std::move(dependencies), std::move(start)));
    const BlurredPopup::Result answer = co_await std::move(showing);
    co_return answer && answer->toBool();
}

// The text as it stands in the editor, untrimmed; a language without an editor gives an empty
// string.
QString LocalisationEditDialog::value(LangEnum language) const {
    const auto at = editors_.find(language);
    return at == editors_.end() ? QString() : at->second->text();
}

void LocalisationEditDialog::setValue(LangEnum language, const QString& value) {
    const auto at = editors_.find(language);
    if (at != editors_.end()) at->second->setText(value);
    // Refreshed here directly, so the buttons are right whether or not the editor reports a text
    // set by code.
    if (language == LangEnum::EN) refreshTranslateButtons();
}

// Null for English and for a button that is hidden. isHidden() looks at the button's own flag, so
// a button meant to show is returned even while its page or window is not on screen.
QWidget* LocalisationEditDialog::translateButton(LangEnum language) const {
    const auto at = translateButtons_.find(language);
    return at == translateButtons_.end() || at->second->isHidden() ? nullptr : at->second;
}

void LocalisationEditDialog::refreshTranslateButtons() {
    // Spaces and line breaks alone do not count as English text, matching the check in
    // translate().
    const bool english = !value(LangEnum::EN).trimmed().isEmpty();
    for (const auto& [language, button] : translateButtons_) button->setVisible(english);
}

// Takes the text by value so the coroutine has its own copy across the waits. Results are gathered
// first and put into the editors only when every read has succeeded, so a partial failure does not
// show a half-filled form that could be saved.
QCoro::Task<void> LocalisationEditDialog::load(LocalisationNew edited) {
    // With no way to read, loaded() is not reached and the form keeps its spinner with Save
    // disabled.
    if (!dependencies_.getById) co_return;
    const QPointer<LocalisationEditDialog> self(this);
    const QString id = edited.id();
    // All eight read at once; each found document fills its language's editor.
    std::vector<QCoro::Task<platform::Expected<std::optional<LocalisationNew>>>> reads;
    for (const LangEnum language : languages()) reads.push_back(dependencies_.getById(id, language));
    std::vector<std::optional<LocalisationNew>> found;
    bool failed = false;
    for (auto& read : reads) {
        auto task = std::move(read);
        auto result = co_await std::move(task);
        if (!result)
            failed = true;
        else
            found.push_back(std::move(*result));
    }
    // A read that failed leaves the dialog loading: Save stays off, Cancel closes it.
    if (!self || failed) co_return;
    for (const std::optional<LocalisationNew>& text : found) {
        // A language with no stored document is not a failure; its editor stays empty.
        if (!text) continue;
        self->setValue(text->locale, text->value);
        // Comments live in English: a text opened from another language's table gets the
        // English one, so saving does not wipe it.
        if (text->locale == LangEnum::EN && text->comment && !self->commentTyped_ &&
            self->comment_->text().isEmpty()) {
            self->comment_->setText(*text->comment);
            // Filling the field must not count as typing, so the flag is put back after setText().
            self->commentTyped_ = false;
        }
    }
    self->loaded();
}

// The single step that opens the form for use, reached at once for a new text and after a full
// read for an existing one.
void LocalisationEditDialog::loaded() {
    loading_ = false;
    values_->setCurrentIndex(1);
    save_->setEnabled(true);
    if (delete_) delete_->show();
    refreshTranslateButtons();
}

// Swaps the form for the spinner and back. The form is hidden, not rebuilt, so after a failure the
// user finds the typed text unchanged.
void LocalisationEditDialog::setSaving(bool saving) {
    saving_ = saving;
    stack_->setCurrentIndex(saving ? 1 : 0);
}

void LocalisationEditDialog::toast(const QString& key, ToastType type) {
    if (dependencies_.showToast) dependencies_.showToast(localisationEditText(key), type);
}

// Builds one entry for each language in the order of languages(), all with the same keys and
// comment. Empty editors are included, so clearing a value in the form is written too.
std::vector<LocalisationNew> LocalisationEditDialog::texts() const {
    std::vector<LocalisationNew> all;
    for (const LangEnum language : languages()) {
        LocalisationNew text;
        text.pageKey = pageKey_->text();
        text.textKey = textKey_->text();
        text.value = value(language);
        text.locale = language;
        text.comment = comment_->text();
        all.push_back(std::move(text));
    }
    return all;
}

// Starts all writes, then waits for each one even after a failure, so false can mean that some
// languages were written. The members are used only before the first wait; after it the coroutine
// works on its own variables.
QCoro::Task<bool> LocalisationEditDialog::writeAll(std::vector<LocalisationNew> texts) {
    if (!dependencies_.save) co_return false;
    std::vector<QCoro::Task<platform::Expected<void>>> writes;
    for (LocalisationNew& text : texts) writes.push_back(dependencies_.save(std::move(text)));
    bool all = true;
    for (auto& write : writes) {
        auto task = std::move(write);
        if (!co_await std::move(task)) all = false;
    }
    co_return all;
}

// The same pattern as writeAll(): all removals are started together, and one failure makes the
// result false without stopping the others.
QCoro::Task<bool> LocalisationEditDialog::removeAll(QString id) {
    if (!dependencies_.remove) co_return false;
    std::vector<QCoro::Task<platform::Expected<void>>> removals;
    for (const LangEnum language : languages()) removals.push_back(dependencies_.remove(id, language));
    bool all = true;
    for (auto& removal : removals) {
        auto task = std::move(removal);
        if (!co_await std::move(task)) all = false;
    }
    co_return all;
}

// The order protects stored texts: check the keys, ask about an overwrite, write the new id, and
// remove the old one last. Each failure returns to the form with a message.
QCoro::Task<void> LocalisationEditDialog::save() {
    if (loading_ || saving_) co_return;
    // Both keys show their message at once.
    const bool pageKeyFails = pageKey_->validate().has_value();
    const bool textKeyFails = textKey_->validate().has_value();
    if (pageKeyFails || textKeyFails) co_return;
    const QPointer<LocalisationEditDialog> self(this);
    // The form is read once, before any wait, so the id the user is asked about is the id that
    // gets written.
    const std::vector<LocalisationNew> all = texts();
    const QString id = all.front().id();
    // Set only when an existing text was given other keys. If it was opened under id A and the
    // keys now make B, this holds A; with unchanged keys or a new text it is empty.
    const std::optional<QString> movedFrom =
        edited_ && edited_->id() != id ? std::optional<QString>(edited_->id()) : std::nullopt;
    // Nothing waits between the test of saving_ at the top and this line, so a second press finds
    // the flag set and returns.
    setSaving(true);
    // Keys that name another text would overwrite it: the staff member says so first.
    if ((!edited_ || movedFrom) && dependencies_.getById) {
        auto reading = dependencies_.getById(id, LangEnum::EN);
        const auto existing = co_await std::move(reading);
        if (!self) co_return;
        // A failed read is not the same as finding no text: it leaves open whether something would
        // be overwritten, so the save stops.
        if (!existing) {
            self->setSaving(false);
            self->toast(u"localisation_save_failed"_s, ToastType::ERROR);
            co_return;
        }
        // The outer value says the read worked, the inner one says a text with this id exists.
        // Only the second calls for the question.
        if (*existing && self->dependencies_.confirm) {
            const QString name = localisationEditText(u"localisation_text"_s);
            auto asking = self->dependencies_.confirm(
                self, StringExtensions::inject(localisationEditText(u"overwrite_confirmation_title"_s), name),
                StringExtensions::inject(localisationEditText(u"overwrite_confirmation_msg"_s), id));
            const bool confirmed = co_await std::move(asking);
            if (!self) co_return;
            if (!confirmed) {
                // Declining is a choice, not an error, so the form comes back without a message.
                self->setSaving(false);
                co_return;
            }
        }
    }
    auto writing = self->writeAll(all);
    const bool written = co_await std::move(writing);
    if (!self) co_return;
    if (!written) {
        self->setSaving(false);
        self->toast(u"localisation_save_failed"_s, ToastType::ERROR);
        co_return;
    }
    // The old id goes only once every language holds the text under the new one.
    if (movedFrom) {
        auto removing = self->removeAll(*movedFrom);
        const bool removed = co_await std::move(removing);
        if (!self) co_return;
        // The new texts are already stored at this point. edited_ still holds the old id, so
        // saving again repeats the move, and the check above then finds the text under the new id.
        if (!removed) {
            self->setSaving(false);
            self->toast(u"localisation_save_failed"_s, ToastType::ERROR);
            co_return;
        }
    }
    self->toast(u"snackbar_saved"_s, ToastType::SUCCESS);
    self->closeWith(QVariant(true));
}

// Deletes the text in all languages after confirmation, then closes with true so the caller can
// tell that something changed.
QCoro::Task<void> LocalisationEditDialog::remove() {
    if (!edited_ || loading_ || saving_) co_return;
    const QPointer<LocalisationEditDialog> self(this);
    // The id comes from the text that was opened, not from the key fields, so keys edited but not
    // saved do not redirect the deletion.
    const QString id = edited_->id();
    if (dependencies_.confirm) {
        const QString name = localisationEditText(u"localisation_text"_s);
        auto asking = dependencies_.confirm(this, ConfirmationTitle::item(name), ConfirmationMessage::item(name.toLower()));
        const bool confirmed = co_await std::move(asking);
        // The spinner is not up yet, so declining needs nothing undone.
        if (!self || !confirmed) co_return;
    }
    self->setSaving(true);
    auto removing = self->removeAll(id);
    const bool removed = co_await std::move(removing);
    if (!self) co_return;
    if (!removed) {
        // Some languages may already be gone; the form returns with its texts so the user can try
        // again or save them back.
        self->setSaving(false);
        self->toast(u"localisation_delete_failed"_s, ToastType::ERROR);
        co_return;
    }
    self->toast(u"snackbar_deleted"_s, ToastType::SUCCESS);
    self->closeWith(QVariant(true));
}

// Fills one language's editor from the English one. The result goes into the form only and is
// stored when the user saves.
QCoro::Task<void> LocalisationEditDialog::translate(LangEnum language) {
    // Taken when the button is pressed, so English typed while the answer is on its way does not
    // affect this translation.
    const QString english = value(LangEnum::EN).trimmed();
    if (language == LangEnum::EN || english.isEmpty() || !dependencies_.translate) co_return;
    const QPointer<LocalisationEditDialog> self(this);
    auto asking = dependencies_.translate(english, u"en"_s, LangEnumExt::code(language));
    const std::optional<QString> answer = co_await std::move(asking);
    // No answer leaves the value as it was.
    if (!self || !answer || answer->trimmed().isEmpty()) co_return;
    // Replaces whatever the editor holds by now, including text typed during the wait.
    self->setValue(language, *answer);
}
