#include "app/ui/mobile_login_post/desktop_post_login.h"

#include "app/utils/loc_key.h"
#include "app/widget/after_frame.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"
#include "platform/value/value_json.h"

#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kPostLoginPage = u"page_post_login"_s;

void postLoginTextColour(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Listens until the first value and ignores every later one. An emptied value (the
// account being switched) is no answer: the listener waits on for a record.
template <typename T, typename Then>
platform::Subscription postLoginListenOnce(const LiveSource<T>& source, Then then) {
    auto heard = std::make_shared<bool>(false);
    return source([heard, then = std::move(then)](const std::optional<T>& value) {
        if (*heard || !value) return;
        *heard = true;
        then(*value);
    });
}

// The local device from the host's description; none when the host gave nothing usable
// (no answer, not a JSON object, or without this computer's id).
std::optional<Device> postLoginLocalDevice(const platform::Expected<QString>& answer, platform::Timestamp now) {
    if (!answer || answer->isEmpty()) return std::nullopt;
    const auto parsed = platform::parseJson(QStringView(*answer));
    if (!parsed || !parsed->isMap()) return std::nullopt;
    auto device = Device::fromDeviceInfo(*parsed->asMap(), now);
    if (!device || device->id.isEmpty()) return std::nullopt;
    return *device;
}

// Lays out `panel` as a message of the page's `textKey` above its buttons (added to the
// column it returns); `testId` names the panel, and its text with "_message".
QVBoxLayout* postLoginMessagePanel(QWidget* panel, const QString& testId, const QString& textKey) {
    panel->setObjectName(testId);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(16);
    auto* message = new QLabel(locText(kPostLoginPage, textKey), panel);
    message->setObjectName(testId + u"_message"_s);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setFont(KitFonts::regular(16));
    // A fixed width: a wrapped label placed centred would get its one-line width.
    message->setFixedWidth(400);
    // Its whole text: on a short window the column would squeeze it to fewer lines.
    message->setMinimumHeight(message->heightForWidth(400));
    postLoginTextColour(message, KitColors::kOnColour);
    column->addWidget(message, 0, Qt::AlignHCenter);
    return column;
}

}  // namespace

DesktopPostLogin::DesktopPostLogin(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_desktop_post_login"_s);
    setAccessibleName(u"DesktopPostLogin"_s);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addStretch(1);
    auto* logo = new QLabel(u"Kestrova"_s, content);
    logo->setFont(KitFonts::bold(64));
    postLoginTextColour(logo, KitColors::kOnColour);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    status_ = new QLabel(locText(kPostLoginPage, u"title_checking_user_permissions"_s), content);
    status_->setObjectName(u"tid_post_login_status"_s);
    status_->setFont(KitFonts::bold(16));
    status_->setAlignment(Qt::AlignCenter);
    postLoginTextColour(status_, KitColors::kOnColour);
    column->addWidget(status_);
    spinner_ = WaitingScreen::makeSpinner(KitColors::kOnColour, content);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);

    // Shown only when the host could not describe this computer.
    hostMessage_ = new QWidget(content);
    auto* messageColumn = postLoginMessagePanel(hostMessage_, u"tid_post_login_no_host"_s, u"no_device_info"_s);
    auto* retry = new ProgressButton({.testId = u"page_post_login::retry"_s,
                                      .onPressed = [this] { fetchAndUpdateDevice(); },
                                      .style = ButtonStyles::PRIMARY_WHITE(),
                                      .text = locText(kPostLoginPage, u"retry"_s),
                                      .width = 295},
                                     hostMessage_);
    retry_ = retry;
    messageColumn->addWidget(retry, 0, Qt::AlignHCenter);
    auto* back = new ProgressButton({.testId = u"page_post_login::back_to_start"_s,
                                     .onPressed = [this] { backToStart(); },
                                     .style = ButtonStyles::PRIMARY_WHITE_OUTLINED(),
                                     .text = locText(kPostLoginPage, u"back_to_start"_s),
                                     .width = 295},
                                    hostMessage_);
    messageColumn->addWidget(back, 0, Qt::AlignHCenter);
    setTabOrder(retry, back);
    hostMessage_->hide();
    column->addWidget(hostMessage_);

    // Shown only when the family has no member for this sign-in, or its account
    // cannot be read: either way the steps cannot go on, and only a log-out helps.
    userMessage_ = new QWidget(content);
    auto* userColumn = postLoginMessagePanel(userMessage_, u"tid_post_login_no_user"_s, u"no_family_user"_s);
    userMessageText_ = userMessage_->findChild<QLabel*>(u"tid_post_login_no_user_message"_s);
    auto* logOut = new ProgressButton({.testId = u"page_post_login::log_out"_s,
                                       .onPressed =
                                           [this] {
                                               if (mounted() && dependencies_.signOut) dependencies_.signOut();
                                           },
                                       .style = ButtonStyles::PRIMARY_WHITE(),
                                       .text = locText(u"global"_s, u"log_out"_s),
                                       .width = 295},
                                      userMessage_);
    logOut_ = logOut;
    userColumn->addWidget(logOut, 0, Qt::AlignHCenter);
    userMessage_->hide();
    column->addWidget(userMessage_);
    column->addStretch(1);
    column->addSpacing(48);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(UIExtension::wrapGradientNew(content));
    // After the page is up: the navigator is still placing it while it is built.
    afterFrame(this, [this] { postInit(); });
}

DesktopPostLogin::~DesktopPostLogin() { subscriptions_.clear(); }

QString DesktopPostLogin::statusText() const { return status_->text(); }

bool DesktopPostLogin::showsHostMessage() const { return !hostMessage_->isHidden(); }

bool DesktopPostLogin::showsUserMessage() const { return !userMessage_->isHidden(); }

// A page the navigator took off its stack waits for its deletion: it no longer acts.
bool DesktopPostLogin::mounted() const { return parentWidget() != nullptr; }

void DesktopPostLogin::postInit() {
    if (!mounted() || started_) return;
    started_ = true;
    guarded(this, dependencies_.handleUser(), [this](bool usable) {
        if (!mounted()) return;
        if (!usable) {
            dependencies_.navigateToSplash();
            return;
        }
        subscriptions_.add(
            postLoginListenOnce(dependencies_.account, [this](const Account& account) { setAccount(account); }));
        subscriptions_.add(
            postLoginListenOnce(dependencies_.loggedUser, [this](const User& user) { setLoggedUser(user); }));
        // A sign-in the family has no member for would leave the page waiting for ever.
        if (dependencies_.signedInUserMissing)
            subscriptions_.add(dependencies_.signedInUserMissing([this](const std::optional<bool>& missing) {
                userMissing_ = missing.value_or(false);
                updateUserMessage();
            }));
        // Likewise an account that cannot be read.
        if (dependencies_.accountError)
            subscriptions_.add(dependencies_.accountError([this](const std::optional<QString>& error) {
                accountUnreadable_ = error.has_value();
                updateUserMessage();
            }));
    });
}

void DesktopPostLogin::setAccount(const Account& account) {
    account_ = account;
    updateUserMessage();
    checkOnboarding();
}

void DesktopPostLogin::setLoggedUser(const User& user) {
    user_ = user;
    updateUserMessage();
    checkOnboarding();
}

void DesktopPostLogin::checkOnboarding() {
    if (!account_ || !user_ || onboardingChecked_) return;
    onboardingChecked_ = true;
    guarded(this, dependencies_.isOnBoardRequired(*account_, *user_),
            [this](const std::optional<OnboardingEntity>& onboarding) {
                if (!mounted()) return;
                if (onboarding) {
                    dependencies_.replaceTo(u"/onboarding"_s);
                    return;
                }
                status_->setText(locText(kPostLoginPage, u"title_checking_device"_s));
                subscriptions_.add(postLoginListenOnce(
                    dependencies_.devices, [this](const std::vector<Device>& list) { setListOfDevices(list); }));
            });
}

void DesktopPostLogin::setListOfDevices(std::vector<Device> devices) {
    devices_ = std::move(devices);
    fetchAndUpdateDevice();
}

void DesktopPostLogin::fetchAndUpdateDevice() {
    // Retry presses while the host is asked again start nothing more.
    if (!mounted() || fetching_) return;
    fetching_ = true;
    showHostMessage(false);
    guarded(this, dependencies_.fetchDeviceInfo(), [this](const platform::Expected<QString>& answer) {
        fetching_ = false;
        if (!mounted()) return;
        const std::optional<Device> localDevice = postLoginLocalDevice(answer, dependencies_.now());
        if (!localDevice) {
            showHostMessage(true);
            return;
        }
        if (devices_) setDevice(*devices_, *localDevice);
    });
}

void DesktopPostLogin::setDevice(const std::vector<Device>& devices, const Device& localDevice) {
    const Device* found = nullptr;
    if (localDevice.legacyId && !localDevice.legacyId->isEmpty()) {
        for (const Device& device : devices)
            if (device.id == *localDevice.legacyId) found = &device;
        if (found) dependencies_.storeDeviceId(found->id);
    }
    if (!found)
        for (const Device& device : devices)
            if (device.id == localDevice.id) found = &device;
    if (!found) {
        if (!mounted()) return;
        dependencies_.logInfo(u"Device not found in DB, redirecting to setup device screen"_s);
        dependencies_.openSetupDevice(localDevice);
        return;
    }
    onPostLoginEnd(*found);
}

void DesktopPostLogin::onPostLoginEnd(const Device& device) {
    dependencies_.selectDevice(device.id);
    dependencies_.setupRestoringScript(device.enableTimeTracking ? device.enableTimeTracking
                                                                 : std::optional<bool>(device.childDevice));
    if (!dependencies_.selectionComplete()) {
        dependencies_.logInfo(u"Avatar is not selected -> redirecting to select user view + locking screen"_s);
        dependencies_.lockScreens();
        if (mounted()) dependencies_.replaceTo(u"/desktop_select_user"_s);
        return;
    }
    if (mounted()) dependencies_.navigateToDashboard();
}

void DesktopPostLogin::showHostMessage(bool shown) {
    hostMessage_->setVisible(shown);
    spinner_->setVisible(!shown);
    status_->setVisible(!shown);
    // Laid out now, so the page is right in the frame that follows.
    hostMessage_->parentWidget()->layout()->activate();
    if (shown) retry_->setFocus(Qt::OtherFocusReason);
}

void DesktopPostLogin::updateUserMessage() {
    QString textKey;
    if (accountUnreadable_ && !account_)
        textKey = u"account_unreadable"_s;
    else if (userMissing_ && !user_)
        textKey = u"no_family_user"_s;
    const bool shown = !textKey.isEmpty();
    if (shown) {
        userMessageText_->setText(locText(kPostLoginPage, textKey));
        userMessageText_->setMinimumHeight(userMessageText_->heightForWidth(userMessageText_->width()));
    }
    if (shown == showsUserMessage()) return;
    userMessage_->setVisible(shown);
    spinner_->setVisible(!shown);
    status_->setVisible(!shown);
    userMessage_->parentWidget()->layout()->activate();
    if (shown) logOut_->setFocus(Qt::OtherFocusReason);
}

void DesktopPostLogin::backToStart() {
    if (mounted()) dependencies_.navigateToSplash();
}

void DesktopPostLogin::keyPressEvent(QKeyEvent* event) {
    // Only the host message has anything to press: Enter retries, Escape goes back.
    if (showsHostMessage()) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            fetchAndUpdateDevice();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            backToStart();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
