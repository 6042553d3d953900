/*
 * Draws the panel from live sources. Each subscription stores what arrives in a member and then
 * calls relist(), or rebuild() directly when the list of members cannot have changed. relist()
 * filters the avatars into listed_ and ends in rebuild(), which replaces the whole content widget,
 * with a spinner in its place until isReady() holds. A tapped row goes through onTapAvatar(),
 * which asks for a PIN where there is one, and ends in the switchMode dependency; the person's own
 * mode button reaches the same dependency without a PIN.
 */
#include "app/ui/mobile_switch_user/mobile_switch_user_view.h"

#include "app/enum/user_type.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/panel_close_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/user_card/avatar_selector_row_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
QLabel* switchUserText(const QString& text, const QString& name, int pixelSize, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Qt would otherwise guess the format, and a member's name such as "<b>Tom</b>" would be shown
    // as markup.
    label->setTextFormat(Qt::PlainText);
    if (!name.isEmpty()) label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}
}  // namespace

MobileSwitchUserView::MobileSwitchUserView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_mobile_switch_user_view"_s);
    // The layout has to exist before the first subscription: rebuild() adds to it, and a source
    // may deliver while it is being subscribed to.
    new QVBoxLayout(this);
    auto& d = dependencies_;
    if (d.selectedDevice)
        subscriptions_.add(d.selectedDevice([this](const std::optional<Device>& device) {
            device_ = device;
            relist();
        }));
    if (d.users)
        subscriptions_.add(d.users([this](const std::optional<std::vector<User>>& users) {
            // Just the arrival is kept, as PINs are asked for through pinOfUser. An empty delivery
            // takes the panel back to the spinner.
            usersArrived_ = users.has_value();
            rebuild();
        }));
    if (d.usersError)
        subscriptions_.add(d.usersError([this](const std::optional<QString>& error) {
            usersError_ = error;
            rebuild();
        }));
    if (d.avatars)
        subscriptions_.add(d.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // Unlike the users, an empty delivery is ignored here and the last list stays.
            if (!avatars) return;
            avatars_ =
                dependencies_.sortAvatars
                    ? dependencies_.sortAvatars(*avatars, device_ ? std::optional<QString>(device_->id) : std::nullopt)
                    : *avatars;
            relist();
        }));
    if (d.selectedAvatar)
        subscriptions_.add(d.selectedAvatar([this](const std::optional<Avatar>& avatar) {
            currentAvatar_ = avatar;
            relist();
        }));
    if (d.selectedMode)
        subscriptions_.add(d.selectedMode([this](const std::optional<Profile>& mode) {
            // The mode affects just the colour of a button, so the list needs no new filtering.
            currentMode_ = mode;
            rebuild();
        }));
    // Makes the first content even when no source has delivered yet.
    relist();
}

// The callbacks write to members, so they are ended while the members still exist.
MobileSwitchUserView::~MobileSwitchUserView() { subscriptions_.clear(); }

QColor MobileSwitchUserView::switchModeColour() const { return currentMode_ ? currentMode_->bgColor : kNoModeColour; }

// Starts from an empty list each time, so a member taken off the blacklist comes back in the order
// of avatars_.
void MobileSwitchUserView::relist() {
    listed_.clear();
    if (avatars_) {
        for (const Avatar& avatar : *avatars_) {
            if (currentAvatar_ && avatar.id == currentAvatar_->id) continue;
            // The blacklist holds user ids, not avatar ids; entries that are not text match
            // nobody. With no device selected nobody is held back.
            const bool blacklisted =
                device_ &&
                std::any_of(device_->usersBlackList.begin(), device_->usersBlackList.end(),
                            [&](const platform::Value& v) { return v.asText() && *v.asText() == avatar.userId; });
            if (!blacklisted) listed_.push_back(avatar);
        }
    }
    rebuild();
}

void MobileSwitchUserView::onTapAvatar(const Avatar& tapped) {
    // Who has a PIN is known only from the users: before they arrive nobody goes on.
    if (!currentAvatar_ || handingOver_ || !usersArrived_) return;
    const PinSet pin = dependencies_.pinOfUser ? dependencies_.pinOfUser(tapped.userId) : PinSet();
    // Viewer and device are fixed at the tap: a new selection arriving while the PIN pad is open
    // does not change on whose behalf the mode is chosen.
    const QString viewer = currentAvatar_->id;
    const std::optional<QString> deviceId = dependencies_.deviceId ? dependencies_.deviceId() : std::nullopt;
    // Captures copies, since this may run long after the call has returned and the reference to
    // `tapped` has ended.
    auto open = [this, tapped, viewer, deviceId] {
        if (dependencies_.switchMode) dependencies_.switchMode(this, tapped.id, viewer, deviceId);
    };
    if (pin.isEmpty() || !dependencies_.provePin) {
        open();
        return;
    }
    // Set before provePin starts, so that further taps are ignored while the pad is open.
    handingOver_ = true;
    guarded(this, dependencies_.provePin(this, pin, *currentAvatar_, tapped), [this, open](bool proved) {
        // Cleared on either answer: after a refused PIN the next tap can start again.
        handingOver_ = false;
        if (proved) open();
    });
}

// The same avatar is both the one changed and the viewer.
void MobileSwitchUserView::switchOwnMode() {
    if (!currentAvatar_ || !dependencies_.switchMode) return;
    dependencies_.switchMode(this, currentAvatar_->id, currentAvatar_->id,
                             device_ ? std::optional<QString>(device_->id) : std::nullopt);
}

void MobileSwitchUserView::closePanel() {
    if (BlurredPopup* panel = BlurredPopup::containing(this)) panel->finish();
}

void MobileSwitchUserView::rebuild() {
    if (content_) {
        // The old content leaves the layout at once but is deleted later, because a rebuild can be
        // set off from a signal of one of its own children.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setSpacing(16);
    if (!isReady()) {
        auto* spinner = switchUserText(QString(), u"tid_switch_user_spinner"_s, 14, false, content_);
        spinner->setFixedSize(50, 50);
        spinner->setAccessibleName(locText(u"global"_s, u"loading"_s));
        column->addWidget(spinner, 0, Qt::AlignCenter);
        // Shown under the spinner; once everything has arrived an error no longer appears.
        if (usersError_) {
            auto* error = switchUserText(*usersError_, u"tid_switch_user_users_error"_s, 14, false, content_);
            error->setWordWrap(true);
            error->setAlignment(Qt::AlignCenter);
            column->addWidget(error);
        }
        return;
    }

    // From here on isReady() holds, so currentAvatar_ can be dereferenced.
    auto* header = new QHBoxLayout;
    header->addWidget(
        switchUserText(locText(u"global"_s, u"change_user"_s), u"tid_switch_user_title"_s, 20, true, content_), 1);
    auto* close = new PanelCloseButton(u"choose_bonus_close"_s, content_);
    connect(close, &QPushButton::clicked, this, [this] { closePanel(); });
    header->addWidget(close);
    column->addLayout(header);

    auto* current = new QHBoxLayout;
    current->addWidget(new AvatarImageWidgetNew({.avatar = currentAvatar_, .size = 48}, content_));
    auto* names = new QVBoxLayout;
    names->addWidget(switchUserText(currentAvatar_->name, u"tid_switch_user_current"_s, 16, true, content_));
    names->addWidget(switchUserText(UserTypeExt::title(currentAvatar_->userType), QString(), 14, false, content_));
    current->addLayout(names, 1);
    // Takes its colours when it is made, which is why a new mode rebuilds the content.
    auto* switchMode = new ProgressButton({.testId = u"drawer_mobile::menu_switch_mode"_s,
                                           .onPressed = [this] { switchOwnMode(); },
                                           .style = ButtonStyles::PRIMARY_WHITE_OUTLINED(),
                                           .text = locText(u"drawer_mobile"_s, u"menu_switch_mode"_s),
                                           .icon = char16_t(0xe863),  // autorenew
                                           .spinnerColor = switchModeColour(),
                                           .width = 120},
                                          content_);
    switchMode->setProperty("outlineColour", switchModeColour());
    current->addWidget(switchMode);
    column->addLayout(current);

    auto* divider = new QFrame(content_);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    for (const Avatar& avatar : listed_) {
        // The tap is queued so that the row's own handler has returned before anything can replace
        // the row. The avatar is captured by value because relist() empties listed_.
        column->addWidget(new AvatarSelectorRowWidget(
            u"tid_user_"_s + avatar.id, avatar,
            [this, avatar] {
                QMetaObject::invokeMethod(
                    this, [this, avatar] { onTapAvatar(avatar); }, Qt::QueuedConnection);
            },
            content_));
    }
    column->addStretch();
    auto* logOut = new ProgressButton({.testId = u"drawer_mobile::menu_log_me_out"_s,
                                       .onPressed =
                                           [this] {
                                               // Signing out closes every panel, this one too.
                                               if (!dependencies_.logMeOut) return;
                                               // Not awaited: nothing after it may touch the panel,
                                               // which can be gone by then.
                                               auto leaving = dependencies_.logMeOut();
                                               (void)leaving;
                                           },
                                       .style = ButtonStyles::PRIMARY_WHITE_ERROR(),
                                       .text = locText(u"drawer_mobile"_s, u"menu_log_me_out"_s),
                                       .width = 282},
                                      content_);
    column->addWidget(logOut, 0, Qt::AlignHCenter);
}
