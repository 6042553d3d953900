/*
 * Turns the first selected avatar into a dashboard, once. The constructor runs the supervision and
 * lock callbacks before it subscribes, so they come before any shell is made. Until an avatar
 * comes, a waiting screen fills the layout; setAvatar then swaps it for the widget of the factory
 * that fits the avatar.
 */
#include "app/ui/mobile_main/desktop_main_screen.h"

#include "app/widget/guarded.h"
#include "app/widget/prod/waiting_screen.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DesktopMainScreen::DesktopMainScreen(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_desktop_main_screen"_s);
    setAccessibleName(u"DesktopMainScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (dependencies_.startSupervision) dependencies_.startSupervision();
    if (dependencies_.installLockCallback) dependencies_.installLockCallback();
    if (dependencies_.selectedAvatar)
        subscriptions_.add(dependencies_.selectedAvatar([this](const std::optional<Avatar>& avatar) {
            // The first avatar stays: a change of person leaves this screen instead.
            if (avatar && !avatar_) setAvatar(*avatar);
        }));
    // A source that delivers while subscribing has already run setAvatar, so no waiting screen is
    // needed.
    if (avatar_) return;
    waiting_ = new WaitingScreen({.waitingClass = u"_DesktopMainScreenState"_s,
                                  .awaited = {std::nullopt},
                                  .background = DesktopBackgroundType::SOLID_WHITE,
                                  .signOut =
                                      [this] {
                                          if (dependencies_.signOut) guarded(this, dependencies_.signOut(), [] {});
                                      }},
                                 this);
    layout->addWidget(waiting_);
}

// Ends the subscription while the members its callback uses still exist.
DesktopMainScreen::~DesktopMainScreen() { subscriptions_.clear(); }

void DesktopMainScreen::setAvatar(const Avatar& avatar) {
    avatar_ = avatar;
    if (waiting_) {
        // A hidden widget takes no room in the layout, so the dashboard gets it all before the
        // deletion runs.
        waiting_->hide();
        waiting_->deleteLater();
    }
    const auto& make = avatar.isAdmin() ? dependencies_.makeParentShell : dependencies_.makeChildDashboard;
    dashboard_ = make ? make(avatar.id, this) : nullptr;
    if (dashboard_) layout()->addWidget(dashboard_);
}
