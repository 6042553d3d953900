/*
 * Builds a column of labels, one input field and buttons for naming a server or dropping it, and
 * shows the outcome until a restart. The work is done by the callbacks in Dependencies:
 * useServer() and useThisComputerOnly() call them, turn a failure into error_ and hand a success
 * to chosen(). That stores it in pendingChoice_ and calls refresh(), which works out the label and
 * button texts and what is visible. Errors take another path: the field's validator returns
 * error_, so a change of error_ has to be followed by address_->validate() to be seen.
 */
#include "app/ui/mobile_get_started/family_server_form.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Longer than an address or a pairing code's text, so a paste is never cut short: the
// check says what is wrong with a longer one.
constexpr int kFamilyServerFieldMaxLength = 4096;

QString familyServerLoc(const QString& key) { return locText(u"page_family_server"_s, key); }

// Makes a child of parent that is in no layout yet, so the caller has to add it. With an empty
// testId the object name stays unset.
QLabel* familyServerText(QWidget* parent, int size, bool bold, const QString& testId = {}) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(bold ? KitFonts::bold(size) : KitFonts::regular(size));
    // Kept as typed: an address is not markup.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KitColors::kOnColour);
    label->setPalette(palette);
    if (!testId.isEmpty()) label->setObjectName(testId);
    return label;
}

}  // namespace

FamilyServerForm::FamilyServerForm(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_family_server_form"_s);
    auto* column = new QVBoxLayout(this);
    title_ = familyServerText(this, 28, true, u"tid_family_server_title"_s);
    column->addWidget(title_);
    description_ = familyServerText(this, 16, false, u"tid_family_server_description"_s);
    column->addWidget(description_);
    status_ = familyServerText(this, 14, true, u"tid_family_server_status"_s);
    column->addWidget(status_);

    // The validator ignores the text it is given and returns the stored error_: the text is judged
    // by chooseServer when it is submitted, not while it is typed.
    address_ = new InputField({.id = u"tid_family_server_address"_s,
                               .hint = familyServerLoc(u"hint_address"_s),
                               .onChanged =
                                   [this](const QString&) {
                                       // Editing after a failed try takes the message away; with
                                       // no message shown, a keystroke costs no validation.
                                       if (!error_) return;
                                       error_.reset();
                                       address_->validate();
                                   },
                               .onFieldSubmitted = [this](const QString&) { useServer(); },
                               .validator = [this](const std::optional<QString>&) { return error_; },
                               .errorPlate = KitColors::kStartErrorPlate,
                               .maxLength = kFamilyServerFieldMaxLength,
                               .inputMethodHints = Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase},
                              this);
    column->addWidget(address_);
    useServer_ = new ProgressButton({.testId = u"tid_family_server_use"_s,
                                     .onPressed = [this] { useServer(); },
                                     .style = ButtonStyles::PRIMARY_GREEN(),
                                     .text = familyServerLoc(u"use_server"_s),
                                     .height = 48},
                                    this);
    column->addWidget(useServer_);
    thisComputerOnly_ = new ProgressButton({.testId = u"tid_family_server_this_computer_only"_s,
                                            .onPressed = [this] { useThisComputerOnly(); },
                                            .style = ButtonStyles::PRIMARY_WHITE_OUTLINED(),
                                            .text = familyServerLoc(u"this_computer_only"_s),
                                            .height = 48},
                                           this);
    column->addWidget(thisComputerOnly_);

    // Text and button share this container, so hiding it removes the whole prompt from the column.
    restartPrompt_ = new QWidget(this);
    restartPrompt_->setObjectName(u"tid_family_server_restart_prompt"_s);
    auto* promptColumn = new QVBoxLayout(restartPrompt_);
    promptColumn->setContentsMargins(0, 12, 0, 0);
    restartText_ = familyServerText(restartPrompt_, 16, true, u"tid_family_server_restart_text"_s);
    promptColumn->addWidget(restartText_);
    restartButton_ = new ProgressButton({.testId = u"tid_family_server_restart"_s,
                                         .onPressed = [this] { restart(); },
                                         .style = ButtonStyles::PRIMARY(),
                                         .text = familyServerLoc(u"restart_now"_s),
                                         .height = 48},
                                        restartPrompt_);
    promptColumn->addWidget(restartButton_);
    column->addWidget(restartPrompt_);
    column->addStretch(1);
    // Has to stay last: refresh() uses the labels, buttons and prompt through their pointers
    // without null checks.
    refresh();
}

QString FamilyServerForm::statusText() const { return status_->text(); }

bool FamilyServerForm::restartPromptShown() const { return pendingChoice_.has_value(); }

void FamilyServerForm::refresh() {
    title_->setText(familyServerLoc(u"title"_s));
    useServer_->setLabel(familyServerLoc(u"use_server"_s));
    thisComputerOnly_->setLabel(familyServerLoc(u"this_computer_only"_s));
    restartButton_->setLabel(familyServerLoc(u"restart_now"_s));
    description_->setText(familyServerLoc(u"description"_s));
    QString status = dependencies_.inUse ? familyServerLoc(u"status_server"_s).replace(u"{}"_s, *dependencies_.inUse)
                                         : familyServerLoc(u"status_own"_s);
    if (dependencies_.fromCommandLine) status += u"\n"_s + familyServerLoc(u"status_command_line"_s);
    status_->setText(status);

    // Back to this computer only is offered where a server is in use or chosen.
    const std::optional<QString> chosen = dependencies_.chosen ? dependencies_.chosen() : std::nullopt;
    // A choice made here outranks what this run uses. After going back to this computer,
    // pendingChoice_ is set but holds an empty optional, so serverNamed is false and the button
    // hides although inUse is still set. Before a choice, either inUse or chosen is enough.
    const bool serverNamed = pendingChoice_ ? pendingChoice_->has_value() : (dependencies_.inUse || chosen);
    thisComputerOnly_->setVisible(serverNamed && dependencies_.chooseThisComputerOnly);

    restartPrompt_->setVisible(pendingChoice_.has_value());
    // One star gives the inner optional, which says whether a server was picked; two stars give
    // its text.
    if (pendingChoice_) {
        QString text = *pendingChoice_ ? familyServerLoc(u"restart_server"_s).replace(u"{}"_s, **pendingChoice_)
                                       : familyServerLoc(u"restart_own"_s);
        if (!dependencies_.restart) text += u"\n"_s + familyServerLoc(u"restart_by_hand"_s);
        restartText_->setText(text);
        restartButton_->setVisible(bool(dependencies_.restart));
    }
}

// Runs for the button and for the field's submit alike. A failure leaves pendingChoice_ alone, so
// the prompt of an earlier successful choice stays up beside the new error.
void FamilyServerForm::useServer() {
    if (!dependencies_.chooseServer) return;
    auto chosen = dependencies_.chooseServer(address_->text());
    if (!chosen) {
        error_ = chosen.error().message;
        address_->validate();
        return;
    }
    error_.reset();
    address_->validate();
    // The local variable chosen hides the method of that name, hence the explicit this.
    this->chosen(*chosen);
}

void FamilyServerForm::useThisComputerOnly() {
    if (!dependencies_.chooseThisComputerOnly) return;
    auto chosen = dependencies_.chooseThisComputerOnly();
    if (!chosen) {
        // Shown under the address field too, as that is the form's one place for errors.
        error_ = chosen.error().message;
        address_->validate();
        return;
    }
    // Cleared before the text is emptied, so an onChanged set off by setText() would find no error
    // and return at once.
    error_.reset();
    address_->setText({});
    address_->validate();
    this->chosen(std::nullopt);
}

void FamilyServerForm::chosen(std::optional<QString> server) {
    // Sets the outer optional even when server is empty: nullopt here means "this computer only
    // was chosen", not "nothing was chosen". The prompt depends on that difference.
    pendingChoice_ = std::move(server);
    refresh();
}

// Does nothing until a choice was kept in this form, even if a restart callback exists.
void FamilyServerForm::restart() {
    if (pendingChoice_ && dependencies_.restart) dependencies_.restart();
}
