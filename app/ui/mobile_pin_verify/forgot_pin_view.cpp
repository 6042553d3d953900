/*
 * Asks for a code to be mailed, takes the typed code and reports through onResult_ whether it was
 * right. sendCode stores a successful send through recordSent, and startDowntimeTimer then reads
 * the record back through sent to work out the step shown, the wait before a resend and the limit.
 * verifyCode ends in onResult_(true) or in an error text below the typed code. The handlers change
 * plain state fields and then call refresh, which sets the widgets from those fields.
 */
#include "app/ui/mobile_pin_verify/forgot_pin_view.h"

#include "app/enum/toast_type.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/input_formatters/upper_case_text_formatter.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "platform/core/error_codes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"mobile_pin_verify"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// Plain text, so an e-mail address put into the subtitle is not read as rich text.
QLabel* forgotPinText(const QString& text, const QString& name, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}
}  // namespace

ForgotPinView::ForgotPinView(Dependencies dependencies, QString email, std::function<void(bool)> onResult,
                             PinViewType type, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      email_(std::move(email)),
      onResult_(std::move(onResult)),
      type_(type) {
    setObjectName(u"tid_forgot_pin_view"_s);
    // Blue with white text, as the PIN pad it stands in for.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, KitColors::kPrimary);
    palette.setColor(QPalette::WindowText, KitColors::kOnColour);
    setPalette(palette);
    countdown_ = new QTimer(this);
    // tick takes off one second per timeout, so the interval has to stay at 1000 ms.
    countdown_->setInterval(1000);
    connect(countdown_, &QTimer::timeout, this, &ForgotPinView::tick);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    if (type_ == PinViewType::POPUP) {
        auto* close = new QPushButton(u"✕"_s, this);
        close->setObjectName(u"tid_close"_s);
        close->setAccessibleName(locText(u"global"_s, u"close"_s));
        close->setToolTip(close->accessibleName());
        close->setFlat(true);
        // Closing reports false; taking the view away is left to the receiver of onResult_.
        connect(close, &QPushButton::clicked, this, [this] {
            if (onResult_) onResult_(false);
        });
        column->addWidget(close, 0, Qt::AlignRight);
    }
    column->addWidget(forgotPinText(loc(u"forgot_pin"_s), u"tid_forgot_pin_title"_s, 22, this));
    subtitle_ = forgotPinText(QString(), u"tid_forgot_pin_subtitle"_s, 14, this);
    column->addWidget(subtitle_);

    send_ = new ProgressButton({.testId = u"mobile_pin_verify::send_verification_code"_s,
                                .onPressed = [this] { sendCode(); },
                                .style = ButtonStyles::PRIMARY_WHITE(),
                                .text = loc(u"send_verification_code"_s)},
                               this);
    column->addWidget(send_);

    // The entry, its error and the verify button share one parent, so refresh shows or hides them
    // together.
    codeArea_ = new QWidget(this);
    auto* code = new QVBoxLayout(codeArea_);
    code->setContentsMargins(0, 0, 0, 0);
    entry_ = new QLineEdit(codeArea_);
    entry_->setObjectName(u"mobile_pin_verify::enter_verification_code"_s);
    entry_->setPlaceholderText(loc(u"enter_verification_code"_s));
    entry_->setAccessibleName(loc(u"enter_verification_code"_s));
    if (type_ == PinViewType::EMBEDDED) {
        entry_->setMaxLength(4);
        entry_->setValidator(new UpperCaseTextFormatter(entry_));
    } else {
        entry_->setMaxLength(6);
        entry_->setInputMethodHints(Qt::ImhUppercaseOnly);
    }
    // An edit drops the last error and switches the verify button on or off with the text. refresh
    // reaches widgets created further down, so the entry's text must not change before the
    // constructor has built them.
    connect(entry_, &QLineEdit::textChanged, this, [this] {
        errorText_.reset();
        refresh();
    });
    // Enter does not go through the verify button, so verifyCode repeats the button's conditions
    // itself.
    connect(entry_, &QLineEdit::returnPressed, this, [this] { verifyCode(); });
    code->addWidget(entry_);
    error_ = forgotPinText(QString(), u"tid_forgot_pin_error"_s, 13, codeArea_);
    code->addWidget(error_);
    verify_ = new ProgressButton({.testId = u"mobile_pin_verify::verify_code"_s,
                                  .onPressed = [this] { verifyCode(); },
                                  .style = ButtonStyles::PRIMARY_WHITE(),
                                  .text = loc(u"verify_code"_s)},
                                 codeArea_);
    code->addWidget(verify_);
    column->addWidget(codeArea_);

    resendArea_ = new QWidget(this);
    auto* resend = new QVBoxLayout(resendArea_);
    resend->setContentsMargins(0, 0, 0, 0);
    resend->addWidget(forgotPinText(loc(u"didnt_received_code_message"_s), QString(), 14, resendArea_));
    // Its label counts down, so a plain button rather than one with a fixed label.
    resend_ = new QPushButton(loc(u"resend_code"_s), resendArea_);
    resend_->setObjectName(u"mobile_pin_verify::resend_code"_s);
    resend_->setFixedWidth(200);
    // A resend takes the same path as the first send; the stored count decides the next wait.
    connect(resend_, &QPushButton::clicked, this, [this] { sendCode(); });
    resend->addWidget(resend_, 0, Qt::AlignHCenter);
    column->addWidget(resendArea_);
    limit_ = forgotPinText(loc(u"limit_reached_message"_s), u"tid_forgot_pin_limit"_s, 14, this);
    column->addWidget(limit_);
    column->addStretch();

    // Last, because it ends in refresh, which uses the widget pointers without checking for null.
    // With a stored record the view opens directly at the code entry.
    startDowntimeTimer();
}

bool ForgotPinView::isCounting() const { return countdown_->isActive(); }

// Turns the stored count into the view's state: 0 or no record shows the send button, 1 or 2 the
// code entry with a wait, 3 or more the code entry with the limit text and no resend.
void ForgotPinView::startDowntimeTimer() {
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTimeUtc();
    const auto record = dependencies_.sent ? dependencies_.sent(email_, now) : std::nullopt;
    const qint64 count = record ? record->first : 0;
    codeSent_ = count != 0;
    limitReached_ = count >= 3;
    resendSecondsLeft_ = 0;
    // Stopped first, since nothing below starts it again without a record, at the limit or once
    // the wait has run out.
    countdown_->stop();
    if (count == 1 || count == 2) {
        // The shift doubles the wait: 60 * 1 = 60 seconds after one code, 60 * 2 = 120 after two.
        const qint64 wait = 60 * (qint64(1) << (count - 1));
        // Reopened within the wait, the whole wait starts again (as the product does).
        resendSecondsLeft_ = record->second.addSecs(wait) < now ? 0 : wait;
        if (resendSecondsLeft_ > 0) countdown_->start();
    }
    refresh();
}

// The count runs one step past zero: at 0 the resend button is already enabled, and the next
// timeout makes it -1 and stops the timer. isCounting therefore stays true for about a second
// after a resend is allowed.
void ForgotPinView::tick() {
    --resendSecondsLeft_;
    if (resendSecondsLeft_ < 0) countdown_->stop();
    refresh();
}

void ForgotPinView::sendCode() {
    // sending_ blocks a second request while one is out, whichever of the two buttons asked.
    if (sending_ || !dependencies_.sendCode) return;
    sending_ = true;
    refresh();
    guarded(this, dependencies_.sendCode(email_), [this](platform::Expected<void> sent) {
        sending_ = false;
        if (!sent) {
            // Nothing stored: the person may try again at once. Without a mail server no
            // code can come, so the view says that instead of asking for one.
            noMailServer_ = sent.error().code == platform::errc::kNoMailServer;
            if (!noMailServer_)
                TopToast::show(TopToast::overlayFor(this), {.text = sent.error().message, .type = ToastType::ERROR});
            refresh();
            return;
        }
        noMailServer_ = false;
        const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTimeUtc();
        // Recorded before startDowntimeTimer, which reads the record back; the other way round the
        // new code would be missing from the count and the wait.
        if (dependencies_.recordSent) dependencies_.recordSent(email_, now);
        // The old code goes, and its error text with it through textChanged.
        entry_->clear();
        startDowntimeTimer();
    });
}

void ForgotPinView::verifyCode() {
    const QString typed = entry_->text();
    if (verifying_ || typed.isEmpty() || !dependencies_.verifyCode) return;
    verifying_ = true;
    refresh();
    guarded(this, dependencies_.verifyCode(email_, typed), [this](platform::Expected<bool> verified) {
        verifying_ = false;
        if (verified && *verified) {
            // The count is cleared before the result is reported, so a later visit starts with the
            // send button again. onResult_ comes last and no refresh follows, because the receiver
            // may remove this view.
            if (dependencies_.clearSent) dependencies_.clearSent(email_);
            if (onResult_) onResult_(true);
            return;
        }
        // A check that never ran says nothing about the code: the typed code stays for
        // another try.
        errorText_ = verified ? loc(u"invalid_code"_s) : loc(u"code_not_checked"_s);
        refresh();
    });
}

void ForgotPinView::refresh() {
    subtitle_->setText(
        noMailServer_ ? loc(u"no_mail_server"_s)
                      : StringExtensions::inject(
                            codeSent_ ? loc(u"forgot_pin_subtitle_sent"_s) : loc(u"forgot_pin_subtitle"_s), email_));
    send_->setVisible(!codeSent_);
    send_->setBusy(sending_);
    codeArea_->setVisible(codeSent_);
    error_->setText(errorText_.value_or(QString()));
    error_->setVisible(errorText_.has_value());
    verify_->setEnabled(!entry_->text().isEmpty() && !verifying_);
    verify_->setBusy(verifying_);
    // At the third code the resend part gives way to limit_, while the code area stays, so that
    // code can still be typed.
    resendArea_->setVisible(codeSent_ && !limitReached_);
    // True at 0 and also at the -1 that tick ends on.
    const bool canResend = resendSecondsLeft_ < 1;
    resend_->setText(canResend ? loc(u"resend_code"_s)
                               : StringExtensions::inject(loc(u"resend_code_in"_s),
                                                          IntExtensions::formatSecondsToHm(resendSecondsLeft_)));
    resend_->setEnabled(canResend && !sending_);
    limit_->setVisible(limitReached_);
}
