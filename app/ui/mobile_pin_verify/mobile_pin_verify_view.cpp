/*
 * Collects digits into typed_ and either checks them against options_.pins or, when there are
 * none, takes a new PIN typed twice. The on-screen keys and keyPressEvent share onButtonTap,
 * onClear and onOk, and onOk picks validatePin or validateNewPin. lock_ judges wrong attempts, and
 * the view mirrors its state in attemptCount_, locked_ and secondsLeft_ while countdown_ runs. The
 * forgot-PIN page and the admin bypass lead to the same outcome by way of nested popups of this
 * class. refresh derives texts, enabled keys and links from these fields, so it has to run after
 * they change.
 */
#include "app/ui/mobile_pin_verify/mobile_pin_verify_view.h"

#include "app/enum/toast_type.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/panel_close_button.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/theme/kit_colors.h"
#include "platform/core/clock.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"mobile_pin_verify"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QColor kPinPadBlue = KitColors::kPrimary;
const QColor kPinPadRed = KitColors::kRed;

// One box per typed digit, each a dot; while a new PIN is confirmed, empty boxes up to
// the length of the first entry. Screen readers hear the count only.
class PinDigitsRow : public QWidget {
public:
    explicit PinDigitsRow(QWidget* parent) : QWidget(parent) {
        setObjectName(u"tid_pin_digits"_s);
        setFixedHeight(44);
        // Room for six boxes: a box of 36 and a gap of 8 make 44.
        setMinimumWidth(6 * 44);
        setFocusPolicy(Qt::NoFocus);
    }
    // Hides QWidget::show(), so a call without arguments does not compile on this type.
    void show(int typed, int expected) {
        typed_ = typed;
        // Typing past the first entry's length adds boxes: with a first entry of 4, two typed
        // digits give 4 boxes and 2 dots, five give 5 boxes.
        expected_ = std::max(typed, expected);
        setAccessibleName(StringExtensions::inject(loc(u"digits_typed"_s), typed));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int box = 36;
        const int gap = 8;
        // Four boxes take 4 * 36 + 3 * 8 = 168 pixels; the max keeps the gaps from becoming -8
        // when there is no box.
        const int total = expected_ * box + std::max(0, expected_ - 1) * gap;
        int x = (width() - total) / 2;
        for (int i = 0; i < expected_; ++i, x += box + gap) {
            // The half-pixel offset puts the 1 pixel outline on whole pixels, and box - 1 keeps
            // its outer edge within 36.
            const QRectF cell(x + 0.5, 4.5, box - 1, box - 1);
            painter.setPen(QPen(KitColors::kOnColour, 1));
            painter.setBrush(i < typed_ ? KitColors::withAlpha(KitColors::kOnColour, 60 / 255.0)
                                        : QColor(Qt::transparent));
            painter.drawRoundedRect(cell, 8, 8);
            if (i < typed_) {
                painter.setBrush(KitColors::kOnColour);
                painter.setPen(Qt::NoPen);
                painter.drawEllipse(cell.center(), 5, 5);
            }
        }
    }

private:
    int typed_ = 0;
    int expected_ = 0;
};

// An empty text, as for 1, makes buildPad label the key with the digit alone.
const char16_t* pinKeyLetters(int digit) {
    switch (digit) {
    case 2: return u"A B C";
    case 3: return u"D E F";
    case 4: return u"G H I";
    case 5: return u"J K L";
    case 6: return u"M N O";
    case 7: return u"P Q R S";
    case 8: return u"T U V";
    case 9: return u"W X Y Z";
    default: return u"";
    }
}

QPushButton* pinLinkButton(const QString& text, const QString& name, QWidget* parent) {
    auto* link = new QPushButton(text, parent);
    link->setObjectName(name);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}
}  // namespace

// The lock is built from the member dependencies_, because the argument has been moved from by
// then; dependencies_ therefore has to be declared before lock_. Without a clock the system clock
// is used.
MobilePinVerifyView::MobilePinVerifyView(Dependencies dependencies, Options options, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      options_(std::move(options)),
      lock_(dependencies_.clock ? *dependencies_.clock : platform::Clock::system(), dependencies_.wrongAttempts) {
    setObjectName(u"tid_pin_verify_view"_s);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kPinPadBlue);
    palette.setColor(QPalette::WindowText, KitColors::kOnColour);
    setPalette(palette);
    if (options_.type == PinViewType::POPUP) setMaximumWidth(620);

    countdown_ = new QTimer(this);
    countdown_->setInterval(1000);
    connect(countdown_, &QTimer::timeout, this, &MobilePinVerifyView::setCountDown);

    // Holds the pad and, while it is open, the forgot-PIN view, so the pad keeps its state while
    // hidden.
    pages_ = new QStackedLayout(this);
    pad_ = buildPad();
    pages_->addWidget(pad_);

    // A lock that is still running shows what is really left of it.
    const PinLock::State state = lock_.open();
    // Kept because lock_.refused takes the count so far when the next wrong PIN comes.
    attemptCount_ = state.attemptCount;
    locked_ = state.locked;
    secondsLeft_ = state.secondsLeft;
    if (locked_) countdown_->start();
    // Needs the widgets from buildPad, which it uses without a null check, ok_ excepted.
    refresh();
}

MobilePinVerifyView::~MobilePinVerifyView() = default;

// Builds the widgets for either type: EMBEDDED puts OK in the grid's last cell, POPUP adds a close
// button and a row with cancel and next. ok_ points at whichever confirm button was made.
QWidget* MobilePinVerifyView::buildPad() {
    auto* pad = new QWidget(this);
    auto* column = new QVBoxLayout(pad);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);

    auto* top = new QHBoxLayout;
    title_ = new QLabel(pad);
    title_->setObjectName(u"tid_pin_title"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignCenter);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(options_.type == PinViewType::EMBEDDED ? 28 : 22);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    top->addWidget(title_, 1);
    if (options_.type == PinViewType::POPUP) {
        auto* close = new PanelCloseButton(u"tid_close"_s, pad);
        connect(close, &QPushButton::clicked, this, [this] { closePopup(false); });
        top->addWidget(close, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    pinRow_ = new PinDigitsRow(pad);
    column->addWidget(pinRow_);
    // A fixed place for the warning: refresh deletes and recreates the label inside it without
    // disturbing the column's order.
    warningHolder_ = new QWidget(pad);
    auto* warningLayout = new QVBoxLayout(warningHolder_);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(warningHolder_);

    auto* keypad = new QGridLayout;
    keypad->setSpacing(8);
    // Three keys to a row: digit 5 has index 4 and lands in row 1, column 1, counted from 0.
    // Backspace, 0 and the embedded OK take 9, 10 and 11, which is row 3.
    auto addKey = [&](QPushButton* key, int index) {
        key->setMinimumSize(72, 56);
        key->setFocusPolicy(Qt::NoFocus);  // the keyboard goes to the pad itself
        keypad->addWidget(key, index / 3, index % 3);
    };
    for (int digit = 1; digit <= 9; ++digit) {
        const QString letters = QString::fromUtf16(pinKeyLetters(digit));
        auto* key =
            new QPushButton(letters.isEmpty() ? QString::number(digit) : QString::number(digit) + u'\n' + letters, pad);
        key->setObjectName(u"tid_pin_btn_"_s + QString::number(digit));
        // Without this the letters in the key's text would become part of its spoken name.
        key->setAccessibleName(QString::number(digit));
        connect(key, &QPushButton::clicked, this, [this, digit] { onButtonTap(digit); });
        // refresh switches keys_ off together during a lock or a save; the confirm button stays
        // out because it also depends on the number of digits.
        keys_.push_back(key);
        addKey(key, digit - 1);
    }
    auto* backspace = new QPushButton(MaterialIcons::glyph(0xe14a), pad);  // backspace
    backspace->setObjectName(u"tid_pin_btn_backspace"_s);
    backspace->setFont(MaterialIcons::font(24));
    backspace->setAccessibleName(loc(u"delete_digit"_s));
    // The lock is checked here and not in onClear, because the Backspace key calls onClear
    // directly and may delete digits during a lock.
    connect(backspace, &QPushButton::clicked, this, [this] {
        if (!locked_) onClear();
    });
    keys_.push_back(backspace);
    addKey(backspace, 9);
    auto* zero = new QPushButton(u"0"_s, pad);
    zero->setObjectName(u"tid_pin_btn_0"_s);
    zero->setAccessibleName(u"0"_s);
    connect(zero, &QPushButton::clicked, this, [this] { onButtonTap(0); });
    keys_.push_back(zero);
    addKey(zero, 10);
    if (options_.type == PinViewType::EMBEDDED) {
        ok_ = new QPushButton(locText(u"global"_s, u"ok"_s).toUpper(), pad);
        ok_->setObjectName(u"tid_pin_btn_ok"_s);
        connect(ok_, &QPushButton::clicked, this, [this] { onOk(); });
        addKey(ok_, 11);
    }
    column->addLayout(keypad);

    auto* links = new QHBoxLayout;
    forgotLink_ = pinLinkButton(loc(u"forgot_pin"_s), u"mobile_pin_verify::forgot_pin"_s, pad);
    connect(forgotLink_, &QPushButton::clicked, this, [this] { showForgotPin(); });
    bypassLink_ = pinLinkButton(loc(u"bypass_with_admin_pin"_s), u"mobile_pin_verify::bypass_with_admin_pin"_s, pad);
    connect(bypassLink_, &QPushButton::clicked, this, [this] { bypassWithAdminPin(); });
    links->addWidget(forgotLink_);
    links->addWidget(bypassLink_);
    column->addLayout(links);

    if (options_.type == PinViewType::POPUP) {
        auto* buttons = new QHBoxLayout;
        auto* cancel = new QPushButton(locText(u"global"_s, u"cancel"_s), pad);
        cancel->setObjectName(u"global::cancel"_s);
        connect(cancel, &QPushButton::clicked, this, [this] { closePopup(false); });
        ok_ = new QPushButton(locText(u"global"_s, u"tid_next"_s), pad);
        ok_->setObjectName(u"global::tid_next"_s);
        connect(ok_, &QPushButton::clicked, this, [this] { onOk(); });
        buttons->addWidget(cancel);
        buttons->addWidget(ok_);
        column->addLayout(buttons);
    }
    return pad;
}

// Runs a pad in a popup and waits for its outcome, true when closePopup(true) ended it; an empty
// result counts as false. The dependencies and options are taken by value, since a reference could
// dangle once the coroutine is suspended.
QCoro::Task<bool> MobilePinVerifyView::showPopup(QWidget* opener, Dependencies dependencies, Options options) {
    // Set here whatever the caller passed, because closePopup does nothing for the other type.
    options.type = PinViewType::POPUP;
    auto* view = new MobilePinVerifyView(std::move(dependencies), std::move(options));
    auto showing = PopupStack::showInPopup(opener, view);
    const BlurredPopup::Result result = co_await std::move(showing);
    co_return result && result->toBool();
}

// The order decides: a given member is named, then come PINs without a member, as in the admin
// bypass, and what remains is the first or second entry of a new PIN.
QString MobilePinVerifyView::title() const {
    if (options_.avatar) {
        QString name = options_.avatar->name;
        // No-break spaces keep a name of several words together when the title wraps.
        name.replace(u' ', QChar(0x00A0));
        return StringExtensions::inject(locText(u"page_splash"_s, u"enter_pin_for"_s), name);
    }
    if (!options_.pins.isEmpty()) return locText(u"global"_s, u"help_enter_parent_pin"_s);
    return firstEntry_ ? loc(u"confirm_new_pin"_s) : loc(u"enter_new_pin"_s);
}

// Needs an admin with a PIN to forget and a known e-mail address for the code. showForgotPin
// repeats this test and relies on it when it dereferences the avatar and calls emailOfUser.
bool MobilePinVerifyView::isForgotPinButtonVisible() const {
    if (!options_.avatar || !options_.avatar->isAdmin() || options_.pins.isEmpty() || locked_) return false;
    return dependencies_.emailOfUser && dependencies_.emailOfUser(options_.avatar->userId).has_value();
}

// Offered for members who are not admins, so it does not appear together with the forgot-PIN link.
// Without an avatar both are hidden, which keeps the nested admin pad from opening another one.
bool MobilePinVerifyView::isBypassWithAdminPinButtonVisible() const {
    if (!options_.avatar || options_.avatar->isAdmin() || options_.pins.isEmpty() || locked_) return false;
    return dependencies_.adminPins && !dependencies_.adminPins().isEmpty();
}

// The checks are needed although refresh disables the keys, because digits from the keyboard come
// here directly.
void MobilePinVerifyView::onButtonTap(int digit) {
    if (locked_ || typed_.size() >= kMaxDigits || savingNewPin_) return;
    errorText_.reset();
    typed_.append(QChar(u'0' + digit));
    refresh();
}

void MobilePinVerifyView::onClear() {
    if (typed_.isEmpty()) return;
    typed_.chop(1);
    refresh();
}

// The Enter key gets here even while ok_ is disabled, so a short entry, a lock and a running save
// are refused again.
void MobilePinVerifyView::onOk() {
    if (typed_.size() < kMinDigits || locked_ || savingNewPin_) return;
    if (!options_.pins.isEmpty())
        validatePin();
    else
        validateNewPin();
}

// Reports either outcome to the lock. A right PIN does so before succeed, which may close the
// view, and needs no refresh after it. A wrong one empties the entry and carries on with the count
// the lock returns.
void MobilePinVerifyView::validatePin() {
    if (options_.pins.accepts(typed_)) {
        typed_.fill(u'0');
        typed_.clear();
        lock_.accepted();
        succeed();
        return;
    }
    typed_.clear();
    // Remains set behind a lock's text, so it shows again when the lock ends, until a digit is
    // typed.
    errorText_ = loc(u"incorrect_pin"_s);
    const PinLock::State state = lock_.refused(attemptCount_);
    attemptCount_ = state.attemptCount;
    if (state.locked) {
        locked_ = true;
        secondsLeft_ = state.secondsLeft;
        countdown_->start();
    }
    // Wrong PINs after this attempt send a notice too, not just the one that reaches it.
    if (attemptCount_ >= PinLock::kFirstNoticeAttempt) sendParentsNotice();
    refresh();
}

// Says who tried whose PIN. Without a current member, or when that member is the PIN's owner, the
// first is "Somebody"; a pad without an avatar, as in the admin bypass, gives "unknown" for the
// second.
void MobilePinVerifyView::sendParentsNotice() {
    if (!dependencies_.notifyParents) return;
    const bool sameMember =
        !options_.currentAvatar || (options_.avatar && options_.currentAvatar->id == options_.avatar->id);
    const QString who = sameMember ? u"Somebody"_s : options_.currentAvatar->name;
    const QString whose = options_.avatar ? options_.avatar->name : u"unknown"_s;
    dependencies_.notifyParents(
        StringExtensions::inject(StringExtensions::inject(loc(u"wrong_pin_code_attempt_message"_s), who), whose));
}

// Runs once per OK: the first call moves the entry to firstEntry_, which switches the title to
// confirming, and the second compares.
void MobilePinVerifyView::validateNewPin() {
    if (!firstEntry_) {
        firstEntry_ = typed_;
        typed_.clear();
        refresh();
        return;
    }
    // Typing 1234 and then 1243 drops both entries, as the mistake may be in either, and the title
    // asks for a new PIN again.
    if (*firstEntry_ != typed_) {
        TopToast::show(TopToast::overlayFor(this), {.text = loc(u"confirm_pin_wrong"_s), .type = ToastType::ERROR});
        firstEntry_.reset();
        typed_.clear();
        refresh();
        return;
    }
    const QString pin = typed_;
    finishNewPin(pin);
}

// Hands over a confirmed PIN. Without saveNewPin it goes to onNewPin and the popup closes at once;
// with it, both wait for the write's answer.
void MobilePinVerifyView::finishNewPin(const QString& pin) {
    if (!options_.saveNewPin) {
        if (options_.onNewPin) options_.onNewPin(pin);
        closePopup(true);
        return;
    }
    // The new PIN counts only once it is stored; a failed write keeps the pad open.
    savingNewPin_ = true;
    refresh();
    // The callback holds its own copy of pin, since the reference may be gone by the time the
    // write answers.
    guarded(this, options_.saveNewPin(pin), [this, pin](bool stored) {
        savingNewPin_ = false;
        if (!stored) {
            TopToast::show(TopToast::overlayFor(this), {.text = loc(u"new_pin_not_saved"_s), .type = ToastType::ERROR});
            firstEntry_.reset();
            typed_.clear();
            refresh();
            return;
        }
        if (options_.onNewPin) options_.onNewPin(pin);
        closePopup(true);
    });
}

// onSuccess replaces the closing, so an owner that sets it for a popup has to close that popup
// itself.
void MobilePinVerifyView::succeed() {
    if (options_.onSuccess)
        options_.onSuccess();
    else
        closePopup(true);
}

// Refusal is passed on as an empty result and not as false, the same value showPopup reads as not
// proved. A view outside a popup is left alone.
void MobilePinVerifyView::closePopup(bool proved) {
    if (options_.type != PinViewType::POPUP) return;
    if (BlurredPopup* popup = BlurredPopup::containing(this))
        popup->finish(proved ? BlurredPopup::Result(QVariant(true)) : std::nullopt);
}

void MobilePinVerifyView::bypassWithAdminPin() {
    if (!isBypassWithAdminPinButtonVisible()) return;
    // No avatar is set, so the nested pad shows neither link. currentAvatar goes along so that a
    // notice about wrong admin PINs can still name who typed them.
    Options nested{.pins = dependencies_.adminPins(), .currentAvatar = options_.currentAvatar};
    guarded(this, showPopup(this, dependencies_, std::move(nested)), [this](bool proved) {
        // The nested pad's proof counts as if the right PIN had been typed here.
        if (proved) {
            succeed();
            return;
        }
        // Wrong PINs there count in the same record: a lock they started holds here too.
        const PinLock::State state = lock_.open();
        // The larger count wins, so attempts already counted here are not lost.
        attemptCount_ = std::max(attemptCount_, state.attemptCount);
        if (state.locked) {
            locked_ = true;
            secondsLeft_ = state.secondsLeft;
            countdown_->start();
        }
        refresh();
    });
}

void MobilePinVerifyView::showForgotPin() {
    if (!isForgotPinButtonVisible()) return;
    // Makes keyPressEvent pass keys on, so that they do not type into the hidden pad.
    forgotPin_ = true;
    const QString email = dependencies_.emailOfUser(options_.avatar->userId).value_or(QString());
    auto* forgot = new ForgotPinView(
        dependencies_.forgotPin, email,
        [this](bool verified) {
            // The pad comes back; the forgot-PIN view goes after this call returns.
            forgotPin_ = false;
            // The comparison keeps the pad itself from being deleted should a result arrive when
            // it is already showing.
            if (QWidget* current = pages_->currentWidget(); current != pad_) {
                pages_->setCurrentWidget(pad_);
                current->deleteLater();
            }
            refresh();
            if (!verified) return;
            // An embedded pad leaves choosing the new PIN to its owner; a popup goes on to ask for
            // it itself.
            if (options_.type == PinViewType::EMBEDDED) {
                if (options_.onForgotPinVerified) options_.onForgotPinVerified();
                return;
            }
            const QString userId = options_.avatar->userId;
            // With neither PINs nor an avatar, the next pad asks for a new PIN twice.
            Options newPin{.type = PinViewType::POPUP};
            if (dependencies_.saveUserPin) {
                // Copied into the lambda together with userId, so saving does not reach through
                // this view.
                auto save = dependencies_.saveUserPin;
                newPin.saveNewPin = [save, userId](QString pin) { return save(userId, std::move(pin)); };
            }
            newPin.onNewPin = [this](const QString&) {
                TopToast::show(TopToast::overlayFor(this), {.text = loc(u"new_pin_set"_s), .type = ToastType::SUCCESS});
            };
            // A PIN just set counts as proof, so this popup closes with true as well; cancelling
            // leaves the pad open.
            guarded(this, showPopup(this, dependencies_, std::move(newPin)), [this](bool set) {
                if (set) closePopup(true);
            });
        },
        options_.type, this);
    pages_->addWidget(forgot);
    pages_->setCurrentWidget(forgot);
}

// Reads the time left from the lock instead of counting down, so late timeouts do not add up. At 0
// the pad is still locked; it opens when the value drops below zero. attemptCount_ stays, so the
// next wrong PIN continues the count.
void MobilePinVerifyView::setCountDown() {
    const qint64 left = lock_.secondsLeft();
    if (left < 0) {
        countdown_->stop();
        locked_ = false;
        secondsLeft_ = 0;
    } else {
        secondsLeft_ = left;
    }
    refresh();
}

void MobilePinVerifyView::keyPressEvent(QKeyEvent* event) {
    if (forgotPin_) return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Backspace:
        onClear();  // also while locked
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: onOk(); return;
    default: break;
    }
    // A digit key of the main row or the numeric pad.
    const QString text = event->text();
    // isDigit also accepts digits of other scripts, for which the subtraction would not give 0 to
    // 9; the limit of 128 leaves the ASCII ones, where '7' is 55 - 48 = 7.
    if (text.size() == 1 && text.at(0).isDigit() && text.at(0).unicode() < 128) {
        onButtonTap(text.at(0).unicode() - u'0');
        return;
    }
    QWidget::keyPressEvent(event);
}

void MobilePinVerifyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without the focus, keys would not reach keyPressEvent until the pad was clicked.
    setFocus(Qt::OtherFocusReason);
}

void MobilePinVerifyView::refresh() {
    title_->setText(title());
    static_cast<PinDigitsRow*>(pinRow_)->show(int(typed_.size()), firstEntry_ ? int(firstEntry_->size()) : 0);
    // Deleted at once, so the old label has left the holder's layout before a new one is added.
    // The pointer is then cleared, because a refresh without a warning would otherwise leave it
    // dangling for the next delete.
    delete warning_;
    warning_ = nullptr;
    std::optional<QString> warning = errorText_;
    // A lock's text takes precedence over the error and changes with each tick of the countdown.
    if (locked_)
        warning = StringExtensions::inject(loc(u"wrong_pin_delay_message_desktop"_s),
                                           IntExtensions::formatSecondsToHm(secondsLeft_));
    if (warning) {
        warning_ = new WarningLabel({.testId = u"tid_pin_warning"_s,
                                     .text = *warning,
                                     .color = kPinPadRed,
                                     .backgroundColor = KitColors::kSurface},
                                    warningHolder_);
        warningHolder_->layout()->addWidget(warning_);
    }
    for (QPushButton* key : keys_) key->setEnabled(!locked_ && !savingNewPin_);
    if (ok_) ok_->setEnabled(typed_.size() >= kMinDigits && !locked_ && !savingNewPin_);
    forgotLink_->setVisible(isForgotPinButtonVisible());
    bypassLink_->setVisible(isBypassWithAdminPinButtonVisible());
}
