/*
 * Shows a member's email address in a read-only field, with a label saying whether it is verified,
 * and offers the actions that fit its state. setUser() stores the member and calls refresh(),
 * which derives every text and visibility from user_, isSelf_, the callbacks supplied and the
 * deliverability answers held in deliverable_. An address not seen before is sent to
 * validateEmail, and its answer leads back into refresh(). Removing, resetting and resending each
 * ask for confirmation first, then call their dependency and report the outcome as a toast. User
 * data changes only through setUser(); the actions themselves leave user_ alone.
 */
#include "app/ui/mobile_settings/member_email_block.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Looks a key up under page_user by default; texts kept under page_group_view or global go through
// locText directly.
QString emailBlockText(const QString& key, const QString& page = u"page_user"_s) { return locText(page, key); }

constexpr char16_t kEmailBlockMailGlyph = 0xe0be;    // email
constexpr char16_t kEmailBlockCopyGlyph = 0xe14d;    // content_copy
constexpr char16_t kEmailBlockResetGlyph = 0xe0da;   // vpn_key
constexpr char16_t kEmailBlockResendGlyph = 0xe5ca;  // check

// The palette is copied, given the new ButtonText colour and set back, so the link keeps its other
// colours.
QPushButton* emailBlockLink(const QString& id, const QString& text, const QColor& colour,
                            std::function<void()> onPressed, QWidget* parent) {
    QPushButton* link = TextButtonT(id, text, std::move(onPressed), parent);
    QPalette palette = link->palette();
    palette.setColor(QPalette::ButtonText, colour);
    link->setPalette(palette);
    link->setAccessibleName(text);
    return link;
}

// True only when the popup closes with a bool holding true. A popup closed without a result counts
// as a refusal. The type is tested first because QVariant::toBool() also converts other types: an
// int 1 would otherwise pass as a yes.
QCoro::Task<bool> emailBlockConfirm(QWidget* from, MobileConfirmDialog::Options options) {
    auto* dialog = new MobileConfirmDialog(std::move(options));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

}  // namespace

MemberEmailBlock::MemberEmailBlock(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_member_email_block"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Created without a parent and handed to field_ below as its suffix; copy_ keeps the pointer
    // so that refresh() can hide it when there is no address.
    auto* copy = new KsIconButton({.glyph = kEmailBlockCopyGlyph,
                                   .onPressed =
                                       [this] {
                                           // Read at the moment of the click, so the clipboard
                                           // gets the address of the user set last.
                                           if (user_ && user_->email)
                                               QGuiApplication::clipboard()->setText(*user_->email);
                                       },
                                   .tooltip = locText(u"global"_s, u"copy"_s),
                                   .iconSize = 18},
                                  nullptr);
    copy->setObjectName(u"tid_copy_email"_s);
    copy->setAccessibleName(locText(u"global"_s, u"copy"_s));
    copy_ = copy;
    // Starts empty; refresh() writes the text, since it depends on the address and its
    // verification.
    label_ = TextT(u"tid_member_email_label"_s, QString(),
                   TextStyle{.color = KitColors::kTextSecondary, .fontSize = 13}, this);
    column->addWidget(label_);
    field_ = new InputField({.id = u"tid_member_email"_s,
                             .readOnly = true,
                             .prefixIcon = InputField::makeIcon(kEmailBlockMailGlyph),
                             .suffix = copy},
                            this);
    column->addWidget(field_);

    auto* links = new QHBoxLayout;
    links->addStretch(1);
    remove_ = emailBlockLink(
        u"page_user::remove_email"_s, emailBlockText(u"remove_email"_s), KitColors::kRed, [this] { removeEmail(); },
        this);
    links->addWidget(remove_);
    // Shared by the change and add links. The email is passed as stored, so from the add link it
    // is an empty optional or a blank string.
    const auto change = [this] {
        if (user_ && dependencies_.changeEmail) dependencies_.changeEmail(this, user_->email, user_->id);
    };
    change_ = emailBlockLink(u"page_group_view::change_email"_s, locText(u"page_group_view"_s, u"change_email"_s),
                             KitColors::kPrimary, change, this);
    add_ = emailBlockLink(u"page_group_view::add_email"_s, locText(u"page_group_view"_s, u"add_email"_s),
                          KitColors::kPrimary, change, this);
    // Both links sit in the same row, but refresh() shows at most one: change needs an address,
    // add needs its absence.
    links->addWidget(change_);
    links->addWidget(add_);
    column->addLayout(links);

    warning_ = TextT(u"page_user::email_not_able_receive_emails_warning"_s,
                     emailBlockText(u"email_not_able_receive_emails_warning"_s),
                     TextStyle{.color = KitColors::kSurface, .fontSize = 13}, this);
    warning_->setWordWrap(true);
    warning_->setMargin(8);
    // A label does not paint its Window colour by itself; without this the red set below would not
    // show.
    warning_->setAutoFillBackground(true);
    QPalette red = warning_->palette();
    red.setColor(QPalette::Window, KitColors::kRed);
    warning_->setPalette(red);
    column->addWidget(warning_);

    // Groups the two buttons so that refresh() can hide the whole area when neither applies.
    actions_ = new QWidget(this);
    auto* actionColumn = new QVBoxLayout(actions_);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    resend_ = new ProgressButton({.testId = u"page_group_view::resend_invitation_email"_s,
                                  .onPressed = [this] { resendInvitation(); },
                                  .style = ButtonStyles::PRIMARY_OUTLINED(),
                                  .text = locText(u"page_group_view"_s, u"resend_invitation_email"_s),
                                  .icon = kEmailBlockResendGlyph},
                                 actions_);
    actionColumn->addWidget(resend_);
    reset_ = new ProgressButton({.testId = u"page_group_view::reset_password"_s,
                                 .onPressed = [this] { resetPassword(); },
                                 .style = ButtonStyles::PRIMARY_OUTLINED(),
                                 .text = locText(u"page_group_view"_s, u"reset_password"_s),
                                 .icon = kEmailBlockResetGlyph},
                                actions_);
    actionColumn->addWidget(reset_);
    // Must come last, as refresh() uses the widgets created above. With no user yet, it hides the
    // copy button, the remove and change links, the warning and both action buttons.
    refresh();
}

// Answers in deliverable_ survive a change of user, because they are keyed by address. A
// confirmation already open keeps acting on the user it was started for, as each action copies its
// id or email beforehand.
void MemberEmailBlock::setUser(const User& user, bool isSelf) {
    user_ = user;
    isSelf_ = isSelf;
    refresh();
}

void MemberEmailBlock::refresh() {
    // A blank address such as "  " counts as none, but any other is kept untrimmed. A set email
    // implies a set user_, which the dereferences further down rely on.
    const std::optional<QString> email =
        user_ && user_->email && !user_->email->trimmed().isEmpty() ? user_->email : std::nullopt;
    QString label = locText(u"page_group_view"_s, u"email"_s);
    if (email)
        label = locText(u"page_group_view"_s, u"email_field_name"_s) + u" ("_s +
                emailBlockText(user_->emailVerified() ? u"verified"_s : u"non_verified"_s) + u")"_s;
    label_->setText(label);
    field_->setAccessibleName(label);
    field_->setText(email.value_or(QString()));
    copy_->setVisible(email.has_value());
    // Users are not offered the removal of their own address here.
    remove_->setVisible(email && !isSelf_);
    change_->setVisible(email && dependencies_.changeEmail);
    add_->setVisible(!email && dependencies_.changeEmail);
    // Runs before the lookup below, since it may add the entry for this address.
    if (email) checkDeliverability(*email);
    const auto answer = email ? deliverable_.find(*email) : deliverable_.end();
    // An entry without an answer yet is an empty optional, which does not equal false, so the
    // warning stays hidden while the check is pending. Only an explicit false shows it.
    warning_->setVisible(answer != deliverable_.end() && answer->second == false);
    // A reset link goes only to a confirmed address of a login; the invitation goes to an
    // address not confirmed yet, or one without a login.
    const bool reset = email && user_->googleId && user_->emailVerified();
    // Never true together with reset. A login with a confirmed address gives reset; a login with
    // an unconfirmed one gives resend, and so does a confirmed address without a login.
    const bool resend = email && (!user_->googleId || !user_->emailVerified()) && dependencies_.resendInvitation;
    reset_->setVisible(reset);
    resend_->setVisible(resend);
    if (actions_) actions_->setVisible(reset || resend);
}

void MemberEmailBlock::checkDeliverability(const QString& email) {
    // A pending entry also counts as contained. This ends the cycle too: the answer calls
    // refresh(), which comes back here, finds the entry and returns.
    if (deliverable_.contains(email) || !dependencies_.validateEmail) return;
    // Entered before the request starts, so a refresh() arriving before the answer does not send a
    // second one.
    deliverable_[email] = std::nullopt;  // asked once per address
    // The address is captured by value and used as the key. If another user was set meanwhile, the
    // late answer is filed under the old address and refresh() still judges the one on display.
    guarded(this, dependencies_.validateEmail(email), [this, email](bool answer) {
        deliverable_[email] = answer;
        refresh();
    });
}

void MemberEmailBlock::removeEmail() {
    if (!user_ || !dependencies_.unlinkEmail) return;
    // Copied now because setUser() may replace user_ while the dialog is open; the confirmation
    // must apply to the member it was asked about.
    const QString userId = user_->id;
    guarded(
        this,
        emailBlockConfirm(this, {.title = emailBlockText(u"remove_email_title"_s),
                                 .message = emailBlockText(u"remove_email_message"_s),
                                 .submitType = ConfirmDialogSubmitType::DELETE_DELAY,
                                 .delaySeconds = 5}),
        [this, userId](bool confirmed) {
            if (!confirmed) return;
            guarded(this, dependencies_.unlinkEmail(userId), [this](bool removed) {
                // Toasts are optional; by this point the removal has already been attempted, so
                // only the message is skipped.
                if (!dependencies_.showToast) return;
                if (removed)
                    dependencies_.showToast({.text = emailBlockText(u"email_removed"_s), .type = ToastType::SUCCESS});
                else
                    dependencies_.showToast(
                        {.text = emailBlockText(u"email_remove_failed"_s), .type = ToastType::ERROR});
            });
        });
}

void MemberEmailBlock::resetPassword() {
    if (!user_ || !user_->email || !dependencies_.sendPasswordReset) return;
    // The address shown when the button was pressed is the one that gets the link, even if user_
    // changes during the confirmation.
    const QString email = *user_->email;
    guarded(this,
            emailBlockConfirm(this, {.title = locText(u"page_group_view"_s, u"reset_password"_s),
                                     .message = locText(u"page_group_view"_s, u"reset_password_confirm_message"_s),
                                     .submitType = ConfirmDialogSubmitType::YES_DELAY,
                                     .delaySeconds = 5,
                                     .showClose = false}),
            [this, email](bool confirmed) {
                if (!confirmed) return;
                // The result is the reverse of unlinkEmail's bool: an empty optional means
                // success, and a value is the error text shown to the user.
                guarded(this, dependencies_.sendPasswordReset(email), [this](const std::optional<QString>& failure) {
                    if (!dependencies_.showToast) return;
                    if (failure)
                        dependencies_.showToast({.text = *failure, .type = ToastType::ERROR});
                    else
                        dependencies_.showToast({.text = locText(u"page_group_view"_s, u"reset_password_email_sent"_s),
                                                 .type = ToastType::SUCCESS});
                });
            });
}

void MemberEmailBlock::resendInvitation() {
    if (!user_ || !user_->email || !dependencies_.resendInvitation) return;
    // Address and id are copied together, so the invitation cannot pair one member's address with
    // another's id.
    const QString email = *user_->email;
    const QString userId = user_->id;
    guarded(
        this,
        emailBlockConfirm(this, {.title = emailBlockText(u"resend_email_title"_s),
                                 .message = emailBlockText(u"resend_email_message"_s),
                                 .submitType = ConfirmDialogSubmitType::SEND}),
        [this, email, userId](bool confirmed) {
            if (!confirmed) return;
            // Set only after confirmation, so a cancelled dialog leaves the button as it was.
            resend_->setBusy(true);
            guarded(this, dependencies_.resendInvitation(email, userId), [this](const std::optional<QString>& failure) {
                // Cleared before the toast check below, whose early return would otherwise leave
                // the button busy.
                resend_->setBusy(false);
                if (!dependencies_.showToast) return;
                if (failure)
                    dependencies_.showToast({.text = *failure, .type = ToastType::ERROR});
                else
                    dependencies_.showToast({.text = emailBlockText(u"email_sent"_s), .type = ToastType::SUCCESS});
            });
        });
}
