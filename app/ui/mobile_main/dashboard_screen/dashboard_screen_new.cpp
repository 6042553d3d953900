/*
 * Runs the parent console's shell: a waiting screen until the account, avatar, user and mode are
 * all known, then a frame with top bar, side menu, page area and floating actions. postInit
 * subscribes to the sources, whose callbacks store their values through updState. refresh turns
 * that state into widgets, building or dropping the frame and swapping the page when the selected
 * request differs from the shown one. The screen also starts the dashboard tour once its
 * conditions hold, and turns incoming links into dialogs or routes.
 */
#include "app/ui/mobile_main/dashboard_screen/dashboard_screen_new.h"

#include "app/routing/openers.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/panels/scaffold_fixed.h"
#include "app/widget/retire_widget.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/kit_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"dashboard_screen"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr int kShellGap = 12;
constexpr int kShellBottomMargin = 24;

}  // namespace

// The base takes facts from the parameter before it is moved into dependencies_. The waiting
// screen goes up here so the layout has content before postInit runs.
DashboardScreenNew::DashboardScreenNew(Dependencies dependencies, QString avatarId, QWidget* parent)
    : BaseState(dependencies.facts, parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_dashboard_screen_new"_s);
    setAccessibleName(u"DashboardScreenNew"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    showWaiting();
}

// The callbacks capture this and write this class's fields, so they are dropped here, while those
// fields still exist.
DashboardScreenNew::~DashboardScreenNew() { subscriptions().clear(); }

QCoro::Task<void> DashboardScreenNew::postInit() {
    // Set before the pageRequest subscription, so a request delivered during subscribing replaces
    // the home page and is not overwritten by it.
    selected_ = PageRequest(u"/main"_s, {});
    if (dependencies_.learningCardReady)
        subscriptions().add(
            dependencies_.learningCardReady([this](const std::optional<int>&) { showDashboardCoachMarkIfReady(); }));
    // A request already waiting (the router's page route) wins over the home page.
    if (dependencies_.pageRequest)
        subscriptions().add(dependencies_.pageRequest([this](const std::optional<PageRequest>& request) {
            if (request) updState([this, request] { selected_ = *request; });
        }));
    if (dependencies_.account)
        subscriptions().add(dependencies_.account(
            [this](const std::optional<Account>& account) { updState([this, account] { account_ = account; }); }));
    if (dependencies_.avatars)
        subscriptions().add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // Stays empty when there is no list or the list lacks avatarId_. That clears avatar_,
            // so ready() turns false and refresh goes back to the waiting screen.
            std::optional<Avatar> mine;
            if (avatars)
                for (const Avatar& avatar : *avatars)
                    if (avatar.id == avatarId_) mine = avatar;
            updState([this, mine] { avatar_ = mine; });
        }));
    if (dependencies_.user)
        subscriptions().add(
            dependencies_.user([this](const std::optional<User>& user) { updState([this, user] { user_ = user; }); }));
    if (dependencies_.mode)
        subscriptions().add(dependencies_.mode(
            [this](const std::optional<Profile>& mode) { updState([this, mode] { mode_ = mode; }); }));
    // Links after the first frame, when there is something to open them over.
    if (dependencies_.links)
        QTimer::singleShot(0, this, [this] {
            subscriptions().add(dependencies_.links([this](const std::optional<QString>& link) { processLink(link); }));
        });
    // The parent's own session; its outcome shows through the session button and the lock.
    if (dependencies_.startSession) dependencies_.startSession();
    co_return;
}

bool DashboardScreenNew::ready() const { return initialized() && account_ && avatar_ && user_ && mode_; }

// Losing one of the needed values takes the whole frame down, and it is built anew when the value
// returns. While the frame stands, an update that leaves selected_ alone keeps the current page
// widget and whatever state it holds.
void DashboardScreenNew::refresh() {
    if (!ready()) {
        dropFrame();
        showWaiting();
        return;
    }
    if (!frame_) buildFrame();
    if (shownRequest_ != selected_) showSelectedPage();
}

void DashboardScreenNew::showWaiting() {
    retireWidget(waiting_);
    // Each slot carries the name of a value that has arrived and is empty for one still missing:
    // with just the account and user known, the list is Account, none, User, none. The list is
    // fixed when the screen is made, so showWaiting replaces the widget on every call.
    std::vector<std::optional<QString>> awaited{
        account_ ? std::optional(u"Account"_s) : std::nullopt, avatar_ ? std::optional(u"Avatar"_s) : std::nullopt,
        user_ ? std::optional(u"User"_s) : std::nullopt, mode_ ? std::optional(u"Profile"_s) : std::nullopt};
    waiting_ = new WaitingScreen({.waitingClass = u"_DashboardScreenContentState"_s,
                                  .awaited = std::move(awaited),
                                  .background = DesktopBackgroundType::TRANSPARENT,
                                  .signOut =
                                      [this] {
                                          if (dependencies_.signOut) guarded(this, dependencies_.signOut(), [] {});
                                      }},
                                 this);
    waiting_->setObjectName(u"tid_dashboard_waiting"_s);
    layout_->addWidget(waiting_);
}

// Builds the shell with an empty page area and empty floating host; refresh then calls
// showSelectedPage to fill both. Factories that are unset leave their part out.
void DashboardScreenNew::buildFrame() {
    retireWidget(waiting_);
    body_ = new QWidget;
    body_->setObjectName(u"tid_dashboard_body"_s);
    auto* centred = new QHBoxLayout(body_);
    centred->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(body_);
    column->setObjectName(u"tid_dashboard_column"_s);
    column->setMaximumWidth(kContentWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    centred->addStretch(0);
    // The column has the stretch and takes the width up to kContentWidth; beyond that the surplus
    // goes to the two side spacers, which keeps it centred.
    centred->addWidget(column, 1);
    centred->addStretch(0);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, kShellGap, 0, kShellBottomMargin);
    rows->setSpacing(kShellGap);
    QWidget* topBar = dependencies_.makeTopBar ? dependencies_.makeTopBar(column) : nullptr;
    // An empty widget stands in for a missing top bar, so the fixed height below still holds its
    // row.
    if (!topBar) topBar = new QWidget(column);
    topBar->setFixedHeight(kTopBarHeight);
    rows->addWidget(topBar);

    auto* row = new QWidget(column);
    row->setObjectName(u"tid_dashboard_body_row"_s);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(kShellGap);
    menuColumn_ = new SideMenuColumn(dependencies_.makeSideMenu, row);
    rowLayout->addWidget(menuColumn_);
    pageHost_ = new QWidget(row);
    pageHost_->setObjectName(u"tid_dashboard_page_area"_s);
    auto* pageLayout = new QVBoxLayout(pageHost_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(pageHost_, 1);
    rows->addWidget(row, 1);

    corner_ = dependencies_.makeUpdateAvailable ? dependencies_.makeUpdateAvailable(body_) : nullptr;
    // corner_ is a child of body_ but sits in no layout, so the resize events caught by this
    // filter are what position it.
    body_->installEventFilter(this);

    // A lasting host for the floating actions: they are swapped inside it on a page change without
    // touching the scaffold.
    fabHost_ = new QWidget;
    fabHost_->setObjectName(u"tid_dashboard_floating_actions"_s);
    auto* fabLayout = new QVBoxLayout(fabHost_);
    fabLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* offline = dependencies_.makeOfflineBar ? dependencies_.makeOfflineBar(nullptr) : nullptr;
    frame_ = new ScaffoldFixed({.backgroundColour = KitColors::kSurfaceGrey,
                                .body = body_,
                                .floatingActionButton = fabHost_,
                                .bottomSheet = offline},
                               this);
    frame_->setObjectName(u"tid_dashboard_frame"_s);
    layout_->addWidget(frame_);
    // With no shown request, the comparison in refresh differs from selected_ and the new frame
    // gets its page.
    shownRequest_.reset();
    rebuildSideMenu();
}

// Clears the pointers into the retired frame along with frame_ itself. rebuildSideMenu,
// rebuildFloatingActions, toggleSideMenu and placeCorner test them and do nothing until buildFrame
// sets them again.
void DashboardScreenNew::dropFrame() {
    if (!frame_) return;
    retireWidget(frame_);
    frame_ = nullptr;
    body_ = pageHost_ = fabHost_ = corner_ = nullptr;
    menuColumn_ = nullptr;
    shownRequest_.reset();
}

void DashboardScreenNew::showSelectedPage() {
    // Recorded before makePage runs, so a refresh set off while the page is being built sees no
    // difference and does not build it twice.
    shownRequest_ = selected_;
    retireWidget(page_);
    page_ = dependencies_.makePage ? dependencies_.makePage(selected_, pageHost_) : nullptr;
    if (page_) {
        pageHost_->layout()->addWidget(page_);
        page_->show();
    }
    rebuildSideMenu();
    rebuildFloatingActions();
}

void DashboardScreenNew::rebuildSideMenu() {
    if (menuColumn_) menuColumn_->draw(account_ ? account_->accountId : QString(), isSuperAdmin(), selected_.first);
}

void DashboardScreenNew::rebuildFloatingActions() {
    if (!fabHost_) return;
    retireWidget(floating_);
    floating_ =
        dependencies_.makeFloatingActions ? dependencies_.makeFloatingActions(selected_.first, fabHost_) : nullptr;
    if (floating_) {
        fabHost_->layout()->addWidget(floating_);
        floating_->show();
    }
    // The host's content has just changed size, or gone, so the host is fitted to it again.
    fabHost_->adjustSize();
}

void DashboardScreenNew::toggleSideMenu() {
    if (menuColumn_) menuColumn_->toggle();
}

bool DashboardScreenNew::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == body_) placeCorner();
    }
    return BaseState::eventFilter(watched, event);
}

// Puts the update notice in the bottom right corner of the body: a 200 by 40 notice in a 1000 by
// 700 body goes to (800, 660). It is sized first because the position depends on its size, and
// raised so the column does not cover it.
void DashboardScreenNew::placeCorner() {
    if (!corner_ || !body_) return;
    corner_->adjustSize();
    corner_->move(body_->width() - corner_->width(), body_->height() - corner_->height());
    corner_->raise();
}

// Called on each learningCardReady update. A failed check returns without setting coachMarkShown_,
// so a later update can try again; once the tour opens, this screen does not open it a second
// time.
void DashboardScreenNew::showDashboardCoachMarkIfReady() {
    if (coachMarkShown_) return;
    if (dependencies_.automationEnabled && dependencies_.automationEnabled()) return;
    if (selected_.first != u"/main") return;
    if (!user_ || !avatar_ || !avatar_->isAdmin()) return;
    if (user_->isDashboardCoachMarkShownDesktop()) return;
    if (!dependencies_.coachMarkTargetsLaidOut || !dependencies_.coachMarkTargetsLaidOut()) return;
    const auto& open = Openers::current().dashboardCoachMark;
    if (!open) return;
    coachMarkShown_ = true;
    // The callback holds copies of the flag writer and user id instead of this, so it can run
    // after the screen has gone and marks the user the tour was opened for. The flag is written
    // when the callback runs, not when the tour opens.
    open(this, [mark = dependencies_.markUserFlag, userId = user_->id] {
        if (mark) mark(userId, u"metadata."_s + QString::fromUtf16(kCoachMarkFlag));
    });
}

// Merges the link's ordinary query with one inside its fragment; on a clash the ordinary query
// wins. A link ending in ?mode=a#/y?mode=b&code=7 gives mode=a and code=7. Fragment values are
// carried over still encoded, leaving the decoding to whoever reads them.
QUrlQuery DashboardScreenNew::linkParameters(const QString& link) {
    const QUrl url(link);
    QUrlQuery parameters(url);
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    if (const qsizetype mark = fragment.indexOf(u'?'); mark >= 0)
        for (const auto& [key, value] : QUrlQuery(fragment.mid(mark + 1)).queryItems(QUrl::FullyEncoded))
            if (!parameters.hasQueryItem(key)) parameters.addQueryItem(key, value);
    return parameters;
}

// Handles the first match among password reset and one-off action and stops there; the two manager
// links are tested after them. The link is cleared before anything opens, so a handled link does
// not stay pending, and an empty value arriving after the clearing ends at the first check.
void DashboardScreenNew::processLink(const std::optional<QString>& link) {
    if (!link || link->isEmpty()) return;
    // Copied because link may refer to the very value that clear() resets, and the text is still
    // needed afterwards.
    const QString text = *link;
    const QUrlQuery query = linkParameters(text);
    auto clear = [this] {
        if (dependencies_.clearLink) dependencies_.clearLink();
    };
    if (query.queryItemValue(u"mode"_s) == u"resetPassword") {
        clear();
        if (dependencies_.showResetPassword)
            dependencies_.showResetPassword(this, query.queryItemValue(u"oobCode"_s, QUrl::FullyDecoded));
        return;
    }
    if (text.contains(u"/one-off-action")) {
        clear();
        if (dependencies_.showOneOffAction) dependencies_.showOneOffAction(this, query);
        return;
    }
    // Pushes the route for a manager and shows a toast to anyone else. The link is already cleared
    // by then, so a refused link is not tried again if the role changes later.
    auto asManager = [this](const QString& route, const platform::Value& arguments) {
        if (isManager()) {
            if (dependencies_.pushRoute) dependencies_.pushRoute(route, arguments);
        } else if (dependencies_.showToast) {
            dependencies_.showToast(this, loc(u"toast_not_parent_to_perform"_s));
        }
    };
    if (text.contains(u"/open-settings-notifications")) {
        clear();
        // The notifications tab (the fourth), for no avatar in particular.
        asManager(u"/mobile_avatar_settings"_s, platform::Value(platform::ValueMap{{u"tab"_s, platform::Value(3)}}));
    }
    if (text.contains(u"/qr_code_education")) {
        clear();
        // The route's argument is the decoded code itself, not a map as for the settings tab. A
        // link without a code passes an empty string.
        asManager(u"/mobile_link_device_view"_s, platform::Value(query.queryItemValue(u"code"_s, QUrl::FullyDecoded)));
    }
}
