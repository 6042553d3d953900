/*
 * Builds the edit form in two stages: the constructor shows a placeholder page and reads the
 * accounts, and only a successful read collects their tags and builds the fields. The fields start
 * from the account handed in, and edits of the tags are kept apart in a list of their own. Saving
 * needs both fields, so it refuses until the form exists, and it closes the dialog with true only
 * after a stored write.
 */
#include "app/dialogs/account/account_dialog.h"

#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/tags/tags_suggest.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString accountDialogText(const QString& key, const QString& page = u"app_constants"_s) { return locText(page, key); }

// Made while the base constructor's arguments are evaluated, before the dialog's own members
// exist; the object name is how the constructor body finds it again.
QStackedWidget* accountDialogBody() {
    auto* body = new QStackedWidget();
    body->setObjectName(u"tid_account_dialog_body"_s);
    auto* spinner = new QLabel(u"\u2026"_s, body);
    spinner->setObjectName(u"tid_account_dialog_spinner"_s);
    spinner->setAlignment(Qt::AlignCenter);
    spinner->setMinimumSize(50, 50);
    body->addWidget(spinner);
    return body;
}

}  // namespace

AccountDialog::AccountDialog(Dependencies dependencies, Account account, QWidget* parent)
    : BasicDialogHeadless(accountDialogBody(),
                          {.title = accountDialogText(u"edit_family"_s),
                           .onSave = [this] { return save(); },
                           .onValidate = [this] { return InputField::validateForm(this); },
                           .id = u"tid_account_dialog"_s},
                          parent),
      dependencies_(std::move(dependencies)),
      account_(std::move(account)),
      tags_(account_.tags) {
    setObjectName(u"tid_account_dialog"_s);
    body_ = findChild<QStackedWidget*>(u"tid_account_dialog_body"_s);
    // With no reader the task yields nothing at once and is handled like a failed read. The lambda
    // captures nothing, so its coroutine does not depend on it staying alive.
    auto reading = dependencies_.accounts
                       ? dependencies_.accounts()
                       : []() -> QCoro::Task<std::optional<std::vector<Account>>> { co_return std::nullopt; }();
    // Until the suggestions are in, only Cancel works (a failed read keeps it so).
    guarded(this, std::move(reading), [this](const std::optional<std::vector<Account>>& accounts) {
        if (!accounts) return;
        QStringList all;
        // Tags keep the order in which they first appear and are compared exactly: accounts tagged
        // [a, b] and [b, c] offer a, b, c.
        for (const Account& account : *accounts)
            for (const QString& tag : account.tags)
                if (!all.contains(tag)) all.append(tag);
        suggestions_ = all;
        buildForm();
    });
}

void AccountDialog::buildForm() {
    auto* form = new QWidget(body_);
    form->setObjectName(u"tid_account_dialog_form"_s);
    auto* column = new QVBoxLayout(form);
    column->setSpacing(12);
    surname_ = new InputField({.id = u"tid_surName"_s,
                               .label = accountDialogText(u"surname_group_name"_s),
                               .initialValue = account_.surname,
                               .onChanged =
                                   [this](const QString& surname) {
                                       // Each surname edit overwrites the name, also one typed by
                                       // hand: " Oak " gives "Oak family". The name field is built
                                       // after this one, hence the null check.
                                       if (name_) name_->setText(surname.trimmed() + u" family"_s);
                                   },
                               .validator = Validators::required(accountDialogText(u"error_message_surname"_s))},
                              form);
    column->addWidget(surname_);
    name_ = new InputField({.id = u"tid_name"_s,
                            .label = accountDialogText(u"name"_s),
                            .initialValue = account_.name,
                            .validator = Validators::required(accountDialogText(u"error_message_name"_s))},
                           form);
    column->addWidget(name_);
    TagsSuggest::Tags suggestions;
    for (const QString& tag : *suggestions_) suggestions.append(tag);
    TagsSuggest::Tags chosen;
    for (const QString& tag : tags_) chosen.append(tag);
    auto* tags = new TagsSuggest([](const TagsSuggest::Tag& tag) -> QString { return u"#"_s + tag.toString().toUpper(); },
                                 suggestions, chosen,
                                 {.allowAddNewOne = true,
                                  .id = u"tid_account_dialog_tags"_s,
                                  .onChanged =
                                      [this](const TagsSuggest::Tags& now) {
                                          // The callback brings the whole selection, so the list
                                          // is replaced, not extended.
                                          tags_.clear();
                                          for (const auto& tag : now) tags_.append(tag.toString());
                                      }},
                                 form);
    column->addWidget(tags);
    body_->addWidget(form);
    body_->setCurrentWidget(form);
    setFirstField(surname_);
}

QCoro::Task<bool> AccountDialog::save() {
    // Before the form is built, or without a writer, nothing can be stored and the save is
    // refused.
    if (!surname_ || !name_ || !dependencies_.update) co_return false;
    // An account that could not be read is not written back: it would lose what it lost.
    if (account_.isPlaceholder()) {
        if (dependencies_.showToast) dependencies_.showToast(locText(u"page_accounts"_s, u"update_failed"_s), true);
        co_return false;
    }
    platform::ValueList tags;
    for (const QString& tag : tags_) tags.push_back(platform::Value(tag));
    platform::ValueMap fields{
        {u"surname"_s, surname_->text().trimmed()}, {u"name"_s, name_->text().trimmed()}, {u"tags"_s, std::move(tags)}};
    // The dialog may be destroyed while the write is awaited. The toast callback is therefore
    // copied into the coroutine, and after the await the dialog is touched only through this
    // pointer; a failed write is still told when the dialog is gone.
    QPointer<AccountDialog> alive(this);
    auto showToast = dependencies_.showToast;
    auto writing = dependencies_.update(account_.accountId, std::move(fields));
    const bool stored = co_await std::move(writing);
    if (!stored) {
        if (showToast) showToast(locText(u"page_accounts"_s, u"update_failed"_s), true);
        co_return false;
    }
    if (alive) alive->closeWith(QVariant(true));
    co_return true;
}
