/*
 * Shows one device as a title bar over tabs and lets the parent rename it, set its automatic
 * logout and PIN, log it out or delete it. postInit() subscribes to the avatars, the unhandled
 * actions and the devices, and their callbacks store what they deliver through updState(). From
 * that state refresh() picks the waiting page, the not-found page or the content, and fills the
 * general tab anew. Edits leave through the callbacks in dependencies_ and do not touch device_;
 * their result comes back with the next delivery of the devices source. The general and the box
 * tab are built here, the others by injected factories.
 */
#include "app/ui/mobile_device/mobile_device_detail_screen.h"

#include "app/extensions/string_extensions.h"
#include "app/input_formatters/filtering_text_input_formatter_extension.h"
#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/device_status_icon.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/prod/devices_text_widget.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kDeviceDetailDeleteGlyph = 0xe92e;  // delete outline
constexpr char16_t kDeviceDetailCloseGlyph = 0xe5cd;
constexpr char16_t kDeviceDetailLogoutGlyph = 0xe9ba;
constexpr char16_t kDeviceDetailPersonOffGlyph = 0xe510;
constexpr char16_t kDeviceDetailDevicesGlyph = 0xe1b1;

QString deviceText(const QString& key) { return locText(u"page_device_view"_s, key); }

QLabel* deviceDetailLabel(const QString& text, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// A label over a value, one of the details card's columns.
QWidget* deviceDetailColumn(const QString& label, const QString& value, const QString& id, QWidget* parent,
                            QWidget* lead = nullptr) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(2);
    auto* caption = deviceDetailLabel(label, column);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, KitColors::kTextSecondary);
    caption->setPalette(palette);
    layout->addWidget(caption);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // The lead widget, such as the status icon or the platform picture, is made without a parent;
    // the column adopts it here and so deletes it together with the card.
    if (lead) {
        lead->setParent(column);
        row->addWidget(lead);
    }
    auto* shown = deviceDetailLabel(value, column, true);
    shown->setObjectName(id);
    row->addWidget(shown, 1);
    layout->addLayout(row);
    return column;
}

// The platform's picture before its name: the glyph that stands for its drawing.
QLabel* deviceDetailPlatformPicture(const Device& device) {
    const char16_t glyph = DevicesTextWidget::platformGlyph(device.getOsImage(KitColors::kText));
    auto* picture = new QLabel;
    picture->setObjectName(u"tid_device_os_picture"_s);
    picture->setPixmap(MaterialIcons::icon(glyph, 18, KitColors::kText).pixmap(18, 18));
    picture->setFixedSize(18, 18);
    // A pixmap does not tell which glyph was drawn into it, so the code point is kept as a
    // readable property.
    picture->setProperty("glyph", int(glyph));
    return picture;
}

// Draws the glyph in the 20 pixel icon font onto a transparent 24 pixel square, which leaves a
// small margin around it.
QIcon deviceDetailGlyph(char16_t glyph) {
    QPixmap picture(24, 24);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(MaterialIcons::font(20));
    painter.setPen(KitColors::kTextGrey);
    painter.drawText(picture.rect(), Qt::AlignCenter, MaterialIcons::glyph(glyph));
    return QIcon(picture);
}

// Equal stretch gives both halves the same share of the width, so pairs stacked in the card line
// up as two columns.
QHBoxLayout* deviceDetailPair(QWidget* left, QWidget* right) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return row;
}

}  // namespace

// The base class is initialised first, so dependencies.facts is read before the whole struct is
// moved into dependencies_. Changing the base's argument to use dependencies_ would read a member
// that does not exist yet.
MobileDeviceDetailScreen::MobileDeviceDetailScreen(Dependencies dependencies, MobileDeviceDetailArguments arguments,
                                                   QWidget* parent)
    : BaseState(dependencies.facts, parent), dependencies_(std::move(dependencies)), arguments_(std::move(arguments)) {
    setObjectName(u"tid_device_detail_screen"_s);
    stack_ = new QStackedLayout(this);
    showWaiting();
}

MobileDeviceDetailScreen::~MobileDeviceDetailScreen() = default;

// The devices come last on purpose of order: onDevices() sets lookedUp_, which lets refresh()
// leave the waiting page. Sources that answer during the call have by then supplied the avatar
// names and the pending logouts.
QCoro::Task<void> MobileDeviceDetailScreen::postInit() {
    if (dependencies_.avatars)
        subscriptions().add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            updState([this, avatars] { avatars_ = avatars.value_or(std::vector<Avatar>{}); });
        }));
    if (dependencies_.unhandledActions)
        subscriptions().add(dependencies_.unhandledActions(
            [this](const std::optional<std::vector<Action>>& actions) { onActions(actions); }));
    if (dependencies_.devices)
        subscriptions().add(
            dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) { onDevices(devices); }));
    co_return;
}

// Unset means that the source has no answer yet, so the screen keeps waiting. An empty list, or
// one without this id, is an answer: lookedUp_ turns true with device_ empty, and refresh() shows
// the not-found page. This also covers a device that disappears while the screen is open.
void MobileDeviceDetailScreen::onDevices(const std::optional<std::vector<Device>>& devices) {
    if (!devices) return;
    const auto found = std::find_if(devices->begin(), devices->end(),
                                    [this](const Device& device) { return device.id == arguments_.deviceId; });
    // The record is copied into the closure, so nothing refers to the source's list afterwards.
    updState([this, device = found == devices->end() ? std::optional<Device>() : std::optional<Device>(*found)] {
        lookedUp_ = true;
        device_ = device;
    });
}

// Finds the logouts still waiting for this device. The first match of each kind wins, and that
// action is the one the cancel button hands back. When a later list has no match, the optional
// becomes empty and makeLogoutWidgets() offers the button again instead of the spinner row; an
// unset list counts as an empty one.
void MobileDeviceDetailScreen::onActions(const std::optional<std::vector<Action>>& actions) {
    std::optional<Action> account;
    std::optional<Action> avatar;
    for (const Action& action : actions.value_or(std::vector<Action>{})) {
        if (action.targetDeviceId != arguments_.deviceId) continue;
        if (!account && action.action == u"Device logout") account = action;
        if (!avatar && action.action == u"Avatar logout") avatar = action;
    }
    updState([this, account, avatar] {
        pendingAccountLogout_ = account;
        pendingAvatarLogout_ = avatar;
    });
}

QString MobileDeviceDetailScreen::platformName(PlatformEnum platform) {
    // There is no default label, so a compiler can point out a newly added platform. The return
    // below serves a value outside the enumeration.
    switch (platform) {
    case PlatformEnum::ANDROID: return u"Android"_s;
    case PlatformEnum::IOS: return u"iOS"_s;
    case PlatformEnum::MACOS: return u"macOS"_s;
    case PlatformEnum::WINDOWS: return u"Windows"_s;
    case PlatformEnum::WEB: return u"Web"_s;
    case PlatformEnum::KSBOX: return u"Kestrova Box"_s;
    }
    return {};
}

std::optional<QUrl> MobileDeviceDetailScreen::boxAdminUrl(const QString& address) {
    // The device reports the address itself: only a plain IP address becomes a link, so
    // a record cannot send the parent's browser anywhere else.
    QHostAddress host;
    // The length is tested before parsing, so an overlong text is turned away at once. A host name
    // such as "box.local" fails to parse, and "::1" parses but is dropped by the protocol check
    // below.
    if (address.size() > 45 || !host.setAddress(address)) return std::nullopt;
    if (host.protocol() != QAbstractSocket::IPv4Protocol) return std::nullopt;
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(host.toString());
    return url;
}

QString MobileDeviceDetailScreen::titleText() const {
    if (!device_) return {};
    // The id is optional twice over, as the callback may be unset and may return nothing. In both
    // cases the title falls back to the device's shortened name.
    const auto here = dependencies_.thisDeviceId ? dependencies_.thisDeviceId() : std::nullopt;
    if (here && *here == device_->id) return deviceText(u"this_app_settings"_s);
    return StringExtensions::truncateWithEllipsis(device_->name) + u" "_s + locText(u"global"_s, u"settings"_s);
}

QString MobileDeviceDetailScreen::tabTitle(TabKind kind) const {
    switch (kind) {
    case TabKind::general: return deviceText(u"general_tab_title"_s);
    case TabKind::users: return deviceText(u"user"_s);
    case TabKind::modes: return deviceText(u"modes"_s);
    case TabKind::box: return deviceText(u"tab_kestrova_box"_s);
    case TabKind::staff: return deviceText(u"super_admin_tab"_s);
    }
    return {};
}

QStringList MobileDeviceDetailScreen::tabTitles() const {
    QStringList titles;
    for (TabKind kind : tabKinds_) titles.append(tabTitle(kind));
    return titles;
}

// Works out which tabs the present state calls for, in display order. A phone seen without super
// admin rights gets three, a box seen with them gets five. rebuildTabs() compares the whole vector
// with tabKinds_, so the order counts as well as the content.
std::vector<MobileDeviceDetailScreen::TabKind> MobileDeviceDetailScreen::currentKinds() const {
    std::vector<TabKind> kinds{TabKind::general, TabKind::users, TabKind::modes};
    if (device_ && device_->isKestrovaBox()) kinds.push_back(TabKind::box);
    if (isSuperAdmin()) kinds.push_back(TabKind::staff);
    return kinds;
}

void MobileDeviceDetailScreen::showWaiting() {
    // The constructor calls this and refresh() calls it again while the device is unknown; the
    // check keeps a second page from being stacked on the first.
    if (waiting_) return;
    waiting_ = new WaitingScreen({.waitingClass = u"MobileDeviceDetailScreen"_s,
                                  .awaited = {std::nullopt},
                                  .background = DesktopBackgroundType::TRANSPARENT},
                                 this);
    stack_->addWidget(waiting_);
    stack_->setCurrentWidget(waiting_);
}

void MobileDeviceDetailScreen::showNotFound() {
    // Built at first need and then kept. If the device turns up again, refresh() simply switches
    // the stack back to the content.
    if (!notFound_) {
        notFound_ = new QWidget(this);
        notFound_->setObjectName(u"tid_device_not_found"_s);
        auto* column = new QVBoxLayout(notFound_);
        column->setContentsMargins(24, 24, 24, 24);
        column->addStretch();
        auto* icon = InputField::makeIcon(kDeviceDetailDevicesGlyph, 48, KitColors::kTextSecondary);
        icon->setParent(notFound_);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto* title = deviceDetailLabel(deviceText(u"device_not_found"_s), notFound_, true);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto* message = deviceDetailLabel(deviceText(u"device_not_found_message"_s), notFound_);
        message->setAlignment(Qt::AlignCenter);
        column->addWidget(message);
        auto* ok = DialogFrame::dialogButton(u"global::btn_big_ok"_s, locText(u"global"_s, u"btn_big_ok"_s),
                                             ButtonStyles::PRIMARY(), [this] { Q_EMIT closeRequested(); }, notFound_);
        column->addWidget(ok, 0, Qt::AlignHCenter);
        column->addStretch();
        stack_->addWidget(notFound_);
    }
    stack_->setCurrentWidget(notFound_);
}

// Brings the page in line with the state. The checks go from least to most known: not initialised
// or no device list yet, then a list without the device, then the content. Past the second check
// device_ is set, which buildContent() and fillGeneral() rely on.
void MobileDeviceDetailScreen::refresh() {
    if (!initialized() || !lookedUp_) {
        showWaiting();
        return;
    }
    if (waiting_) {
        // The waiting page is finished with once the first answer is in, so it is removed rather
        // than hidden; a missing device has a page of its own.
        stack_->removeWidget(waiting_);
        delete waiting_;
    }
    if (!device_) {
        showNotFound();
        return;
    }
    if (!content_) buildContent();
    stack_->setCurrentWidget(content_);
    title_->setText(titleText());
    // The tabs come before the filling: a changed set hands over new page builders, and
    // makeGeneralTab() resets the pointers that fillGeneral() works with.
    rebuildTabs();
    fillGeneral();
}

void MobileDeviceDetailScreen::buildContent() {
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 8, 8, 8);
    // Starts empty because refresh() sets the text right after the build and again on later
    // changes, such as a new name.
    title_ = TextT(
        u"tid_device_detail_title"_s, QString(),
        TextStyle{.color = KitColors::kText, .fontSize = 24, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
        content_);
    head->addWidget(title_, 1);
    auto* remove = new KsIconButton(
        {.glyph = kDeviceDetailDeleteGlyph,
         .onPressed = [this] { confirmDelete(); },
         .tooltip = StringExtensions::inject(deviceText(u"delete_device"_s), device_ ? device_->name : QString()),
         .color = KitColors::kDeleteMark},
        content_);
    remove->setObjectName(u"tid_device_delete"_s);
    head->addWidget(remove);
    auto* close = new KsIconButton({.glyph = kDeviceDetailCloseGlyph,
                                    .onPressed = [this] { Q_EMIT closeRequested(); },
                                    .tooltip = locText(u"global"_s, u"close"_s)},
                                   content_);
    close->setObjectName(u"tid_close"_s);
    head->addWidget(close);
    column->addLayout(head);
    column->addWidget(DialogFrame::divider(content_));
    // Recorded here so that the rebuildTabs() call that follows in refresh() finds no difference
    // and does not set the same tabs twice.
    tabKinds_ = currentKinds();
    std::vector<MaterialTab> tabs;
    std::vector<MaterialTabsNew::PageBuilder> pages;
    for (TabKind kind : tabKinds_) {
        MaterialTab tab{.label = tabTitle(kind)};
        if (kind == TabKind::staff) tab.colour = KitColors::kStaffTint;
        tabs.push_back(std::move(tab));
        // A page is passed as a builder rather than a widget. The kind is captured by value, since
        // the loop variable is gone by the time the builder may run.
        pages.push_back([this, kind] { return makeTab(kind); });
    }
    tabs_ = new MaterialTabsNew({.tabs = std::move(tabs), .pages = std::move(pages), .scrollable = true}, content_);
    tabs_->setObjectName(u"tid_device_detail_tabs"_s);
    column->addWidget(tabs_, 1);
    stack_->addWidget(content_);
}

void MobileDeviceDetailScreen::rebuildTabs() {
    const std::vector<TabKind> kinds = currentKinds();
    // Device updates come through here even when just a name has changed. An unchanged set leaves
    // the tab widget and its pages alone; a difference arises when the record starts or stops
    // being a box, or when the super admin rights change.
    if (kinds == tabKinds_) return;
    tabKinds_ = kinds;
    std::vector<MaterialTab> tabs;
    std::vector<MaterialTabsNew::PageBuilder> pages;
    for (TabKind kind : tabKinds_) {
        MaterialTab tab{.label = tabTitle(kind)};
        if (kind == TabKind::staff) tab.colour = KitColors::kStaffTint;
        tabs.push_back(std::move(tab));
        pages.push_back([this, kind] { return makeTab(kind); });
    }
    tabs_->setTabs(std::move(tabs), std::move(pages));
}

// Returns the page without a parent, so the caller of the builder has to take ownership. The kinds
// not handled in the first two lines go to a factory, with staff as the last branch: a new TabKind
// needs its own case here, or it would get the staff factory.
QWidget* MobileDeviceDetailScreen::makeTab(TabKind kind) {
    if (kind == TabKind::general) return makeGeneralTab();
    if (kind == TabKind::box) return makeBoxTab();
    const DeviceWidgetFactory* factory = kind == TabKind::users   ? &dependencies_.usersTab
                                         : kind == TabKind::modes ? &dependencies_.modesTab
                                                                  : &dependencies_.staffTab;
    // An unset factory and one that returns null end the same way, with a placeholder that shows
    // the tab's title.
    QWidget* tab = *factory ? (*factory)(arguments_.deviceId, nullptr) : nullptr;
    if (!tab) {
        auto* placeholder = deviceDetailLabel(tabTitle(kind), nullptr);
        placeholder->setObjectName(u"tid_device_tab_placeholder"_s);
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setMinimumHeight(120);
        tab = placeholder;
    }
    if (kind == TabKind::staff) {
        // A plain widget does not paint its palette's window colour unless it is told to, so
        // without this the tint below would have no effect.
        tab->setAutoFillBackground(true);
        QPalette palette = tab->palette();
        palette.setColor(QPalette::Window, KitColors::kStaffTint);
        tab->setPalette(palette);
    }
    return tab;
}

// Builds the scrolling page and makes it the one that fillGeneral() keeps up to date. It may run
// again when the tabs are set anew, hence the pointers replaced below.
QWidget* MobileDeviceDetailScreen::makeGeneralTab() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"tid_device_general_tab"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    if (dependencies_.healthWidget)
        if (QWidget* health = dependencies_.healthWidget(arguments_.deviceId, body)) column->addWidget(health);
    scroll->setWidget(body);
    generalScroll_ = scroll;
    generalColumn_ = column;
    // These may still point to widgets of an earlier page. Cleared, they make fillGeneral() build
    // a new card in this column instead of looking up the old one's position in it.
    detailsCard_ = nullptr;
    logoutWidgets_ = nullptr;
    fillGeneral();
    // Goes in after the first filling, which appends at count(). Later fillings insert at the
    // card's own index, so the stretch stays below them.
    column->addStretch();
    // The flag lets the jump to the bottom happen once per screen, even if the tab is built again.
    // The zero timer waits for the event loop, when the returned page can be in place, and is
    // dropped if the screen is destroyed first.
    if (arguments_.scrollToBottom && !scrollStarted_) {
        scrollStarted_ = true;
        QTimer::singleShot(0, this, [this] { startScrollToBottom(); });
    }
    return scroll;
}

// Runs from refresh() and from makeGeneralTab(), and does nothing until there is both a column and
// a device. It swaps the details card and the logout widgets for new ones without disturbing what
// lies above them.
void MobileDeviceDetailScreen::fillGeneral() {
    if (!generalColumn_ || !device_) return;
    const int at = detailsCard_ ? generalColumn_->indexOf(detailsCard_) : generalColumn_->count();
    // The details card keeps its fields while the parent types: it is built once per
    // tab, and only what the device list says anew changes it.
    if (!detailsCard_) {
        detailsCard_ = makeDetailsCard(generalColumn_->parentWidget());
        generalColumn_->insertWidget(at, detailsCard_);
    } else {
        QWidget* fresh = makeDetailsCard(generalColumn_->parentWidget());
        // Keep the focused field's widget: a rebuild would throw the cursor away.
        QWidget* focused = QApplication::focusWidget();
        // The focus check covers the whole card: while one of its fields is being edited, the new
        // card is thrown away and the old one keeps its values until a later filling finds the
        // focus elsewhere. This matters because an edit stored while typing can come back as a
        // device update.
        if (focused && detailsCard_->isAncestorOf(focused)) {
            delete fresh;
        } else {
            // The new card goes in before the old one is deleted, so the index taken above still
            // holds. With a health widget at 0 and the card at 1, the new card takes 1, the old
            // one moves to 2 and is deleted, and the logout widgets then go to 2.
            generalColumn_->insertWidget(at, fresh);
            delete detailsCard_;
            detailsCard_ = fresh;
        }
    }
    const int logoutAt = generalColumn_->indexOf(detailsCard_) + 1;
    delete logoutWidgets_;
    logoutWidgets_ = makeLogoutWidgets(generalColumn_->parentWidget());
    // Null means that no account is recorded as signed in on the device; the page then has no
    // logout part.
    if (logoutWidgets_) generalColumn_->insertWidget(logoutAt, logoutWidgets_);
}

QWidget* MobileDeviceDetailScreen::makeDetailsCard(QWidget* parent) {
    // This refers into device_, which the next update replaces while the card may live on. The
    // callbacks stored in the fields therefore capture copies or read device_ again, and must not
    // capture this reference.
    const Device& device = *device_;
    auto* card = new QWidget(parent);
    card->setObjectName(u"tid_device_details_card"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    const QString nameError = locText(u"app_constants"_s, u"error_message_name"_s);
    auto* name = new InputField(
        {.id = u"page_device_view::device_name"_s,
         .label = deviceText(u"device_name"_s),
         .initialValue = device.name,
         .onChanged =
             [this, lastName = std::make_shared<QString>(device.name)](const QString& text) {
                 // Runs as the text changes, so it drops blank text and a repeat of the text last
                 // sent. From "Tab", typing "Tab1" and going back to "Tab" gives two writes, as
                 // the comparison moves along with each write. The holder is shared because the
                 // lambda cannot change a value it captured by copy.
                 if (text.trimmed().isEmpty() || text == *lastName) return;
                 *lastName = text;
                 write({{u"name"_s, text}});
             },
         .validator = [nameError](const std::optional<QString>& value)
             -> std::optional<QString> {
             // The same blank test as in onChanged, so a name that shows the error is also one
             // that is not written.
             if (!value || value->trimmed().isEmpty()) return nameError;
             return std::nullopt;
         },
         .autovalidateMode = InputField::AutovalidateMode::onUserInteraction},
        card);
    column->addWidget(name);

    // The dash stays when no last user is recorded and also when that avatar is not among those
    // delivered so far.
    QString lastUser = u"—"_s;
    for (const Avatar& avatar : avatars_)
        if (device.lastSignedAvatarId && avatar.id == *device.lastSignedAvatarId) lastUser = avatar.name;
    // One reading of the clock serves both the status icon and the session text, so the two cannot
    // judge the session at different moments.
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
    const QDateTime localNow = dependencies_.localNow ? dependencies_.localNow() : QDateTime();
    const QString language = dependencies_.language ? dependencies_.language() : u"en"_s;
    auto* status = new DeviceStatusIcon(device.getSessionStatusEnumAt(now));
    column->addLayout(deviceDetailPair(
        deviceDetailColumn(deviceText(u"last_user"_s), lastUser, u"tid_device_avatar_name_"_s + device.name, card),
        deviceDetailColumn(deviceText(u"label_last_session"_s), device.getSessionStatusAt(now, localNow, language),
                           u"tid_device_last_session_"_s + device.name, card, status)));
    column->addLayout(deviceDetailPair(
        deviceDetailColumn(deviceText(u"label_ks_version"_s), device.getAppVersion(),
                           u"tid_device_app_version_"_s + device.name, card),
        deviceDetailColumn(deviceText(u"label_os"_s),
                           platformName(device.getPlatform()) + u" "_s + device.platformVersion,
                           u"tid_device_os_"_s + device.name, card, deviceDetailPlatformPicture(device))));
    const QString manufacturer =
        device.mobileData && device.mobileData->manufacturer ? *device.mobileData->manufacturer : u"—"_s;
    QString model = device.model.value_or(u"—"_s);
    // The size is added to whatever stands there: model "X1" with size "6.1" reads "X1 (6.1)", and
    // without a model it reads "— (6.1)".
    if (device.screenSize) model += u" ("_s + *device.screenSize + u")"_s;
    column->addLayout(deviceDetailPair(deviceDetailColumn(deviceText(u"label_manufacturer"_s), manufacturer,
                                                          u"tid_device_manufacturer_"_s + device.name, card),
                                       deviceDetailColumn(deviceText(u"label_model"_s), model,
                                                          u"tid_device_model_"_s + device.name, card)));

    if (!device.isKestrovaBox()) {
        column->addWidget(DialogFrame::divider(card));
        if (dependencies_.timeWidget)
            if (QWidget* time = dependencies_.timeWidget(device.id, card)) column->addWidget(time);
    }

    // This helper and the next capture by reference because they run before the method returns.
    // What the fields keep for later, the callback here and the field name below, is moved or
    // copied into them.
    const auto sharedSwitch = [&](bool value, std::function<void(bool)> onChanged) {
        auto* row = new SwitchTextField({.value = value,
                                         .onChanged = std::move(onChanged),
                                         .label = deviceText(u"allow_auto_logout_title"_s),
                                         .description = deviceText(u"allow_auto_logout_description"_s)},
                                        card);
        row->setObjectName(u"page_device_view::label_shared"_s);
        column->addWidget(DialogFrame::divider(card));
        column->addWidget(row);
    };
    const auto delayRow = [&](qint64 seconds, const QString& field) {
        auto* delay = new DurationField({.label = deviceText(u"logout_delay"_s),
                                         .onChanged = [this, field](qint64 chosen) { write({{field, chosen}}); },
                                         .seconds = seconds},
                                        card);
        delay->setObjectName(u"label_time_for_logout"_s);
        column->addWidget(delay);
    };
    const bool mixed = device.deviceUsageType == DeviceUsageType::MIXED;
    const bool mobileShared = device.mobileData && device.mobileData->shared.value_or(false);
    if (device.isMobile() && mixed) {
        // A phone without a logout delay gets kSharedLogoutSeconds in the same update as the flag,
        // so the record is not stored as shared with the delay missing. A delay already chosen,
        // say 300 seconds, is left as it is.
        const bool needsDelay = !device.mobileData || !device.mobileData->timeForLogout;
        sharedSwitch(mobileShared, [this, needsDelay](bool on) {
            platform::ValueMap fields{{u"mobileData.shared"_s, on}};
            if (needsDelay) fields.insert(u"mobileData.timeForLogout"_s, qint64(kSharedLogoutSeconds));
            write(fields);
        });
    }
    // The delay row depends on the stored flag and not on the usage type, so a shared phone that
    // is not MIXED shows the delay without the switch. mobileShared also implies that mobileData
    // is set, which the dereference below needs.
    if (mobileShared)
        delayRow(device.mobileData->timeForLogout.value_or(0), u"mobileData.timeForLogout"_s);
    const bool desktopShared = device.desktopData && device.desktopData->shared;
    // The desktop's delay is a plain number rather than an optional one, so the switch has no
    // default to send along with the flag.
    if (device.isDesktop() && mixed)
        sharedSwitch(desktopShared, [this](bool on) { write({{u"desktopData.shared"_s, on}}); });
    if (desktopShared) delayRow(device.desktopData->logoutTimeoutSeconds, u"desktopData.logoutTimeoutSeconds"_s);

    if (device.isDesktop()) {
        const QString pinError = locText(u"app_constants"_s, u"error_message_pin"_s);
        // The PIN stays hidden until the parent asks to see it; only valid new text is
        // stored, and never written to a log.
        auto lastPin = std::make_shared<QString>(device.unlockPin.value_or(QString()).trimmed());
        auto* pin = new InputField(
            {.id = u"page_device_view::device_quit_pin"_s,
             .label = deviceText(u"device_quit_pin"_s),
             .tooltip = locText(u"app_constants"_s, u"pin"_s),
             .initialValue = device.unlockPin.value_or(QString()),
             .onChanged =
                 [this, lastPin](const QString& text) {
                     const QString trimmed = text.trimmed();
                     // A PIN still too short is not sent, nor is the one last sent. Both tests use
                     // the trimmed text, as does the value that is stored.
                     if (trimmed.size() < kPinMinLength || trimmed == *lastPin) return;
                     *lastPin = trimmed;
                     // The card can outlast the record: device_ becomes empty when the device
                     // disappears from the list, while this field may still be on the hidden page.
                     if (!dependencies_.setUnlockPin || !device_) return;
                     // The PIN takes its own call instead of write() because the outcome is needed
                     // here: a failure shows a toast, while success stays silent.
                     guarded(this, dependencies_.setUnlockPin(device_->id, trimmed), [this](bool stored) {
                         if (!stored && dependencies_.showToast)
                             dependencies_.showToast(deviceText(u"quit_pin_not_saved"_s), ToastType::ERROR);
                     });
                 },
             .onChangedOnlyWhenValid = true,
             .obscureText = true,
             .validator = [pinError](const std::optional<QString>& value) -> std::optional<QString> {
                 // Uses the same limit on the trimmed text as onChanged, so the error and the
                 // refusal to store go together.
                 if (!value || value->trimmed().size() < kPinMinLength) return pinError;
                 return std::nullopt;
             },
             .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
             .maxLength = kPinMaxLength,
             .inputFormatter = new PatternInputFilter(QRegularExpression(u"[0-9]*"_s)),
             .inputMethodHints = Qt::ImhDigitsOnly},
            card);
        if (QLineEdit* line = pin->lineEdit()) {
            QAction* eye = line->addAction(deviceDetailGlyph(DialogIcons::kVisibility), QLineEdit::TrailingPosition);
            eye->setObjectName(u"tid_device_quit_pin_eye"_s);
            // The field is the connection's context, so the connection ends with it when the card
            // is replaced.
            QObject::connect(eye, &QAction::triggered, line, [line, eye] {
                // The present state is read from the echo mode instead of being kept in a flag of
                // its own. The icon stands for what the next press does: after revealing the PIN
                // it becomes the crossed-out one.
                const bool hidden = line->echoMode() == QLineEdit::Password;
                line->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
                eye->setIcon(deviceDetailGlyph(hidden ? DialogIcons::kVisibilityOff : DialogIcons::kVisibility));
            });
        }
        column->addWidget(pin);
    }
    return card;
}

// Offers the two logouts or shows that they are under way. With nothing pending there is the
// account button, plus the avatar button during a live session. A pending account logout replaces
// the first with a spinner row and hides the second; a pending avatar logout leaves the account
// button and adds its own row.
QWidget* MobileDeviceDetailScreen::makeLogoutWidgets(QWidget* parent) {
    const Device& device = *device_;
    if (!device.lastSignedAccountId) return nullptr;
    auto* box = new QWidget(parent);
    box->setObjectName(u"tid_device_logout_widgets"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    const auto pendingRow = [&](const QString& key, const Action& action) {
        auto* row = new QHBoxLayout;
        // A busy button without a press handler serves purely as the spinner.
        auto* spinner = new ProgressButton({.style = ButtonStyles::SECONDARY(), .busy = true, .width = 46}, box);
        row->addWidget(spinner);
        auto* label = deviceDetailLabel(deviceText(key), box);
        label->setObjectName(u"page_device_view::"_s + key);
        row->addWidget(label, 1);
        // The action is captured by value: onActions() may replace the pending optionals while
        // this row still exists, and the cancel has to name the action the row was built for.
        auto* cancel = new KsIconButton(
            {.glyph = kDeviceDetailCloseGlyph, .onPressed = [this, action] { cancelPending(action); },
             .color = KitColors::kRed},
            box);
        cancel->setObjectName(u"tid_cancel_"_s + key);
        row->addWidget(cancel);
        column->addLayout(row);
    };
    const auto logoutButton = [&](const QString& key, char16_t glyph, std::function<void()> onPressed) {
        auto* button = new ProgressButton({.testId = u"drawer_mobile::"_s + key,
                                           .onPressed = std::move(onPressed),
                                           .style = ButtonStyles::PRIMARY_WHITE_ERROR(),
                                           .text = locText(u"drawer_mobile"_s, key) + u" — "_s + device.name,
                                           .icon = glyph},
                                          box);
        column->addWidget(button);
    };
    if (!pendingAccountLogout_)
        logoutButton(u"menu_logout_account"_s, kDeviceDetailLogoutGlyph, [this] { confirmAccountLogout(); });
    else
        pendingRow(u"logging_out_from_account"_s, *pendingAccountLogout_);
    // Without session data, or with a finished session, there is no user to sign out, so the
    // avatar button is left out.
    const bool live = device.lastSessionInfo && !device.lastSessionInfo->finished;
    if (live && !pendingAccountLogout_ && !pendingAvatarLogout_)
        logoutButton(u"menu_logout_avatar"_s, kDeviceDetailPersonOffGlyph, [this] { logoutAvatar(); });
    // Does not ask for a live session, so a request can still be cancelled after the session has
    // ended.
    if (pendingAvatarLogout_) pendingRow(u"logging_out_avatar"_s, *pendingAvatarLogout_);
    return box;
}

QWidget* MobileDeviceDetailScreen::makeBoxTab() {
    auto* tab = new QWidget;
    tab->setObjectName(u"tid_device_box_tab"_s);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(16, 16, 16, 16);
    // Holds a share of the location data, so the addresses stay valid through the method. Without
    // a device the pointer is null and the tab shows just the no-data text.
    const std::shared_ptr<const DeviceLocationData> data = device_ ? device_->locationData : nullptr;
    if (data && data->ipAddressInternal) {
        auto* row = new QHBoxLayout;
        const QString address = *data->ipAddressInternal;
        row->addWidget(deviceDetailLabel(address + u" :"_s, tab));
        // An address that boxAdminUrl() turns down, such as an IPv6 one, still appears as text but
        // gets no link.
        if (const auto url = boxAdminUrl(address)) {
            // The label is rich text, so the translation is escaped before it goes into the
            // markup. The href is a mere placeholder that makes the text clickable; the real
            // address is captured in the handler below.
            auto* link = new QLabel(u"<a href=\"#\">"_s + deviceText(u"label_open_kestrova_box_admin"_s).toHtmlEscaped() +
                                        u"</a>"_s,
                                    tab);
            link->setObjectName(u"tid_box_admin_link"_s);
            QObject::connect(link, &QLabel::linkActivated, this, [this, url = *url] {
                if (dependencies_.openUrl) dependencies_.openUrl(url);
            });
            row->addWidget(link);
        }
        row->addStretch();
        column->addLayout(row);
    }
    if (data && data->ipAddressExternal) {
        auto* external = deviceDetailLabel(deviceText(u"external_address"_s) + u" "_s + *data->ipAddressExternal, tab);
        external->setObjectName(u"tid_box_external_address"_s);
        column->addWidget(external);
    }
    if (!data || !data->ipAddressInternal || !data->ipAddressExternal) {
        auto* none = deviceDetailLabel(deviceText(u"no_data_found"_s), tab);
        none->setObjectName(u"page_device_view::no_data_found"_s);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    }
    column->addStretch();
    return tab;
}

// The common way out for the edits of the details card, apart from the PIN. The map names just the
// changed fields. device_ is left alone, and the fields show the stored result when onDevices()
// brings the record back.
void MobileDeviceDetailScreen::write(const platform::ValueMap& fields) {
    if (dependencies_.updateDevice) dependencies_.updateDevice(arguments_.deviceId, fields);
}

void MobileDeviceDetailScreen::cancelPending(const Action& action) {
    if (dependencies_.cancelAction) dependencies_.cancelAction(action);
}

// Goes out at once, without the question that confirmAccountLogout() asks. The button turns into
// the spinner row when the unhandled actions source delivers the request.
void MobileDeviceDetailScreen::logoutAvatar() {
    if (dependencies_.avatarLogout) dependencies_.avatarLogout(arguments_.deviceId);
}

void MobileDeviceDetailScreen::confirmAccountLogout() {
    // The record is needed for the name in the question; the logout itself goes by
    // arguments_.deviceId.
    if (!device_) return;
    MobileConfirmDialog::Options options;
    options.title = locText(u"global"_s, u"warning_account_signout"_s);
    options.message = StringExtensions::inject(locText(u"global"_s, u"warning_account_signout_message_third_device"_s),
                                               device_->name);
    options.submitType = ConfirmDialogSubmitType::LOGOUT_DELAY;
    options.delaySeconds = 3;
    auto* dialog = new MobileConfirmDialog(std::move(options));
    dialog->setObjectName(u"tid_account_logout_dialog"_s);
    // The request is sent after the dialog has closed with yes, unlike the deletion below, which
    // runs while its dialog is still open.
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, dialog, {}), [this](bool confirmed) {
        if (confirmed && dependencies_.accountLogout) dependencies_.accountLogout(arguments_.deviceId);
    });
}

void MobileDeviceDetailScreen::confirmDelete() {
    // deleting_ is true while a deletion is running, so a second press on the delete button does
    // not open another dialog for the same device.
    if (!device_ || deleting_) return;
    // A copy, since the devices source may drop the record as soon as it is deleted, which empties
    // device_. The request and the closing message both still need it, the latter for the name.
    const Device device = *device_;
    MobileConfirmDialog::Options options;
    options.title = locText(u"global"_s, u"delete_device_confirm_title"_s);
    options.message =
        StringExtensions::inject(locText(u"global"_s, u"delete_device_confirm_message"_s), device.name);
    options.submitType = ConfirmDialogSubmitType::DELETE_DELAY;
    options.delaySeconds = 3;
    QPointer<MobileDeviceDetailScreen> self(this);
    // The record is gone before the dialog closes with yes; a failure keeps it open.
    options.onSubmit = [self, device]() -> QCoro::Task<bool> {
        // The captures live in the lambda object and not in the coroutine's frame, so both are
        // used up before the first wait. Code added after the co_await must not read them.
        if (!self) co_return false;
        auto deleting = self->deleteConfirmed(device);
        co_return co_await std::move(deleting);
    };
    auto* dialog = new MobileConfirmDialog(std::move(options));
    dialog->setObjectName(u"tid_delete_device_dialog"_s);
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, dialog, {}), [this, device](bool confirmed) {
        if (!confirmed) return;
        // Success is reported here and failure in deleteConfirmed(), so one attempt does not show
        // both messages.
        if (dependencies_.showToast)
            dependencies_.showToast(
                StringExtensions::inject(locText(u"report_issue_dialog"_s, u"issue_deleted"_s), device.name),
                ToastType::SUCCESS);
        // Comes last because a receiver may close the screen in response; nothing of this object
        // is used afterwards.
        Q_EMIT closeRequested();
    });
}

// Runs the deletion and tells the dialog whether it may close. The device is taken by value so
// that it lives in the coroutine's frame, whatever happens to the caller's copy during the wait.
QCoro::Task<bool> MobileDeviceDetailScreen::deleteConfirmed(Device device) {
    // With no way to delete, the answer is failure, and the dialog stays open.
    if (!dependencies_.deleteDevice) co_return false;
    deleting_ = true;
    QPointer<MobileDeviceDetailScreen> self(this);
    // Copied before the wait: the screen may be destroyed meanwhile, and a failed deletion should
    // still be reported. After the co_await, members are reached through self and not through
    // this.
    auto showToast = dependencies_.showToast;
    auto deleting = dependencies_.deleteDevice(device);
    const bool deleted = co_await std::move(deleting);
    if (self) self->deleting_ = false;
    if (!deleted && showToast) showToast(deviceText(u"delete_device_failed"_s), ToastType::ERROR);
    co_return deleted;
}

// Starts polling the general tab's scroll range, because the panels in it may fill in after the
// page is shown.
void MobileDeviceDetailScreen::startScrollToBottom() {
    scrollAttemptsLeft_ = kScrollAttempts;
    // No scroll range has this maximum, so the first attempt records the extent instead of taking
    // it for settled, unless the attempts have already run out.
    lastExtent_ = -1;
    auto* timer = new QTimer(this);
    timer->setInterval(kScrollAttemptMs);
    scrollTimer_ = timer;
    connect(timer, &QTimer::timeout, this, [this, timer] {
        // The timer is still sending its signal here, so it is deleted later rather than on the
        // spot.
        if (scrollAttempt()) timer->deleteLater();
    });
    timer->start();
}

// One tick of the polling; true means that the timer can go. With extents of 400, 650 and 650, the
// first two ticks just record and the third scrolls to 650. If the extent changes on each tick,
// the last attempt scrolls anyway, so the polling ends after kScrollAttempts ticks at the latest.
bool MobileDeviceDetailScreen::scrollAttempt() {
    // The page can be gone by now; true then ends the polling without scrolling.
    if (!generalScroll_) return true;
    QScrollBar* bar = generalScroll_->verticalScrollBar();
    const int extent = bar->maximum();
    --scrollAttemptsLeft_;
    // The panels above may still be growing: wait until the extent holds still.
    if (extent != lastExtent_ && scrollAttemptsLeft_ > 0) {
        lastExtent_ = extent;
        return false;
    }
    // The bar is the animation's parent, so the animation cannot outlive its target. With no start
    // value set it begins at the bar's present position, and it deletes itself when it stops.
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setEndValue(bar->maximum());
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}
