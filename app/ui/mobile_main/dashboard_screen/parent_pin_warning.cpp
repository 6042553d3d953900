/*
 * Keeps the latest avatar and user and shows a card while they call for a PIN. Each delivery goes
 * through onDataChanged, which creates or deletes the card. A tap runs a coroutine that asks for
 * the PIN, encodes it and writes it, and the outcome is told in a toast. The card is not removed
 * by the tap but by the user's next delivery that carries a PIN.
 */
#include "app/ui/mobile_main/dashboard_screen/parent_pin_warning.h"

#include "app/ui/mobile_main/dashboard_screen/side_column_card.h"
#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/theme/kit_colors.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"user_profile_menu"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kParentPinLockIcon = 0xe897;  // lock

// Asks for the PIN and, once one is confirmed, awaits its write: none when the pad was
// closed, else whether it was stored.
QCoro::Task<std::optional<bool>> parentPinChooseAndStore(ParentPinWarning::Dependencies deps, QWidget* from,
                                                         QString userId) {
    // The coroutine takes its parameters by value, so the dependencies and the user id live in its
    // frame and stay valid across both waits. The widget is used only here, before the first wait.
    auto asking = deps.chooseNewPin(from);
    const std::optional<QString> pin = co_await std::move(asking);
    if (!pin) co_return std::nullopt;
    const std::optional<QString> stored = User::encode(*pin);
    // A PIN that cannot be encoded, or a missing writer, counts as a failed save and not as a
    // closed pad, so the parent is told.
    if (!stored || !deps.updateUser) co_return false;
    auto writing = deps.updateUser(userId, platform::ValueMap{{u"pin"_s, platform::Value(*stored)}});
    const bool written = co_await std::move(writing);
    co_return std::optional<bool>(written);
}

}  // namespace

ParentPinWarning::ParentPinWarning(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Hidden before subscribing, because a source may deliver at once and that delivery may
    // already show the card. The layout has to exist by then too.
    hide();
    if (dependencies_.selectedAvatar)
        subscriptions_.add(dependencies_.selectedAvatar([this](const std::optional<Avatar>& avatar) {
            avatar_ = avatar;
            onDataChanged();
        }));
    if (dependencies_.selectedUser)
        subscriptions_.add(dependencies_.selectedUser([this](const std::optional<User>& user) {
            user_ = user;
            onDataChanged();
        }));
}

ParentPinWarning::~ParentPinWarning() { subscriptions_.clear(); }

bool ParentPinWarning::shows(const std::optional<Avatar>& avatar, const std::optional<User>& user) {
    // A missing avatar or user gives false, so the card does not flash up while either is still
    // unknown. An empty PIN counts the same as none.
    return avatar && avatar->isAdmin() && user && (!user->pin || user->pin->isEmpty());
}

void ParentPinWarning::onDataChanged() {
    const bool wanted = shows(avatar_, user_);
    // Acts only on a change, so repeated deliveries neither add a second card nor replace the one
    // on show.
    if (wanted == bool(card_)) return;
    if (!wanted) {
        // card_ is a QPointer and turns null with the delete, which is what the comparison above
        // relies on next time.
        delete card_;
        hide();
        return;
    }
    card_ = new SideColumnCard({.color = KitColors::kGold,
                                .icon = kParentPinLockIcon,
                                .title = loc(u"popup_title_secure_with_pin"_s),
                                .subtitle = loc(u"set_pin"_s, u"page_user"_s),
                                .titleTestId = u"tid_parent_pin_warning"_s},
                               this);
    layout()->addWidget(card_);
    connect(card_, &QAbstractButton::clicked, this, &ParentPinWarning::onTap);
    show();
}

void ParentPinWarning::onTap() {
    if (!dependencies_.chooseNewPin || !user_) return;
    // The user read when the card was tapped is the one whose PIN is written.
    guarded(this, parentPinChooseAndStore(dependencies_, this, user_->id), [this](const std::optional<bool>& stored) {
        // An empty result means the pad was closed without a PIN, which needs no message.
        if (!stored || !dependencies_.showToast) return;
        // Told only once the write is known: on failure the card stays and says so.
        if (*stored)
            dependencies_.showToast(loc(u"new_pin_set"_s, u"mobile_pin_verify"_s), ToastType::SUCCESS);
        else
            dependencies_.showToast(loc(u"new_pin_not_saved"_s, u"mobile_pin_verify"_s), ToastType::ERROR);
    });
}
