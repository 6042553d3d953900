/*
 * Pairs a device by its code and shows how that goes in one of three views: pairing, success or
 * failure. isPairing_ and errorText_ decide the view, and rebuild makes the body and the button
 * anew after a change. The followed record arrives in onTold, which shows the device and starts
 * the hand-off; its end leads to the failure view at once or to the success view after a short
 * wait. A second timer gives up when no device has been named in time. open reports whether the
 * user asked for another try.
 */
#include "app/dialogs/device_pairing/desktop_link_device_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLinkDevicePage = u"page_qr_code"_s;
QString linkDeviceText(const QString& key, const QString& page = kLinkDevicePage) { return locText(page, key); }

constexpr char16_t kLinkIconMac = 0xe31e;      // laptop_mac
constexpr char16_t kLinkIconIphone = 0xe325;   // phone_iphone
constexpr char16_t kLinkIconWindows = 0xe30c;  // desktop_windows
constexpr char16_t kLinkIconAndroid = 0xe324;  // phone_android
constexpr char16_t kLinkIconHub = 0xe335;      // device_hub
constexpr char16_t kLinkIconUnknown = 0xe339;  // device_unknown
constexpr char16_t kLinkIconCheck = 0xe86c;    // check_circle
constexpr char16_t kLinkIconError = 0xe000;    // error

// Shared by the avatar and the platform disc, so that the two pictures stand side by side at one
// size.
constexpr int kLinkBadgeSize = 72;

// The icon is a character of an icon font, so its size comes from the font and its colour from the
// palette's text colour.
QLabel* linkGlyph(const QString& id, char16_t glyph, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(MaterialIcons::glyph(glyph), parent);
    label->setObjectName(id);
    label->setFont(MaterialIcons::font(size));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The device's kind in white on a pink disc.
class LinkPlatformDisc : public QWidget {
public:
    LinkPlatformDisc(char16_t glyph, QWidget* parent) : QWidget(parent), glyph_(glyph) {
        setObjectName(u"tid_link_platform_icon"_s);
        setFixedSize(kLinkBadgeSize, kLinkBadgeSize);
    }

protected:
    // The disc is filled with no pen, which would otherwise outline it. The pen is set again for
    // the glyph because drawText paints with it; the glyph's font is half the disc, 36 for 72.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kPink);
        painter.drawEllipse(rect());
        painter.setPen(KitColors::kOnColour);
        painter.setFont(MaterialIcons::font(kLinkBadgeSize / 2));
        painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(glyph_));
    }

private:
    char16_t glyph_;
};

QLabel* linkLine(const QString& id, const QString& text, const QColor& color, qreal size, QWidget* parent,
                 bool bold = false) {
    QLabel* label = TextT(id, text,
                          TextStyle{.color = color,
                                    .fontSize = size,
                                    .fontFamily = bold ? std::optional<QString>(KitFonts::kBold) : std::nullopt,
                                    .fontWeight = bold ? std::optional<int>(QFont::Bold) : std::nullopt},
                          parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The holder has no parent yet; the dialog's base constructor receives it. It takes over the
// layout, and its object name is how the dialog finds it again.
QWidget* linkDeviceHolder(const QString& id, QLayout* layout) {
    auto* holder = new QWidget;
    holder->setObjectName(id);
    holder->setLayout(layout);
    return holder;
}

QLayout* linkDeviceBodyLayout() {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(24, 24, 24, 8);
    return column;
}

QLayout* linkDeviceBarLayout() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 24, 24, 24);
    return row;
}

}  // namespace

// The holders have to exist before the base class is constructed, when this class's members do not
// exist yet. They are therefore passed to the base and looked up by name afterwards; the names
// here and in findChild must agree, since rebuild uses both pointers unchecked.
DesktopLinkDeviceDialog::DesktopLinkDeviceDialog(QString pairingCode, Dependencies dependencies, QWidget* parent)
    : BasicDialogHead(linkDeviceHolder(u"tid_link_body"_s, linkDeviceBodyLayout()),
                      {.title = linkDeviceText(u"parent_page_title"_s),
                       .bottomBar = linkDeviceHolder(u"tid_link_buttons"_s, linkDeviceBarLayout())},
                      parent),
      pairingCode_(std::move(pairingCode)),
      dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_link_device_dialog"_s);
    setPreferredWidth(480);
    body_ = findChild<QWidget*>(u"tid_link_body"_s);
    buttonBar_ = findChild<QWidget*>(u"tid_link_buttons"_s);
    // Esc and the close icon close it in every view.
    setEscapeAction([this] { closeWith(); });
    dotsTimer_.setInterval(kDotsPeriod);
    connect(&dotsTimer_, &QTimer::timeout, this, &DesktopLinkDeviceDialog::tickDots);
    arrivalTimer_.setSingleShot(true);
    arrivalTimer_.setInterval(kArrivalWait);
    connect(&arrivalTimer_, &QTimer::timeout, this, &DesktopLinkDeviceDialog::checkArrival);
    successTimer_.setSingleShot(true);
    successTimer_.setInterval(kSuccessWait);
    connect(&successTimer_, &QTimer::timeout, this, &DesktopLinkDeviceDialog::finishSuccess);

    dotsTimer_.start();
    // A code of the wrong length goes straight to the failure view and is never followed. The
    // fields are set directly, as the rebuild at the end of the constructor draws the view.
    if (pairingCode_.size() != kCodeLength) {
        errorText_ = linkDeviceText(u"incorrect_pairing_code"_s);
        isPairing_ = false;
    }
    // Started for a failed code too; checkArrival then returns without doing anything.
    arrivalTimer_.start();
    selectedAvatar_ = dependencies_.selectedAvatar ? dependencies_.selectedAvatar() : std::nullopt;
    // Followed only once the holders and the timers are set up, because onTold uses them. Without
    // `follow` no record comes, and the arrival timer ends the pairing.
    if (isPairing_ && dependencies_.follow)
        subscriptions_.add(
            dependencies_.follow(pairingCode_, [this](const std::optional<Authentication>& record,
                                                      const std::optional<QString>& error) { onTold(record, error); }));
    rebuild();
}

DesktopLinkDeviceDialog::~DesktopLinkDeviceDialog() {
    // The document stays: the waiting device keeps its code until it renews it.
    subscriptions_.clear();
    dotsTimer_.stop();
    arrivalTimer_.stop();
    successTimer_.stop();
}

// Clearing isPairing_ with no error text means success, so a failure has to set errorText_ before
// the next rebuild.
DesktopLinkDeviceDialog::View DesktopLinkDeviceDialog::view() const {
    if (isPairing_) return View::pairing;
    return errorText_ ? View::failure : View::success;
}

// The dots run through one, two, three and none: the fourth makes the text longer than 3 and
// empties it. The label is looked up by name at each tick because rebuild replaces it, and the
// views after pairing have none.
void DesktopLinkDeviceDialog::tickDots() {
    if (!isPairing_) dotsTimer_.stop();
    dots_ += u'.';
    if (dots_.size() > 3) dots_.clear();
    if (auto* label = findChild<QLabel*>(u"tid_link_pairing"_s)) label->setText(linkDeviceText(u"pairing"_s) + dots_);
}

// Reached once, when the wait is over. A device name or a platform is proof that a device
// answered; with neither, the code is taken to be wrong.
void DesktopLinkDeviceDialog::checkArrival() {
    if (!isPairing_ || errorText_ || deviceName_ || platform_) return;
    fail(linkDeviceText(u"incorrect_pairing_code"_s));
}

// With isPairing_ cleared and no error text, view() turns to success.
void DesktopLinkDeviceDialog::finishSuccess() {
    if (!isPairing_ || errorText_) return;
    isPairing_ = false;
    rebuild();
}

// The state is set before rebuild, which picks the view from it.
void DesktopLinkDeviceDialog::fail(const QString& text) {
    errorText_ = text;
    isPairing_ = false;
    successTimer_.stop();
    rebuild();
}

// The first usable record starts the hand-off, and later ones are ignored while handingOff_ is
// set. A missing record ends the pairing like an error does, with a general text when no error
// came along.
void DesktopLinkDeviceDialog::onTold(const std::optional<Authentication>& record, const std::optional<QString>& error) {
    if (!isPairing_ || handingOff_) return;
    if (error || !record) {
        fail(error.value_or(linkDeviceText(u"pairing_failed"_s)));
        return;
    }
    deviceName_ = record->deviceName;
    platform_ = record->platform;
    // Shows the device's name and icon while the hand-off is still running.
    rebuild();
    if (!dependencies_.handOff) return;
    // Set before the call, so that a record delivered during it cannot start a second hand-off.
    handingOff_ = true;
    guarded(this, dependencies_.handOff(pairingCode_, *record), [this](const std::optional<QString>& failure) {
        if (failure) return fail(*failure);
        // The pairing may have ended while the hand-off ran, and success must not follow then. The
        // timer keeps the pairing view up a little longer, so the device can be seen.
        if (isPairing_) successTimer_.start();
    });
}

// Trimmed and lower-cased first, so ` Win32 ` matches `win32`; a new name must be added in lower
// case here. A missing platform becomes an empty text and gets the unknown icon.
char16_t DesktopLinkDeviceDialog::platformIcon(const std::optional<QString>& platform) {
    const QString kind = platform ? platform->trimmed().toLower() : QString();
    if (kind == u"darwin" || kind == u"macintel") return kLinkIconMac;
    if (kind == u"ios") return kLinkIconIphone;
    if (kind == u"win32") return kLinkIconWindows;
    if (kind == u"android") return kLinkIconAndroid;
    if (kind == u"kestrova box") return kLinkIconHub;
    return kLinkIconUnknown;
}

QWidget* DesktopLinkDeviceDialog::pairingView() {
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    auto* badge = new QWidget(view);
    badge->setObjectName(u"tid_link_badge"_s);
    auto* pictures = new QHBoxLayout(badge);
    pictures->setContentsMargins(0, 0, 0, 0);
    pictures->setSpacing(8);
    // With the stretch after the disc this keeps the two pictures in the middle.
    pictures->addStretch(1);
    auto* avatar = new AvatarImageWidgetNew({.avatar = selectedAvatar_, .size = kLinkBadgeSize}, badge);
    avatar->setObjectName(u"tid_link_avatar"_s);
    pictures->addWidget(avatar);
    pictures->addWidget(new LinkPlatformDisc(platformIcon(platform_), badge));
    pictures->addStretch(1);
    column->addWidget(badge);
    // Starts with the current dots, so a rebuild in mid-pairing does not set the animation back.
    column->addWidget(
        linkLine(u"tid_link_pairing"_s, linkDeviceText(u"pairing"_s) + dots_, KitColors::kTextLabel, 18, view, true));
    if (deviceName_)
        column->addWidget(linkLine(u"tid_link_device_name"_s, *deviceName_, KitColors::kPink, 16, view, true));
    return view;
}

QWidget* DesktopLinkDeviceDialog::successView() {
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    column->addWidget(linkGlyph(u"tid_link_success_mark"_s, kLinkIconCheck, 64, KitColors::kSuccessGreen, view));
    column->addWidget(linkLine(u"tid_link_success"_s, linkDeviceText(u"pairing_successful"_s), KitColors::kTextLabel,
                               18, view, true));
    if (deviceName_)
        column->addWidget(linkLine(u"tid_link_device_name"_s, *deviceName_, KitColors::kPink, 16, view, true));
    return view;
}

// The headline is the same for each failure; the line below it carries the actual reason from
// errorText_.
QWidget* DesktopLinkDeviceDialog::failureView() {
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    column->addWidget(linkGlyph(u"tid_link_failure_mark"_s, kLinkIconError, 64, KitColors::kRed, view));
    column->addWidget(
        linkLine(u"tid_link_failure"_s, linkDeviceText(u"pairing_failed"_s), KitColors::kTextLabel, 18, view, true));
    column->addWidget(linkLine(u"tid_link_error"_s, errorText_.value_or(QString()), KitColors::kTextLabel, 14, view));
    return view;
}

void DesktopLinkDeviceDialog::rebuild() {
    auto clear = [](QWidget* holder) {
        QLayout* layout = holder->layout();
        // takeAt hands the item over to the caller, but deleting the item does not delete its
        // widget, so each is dealt with separately. The stretches of the button row have no
        // widget.
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                // Gone from the screen now; deleted once the event that led here has ended.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    };
    clear(body_);
    switch (view()) {
    case View::pairing: body_->layout()->addWidget(pairingView()); break;
    case View::success: body_->layout()->addWidget(successView()); break;
    case View::failure: body_->layout()->addWidget(failureView()); break;
    }
    clear(buttonBar_);
    // The cast relies on linkDeviceBarLayout making a QHBoxLayout; another layout there needs a
    // change here.
    auto* row = static_cast<QHBoxLayout*>(buttonBar_->layout());
    // Each case has to set it, as it is used unchecked after the switch; a new view needs its own
    // button.
    ProgressButton* button = nullptr;
    switch (view()) {
    case View::pairing:
        button = dialogButton(
            u"tid_link_cancel"_s, linkDeviceText(u"cancel_pairing_btn"_s), ButtonStyles::SECONDARY(),
            [this] { closeWith(); }, buttonBar_);
        break;
    case View::success:
        button = dialogButton(
            u"tid_link_done"_s, linkDeviceText(u"done"_s, u"global"_s), ButtonStyles::PRIMARY(),
            [this] { closeWith(); }, buttonBar_);
        break;
    case View::failure:
        button = dialogButton(
            u"tid_link_retry"_s, linkDeviceText(u"retry_btn"_s), ButtonStyles::TERTIARY(),
            [this] { closeWith(QVariant(true)); }, buttonBar_);
        break;
    }
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedWidth(320);
    row->addStretch(1);
    row->addWidget(button);
    row->addStretch(1);
    // Done at every rebuild, because the button registered before has just been cleared away.
    setSubmitButton(button);
}

// Closing without a value, as Cancel, Done, Esc and the close icon do, gives false. Only the retry
// button gives true, and the caller may then start over with a new code.
QCoro::Task<bool> DesktopLinkDeviceDialog::open(QWidget* from, QString pairingCode, Dependencies dependencies) {
    auto* dialog = new DesktopLinkDeviceDialog(std::move(pairingCode), std::move(dependencies));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    co_return result && result->toBool();
}
