/*
 * Edits the block list of user ids in one device's record. The avatars and the devices source each
 * feed a cached copy and then call rebuild(), which shows a spinner until both copies are there
 * and afterwards draws one card per member. A quick choice replaces the stored list as a whole,
 * while a card changes one id in it. Both go out through updateDevice and leave device_ as it is,
 * so isAllowed() gives the new answer once the devices source has delivered the changed record.
 */
#include "app/ui/mobile_device/device_user_tab.h"

#include "app/enum/user_type.h"
#include "app/model/registered_avatars_group_extension.h"
#include "app/widget/prod/mode_member_card.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/prod/waiting_screen.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kUserTabGroupGlyph = 0xe7ef;

}  // namespace

DeviceUserTab::DeviceUserTab(Dependencies dependencies, QString deviceId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), deviceId_(std::move(deviceId)) {
    setObjectName(u"tid_device_user_tab"_s);
    stack_ = new QStackedLayout(this);
    spinner_ = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, this);
    stack_->addWidget(spinner_);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget(scroll);
    scroll->setWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    picker_ = new InputDropdownField<RegisteredAvatarsGroup>(
        {.label = locText(u"edit_mode"_s, u"pre_select"_s),
         .items = {std::begin(RegisteredAvatarsGroupExtension::kOffered),
                   std::end(RegisteredAvatarsGroupExtension::kOffered)},
         .onChanged = [this](const RegisteredAvatarsGroup& group) { quickSelect(group); },
         .itemLabel = [](const RegisteredAvatarsGroup& group) { return RegisteredAvatarsGroupExtension::title(group); },
         .id = u"edit_mode::pre_select"_s,
         .prefixIcon = InputField::makeIcon(kUserTabGroupGlyph)},
        body_);
    column->addWidget(picker_);
    members_ = new QVBoxLayout;
    members_->setSpacing(12);
    column->addLayout(members_);
    column->addStretch(1);
    stack_->addWidget(scroll);

    // Both callbacks end in rebuild(), which needs stack_, spinner_ and members_, so the
    // subscriptions come after the widgets.
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // An unset delivery carries no list; the last known members stay on show.
            if (!avatars) return;
            avatars_ = avatars;
            rebuild();
        }));
    if (dependencies_.devices)
        subscriptions_.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            if (!devices) return;
            const auto found = std::find_if(devices->begin(), devices->end(),
                                            [this](const Device& device) { return device.id == deviceId_; });
            // A list without this device keeps the last known record, so the cards do not fall
            // back to the spinner.
            if (found != devices->end()) device_ = *found;
            rebuild();
        }));
    rebuild();
}

DeviceUserTab::~DeviceUserTab() = default;

// Collects the ids of those the group leaves out. For an admin A and two other members B and C,
// PARENTS gives B and C, CHILDREN gives A, NONE gives A, B and C, and ALL gives an empty list,
// which blocks nobody.
QStringList DeviceUserTab::blockedBy(RegisteredAvatarsGroup group, const std::vector<Avatar>& avatars) {
    QStringList blocked;
    for (const Avatar& avatar : avatars) {
        bool allowed = false;
        switch (group) {
        case RegisteredAvatarsGroup::ALL: allowed = true; break;
        case RegisteredAvatarsGroup::CHILDREN: allowed = !avatar.isAdmin(); break;
        case RegisteredAvatarsGroup::PARENTS: allowed = avatar.isAdmin(); break;
        case RegisteredAvatarsGroup::NONE: allowed = false; break;
        }
        if (!allowed) blocked.append(avatar.userId);
    }
    return blocked;
}

bool DeviceUserTab::isAllowed(const Avatar& avatar) const {
    // Without a record there is no list to be on, so the member counts as allowed; rebuild() makes
    // no cards in that state.
    if (!device_) return true;
    for (const platform::Value& id : device_->usersBlackList)
        if (id.toString() == avatar.userId) return false;
    return true;
}

void DeviceUserTab::quickSelect(RegisteredAvatarsGroup group) {
    // Remembered before the check below, so quickChoice() reports the choice even when there is
    // nothing to write yet.
    quickChoice_ = group;
    if (!avatars_ || !device_) return;
    platform::ValueList list;
    for (const QString& id : blockedBy(group, *avatars_)) list.push_back(id);
    // The choice replaces the list: ids of users who left the family go with it.
    if (dependencies_.updateDevice) dependencies_.updateDevice(deviceId_, {{u"usersBlackList"_s, std::move(list)}});
    if (dependencies_.showToast) dependencies_.showToast(locText(u"global"_s, u"message_save"_s), ToastType::SUCCESS);
}

void DeviceUserTab::toggleUser(const Avatar& avatar) {
    // The list holds user ids, so a member without one cannot be entered in it.
    if (!device_ || avatar.userId.isEmpty()) return;
    // A change of one member touches only that member's id, so a change made elsewhere
    // meanwhile stays.
    const platform::ValueList id{platform::Value(avatar.userId)};
    const platform::Value change = isAllowed(avatar) ? platform::Value::arrayUnion(id) : platform::Value::arrayRemove(id);
    if (dependencies_.updateDevice) dependencies_.updateDevice(deviceId_, {{u"usersBlackList"_s, change}});
    if (dependencies_.showToast) dependencies_.showToast(locText(u"global"_s, u"message_save"_s), ToastType::SUCCESS);
}

void DeviceUserTab::rebuild() {
    if (!avatars_ || !device_) {
        stack_->setCurrentWidget(spinner_);
        return;
    }
    // Index 1 is the scroll area, which the constructor adds after the spinner; keep that order.
    stack_->setCurrentIndex(1);
    // takeAt() hands the layout item over to the caller, but not the widget in it, so the two are
    // disposed of separately.
    while (QLayoutItem* item = members_->takeAt(0)) {
        // Out of the tree at once (a search finds only the new cards), deleted once the
        // click that may have asked for this rebuild has returned.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    for (const Avatar& avatar : *avatars_) {
        // The switch's own value is ignored: toggleUser() works out the direction from device_.
        // The avatar is captured by value because avatars_ may be replaced while the card still
        // exists.
        const ModeMemberCard member = ModeMemberCard::make(
            avatar, {.value = isAllowed(avatar), .onChanged = [this, avatar](bool) { toggleUser(avatar); }},
            [this, avatar] { toggleUser(avatar); }, body_);
        members_->addWidget(member.card);
    }
}
