/*
 * Shows one of three contents: a waiting screen, a message for a child, or the parent frame with
 * top bar, side menu and page. Subscriptions made in postInit store the page request, avatar and
 * account, and refresh picks the content from them. The shown fields record what is on screen, so
 * refresh can replace just the page when only the request changed and the whole frame when the
 * staff flag or account name did. The version note lies outside the layouts and is placed by hand
 * whenever the frame is resized.
 */
#include "app/ui/mobile_main/web_main_screen.h"

#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/retire_widget.h"
#include "app/widget/theme/kit_colors.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWebGap = 12;
constexpr int kWebBottomMargin = 24;
constexpr int kWebVersionRight = 68;

// The button has only an icon, so the tip doubles as its accessible name.
QToolButton* webIconButton(const QString& id, char16_t icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(id);
    button->setIcon(MaterialIcons::icon(icon, 24, KitColors::kIconDark));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// The base is initialised before the members, so it reads the facts before the move takes the
// dependencies away.
WebMainScreen::WebMainScreen(Dependencies dependencies, QWidget* parent)
    : BaseState(dependencies.facts, parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_web_main_screen"_s);
    setAccessibleName(u"WebMainScreen"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    showContent(Shown::waiting);
}

// Ends the subscriptions while the fields their callbacks write still exist.
WebMainScreen::~WebMainScreen() { subscriptions().clear(); }

QCoro::Task<void> WebMainScreen::postInit() {
    if (dependencies_.pageRequest)
        subscriptions().add(dependencies_.pageRequest([this](const std::optional<PageRequest>& request) {
            // An empty request is ignored and the last page stays selected. An empty avatar or
            // account is stored below, and refresh then goes back to waiting. The lambdas capture
            // the value itself, not the reference they were given.
            if (request) updState([this, request] { selected_ = *request; });
        }));
    if (dependencies_.loggedAvatar)
        subscriptions().add(dependencies_.loggedAvatar(
            [this](const std::optional<Avatar>& avatar) { updState([this, avatar] { avatar_ = avatar; }); }));
    if (dependencies_.account)
        subscriptions().add(dependencies_.account(
            [this](const std::optional<Account>& account) { updState([this, account] { account_ = account; }); }));
    // Nothing is awaited; this makes the function a coroutine, so that it can return a Task.
    co_return;
}

void WebMainScreen::refresh() {
    // Both values are needed before anything else is decided; from here on avatar_ and account_
    // can be dereferenced.
    if (!avatar_ || !account_) {
        showContent(Shown::waiting);
        return;
    }
    if (!avatar_->isAdmin()) {
        showContent(Shown::child);
        return;
    }
    // A change of the staff flag or of the account's name draws the frame anew.
    if (shown_ != Shown::parent || shownForStaff_ != isSuperAdmin() || shownAccountName_ != account_->name)
        showContent(Shown::parent);
    // showContent empties shownRequest_, and an empty optional differs from every request, so a
    // new frame gets its page here too. With an unchanged frame and request nothing is done.
    if (shownRequest_ != selected_) showSelectedPage();
}

void WebMainScreen::showContent(Shown shown) {
    // The parent frame is exempt because refresh asks for it again just to have it redrawn with
    // new facts.
    if (shown == shown_ && shown != Shown::parent) return;
    retireWidget(content_);
    // These point into the frame being retired. Cleared here, they make showSelectedPage,
    // rebuildSideMenu and placeVersionNote do nothing until a new frame sets them.
    pageHost_ = versionNote_ = nullptr;
    menuColumn_ = nullptr;
    shownRequest_.reset();
    shown_ = shown;
    if (shown == Shown::waiting) {
        // A value that is there gives its name, a missing one an empty entry: if the account goes
        // away under a parent, the list is "Avatar" and none.
        std::vector<std::optional<QString>> awaited{avatar_ ? std::optional(u"Avatar"_s) : std::nullopt,
                                                    account_ ? std::optional(u"Account"_s) : std::nullopt};
        auto* waiting = new WaitingScreen({.waitingClass = u"_WebMainScreenState"_s,
                                           .awaited = std::move(awaited),
                                           .background = DesktopBackgroundType::SOLID_WHITE,
                                           .signOut =
                                               [this] {
                                                   if (dependencies_.signOut)
                                                       guarded(this, dependencies_.signOut(), [] {});
                                               }},
                                          this);
        waiting->setObjectName(u"tid_web_main_waiting"_s);
        content_ = waiting;
    } else if (shown == Shown::child) {
        // The web has no child dashboard yet; this message is not translated.
        auto* message = new QLabel(u"Kids dashboard is not available on web yet"_s, this);
        message->setObjectName(u"tid_web_child_message"_s);
        message->setAlignment(Qt::AlignCenter);
        message->setAutoFillBackground(true);
        QPalette white = message->palette();
        white.setColor(QPalette::Window, KitColors::kSurface);
        message->setPalette(white);
        content_ = message;
    } else {
        content_ = buildParentFrame();
    }
    layout_->addWidget(content_);
    content_->show();
}

QWidget* WebMainScreen::buildParentFrame() {
    // Kept as drawn, for refresh to compare with the current values.
    shownForStaff_ = isSuperAdmin();
    shownAccountName_ = account_ ? account_->name : QString();
    auto* frame = new QWidget(this);
    frame->setObjectName(u"tid_web_main_frame"_s);
    frame->setAutoFillBackground(true);
    QPalette grey = frame->palette();
    grey.setColor(QPalette::Window, KitColors::kSurfaceGrey);
    frame->setPalette(grey);
    auto* centred = new QHBoxLayout(frame);
    centred->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(frame);
    // In a wider window the column stops at this width and the layout centres it in the frame.
    column->setMaximumWidth(kContentWidth);
    centred->addWidget(column, 1);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, kWebBottomMargin);
    rows->setSpacing(0);
    staffBar_ = nullptr;
    // The bar is optional twice over: it needs a staff user and a factory, and the factory may
    // still return none. The rows below then move up.
    if (shownForStaff_ && dependencies_.makeStaffBar) {
        staffBar_ = dependencies_.makeStaffBar(column);
        if (staffBar_) {
            staffBar_->setFixedHeight(kStaffBarHeight);
            rows->addWidget(staffBar_);
        }
    }
    rows->addSpacing(kWebGap);

    auto* topBar = new QFrame(column);
    topBar->setObjectName(u"tid_web_top_bar"_s);
    topBar->setFixedHeight(kTopBarHeight);
    topBar->setAutoFillBackground(true);
    QPalette white = topBar->palette();
    white.setColor(QPalette::Window, KitColors::kSurface);
    topBar->setPalette(white);
    auto* bar = new QHBoxLayout(topBar);
    bar->setContentsMargins(16, 0, 16, 0);
    auto* home = webIconButton(u"tid_web_home"_s, 0xe88a, locText(u"drawer_mobile"_s, u"menu_home"_s), topBar);
    connect(home, &QToolButton::clicked, this, [this] {
        if (dependencies_.navigateToDashboard) dependencies_.navigateToDashboard();
    });
    bar->addWidget(home);
    auto* divider = new QFrame(topBar);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(32);
    bar->addWidget(divider);
    auto* name = new QLabel(shownAccountName_, topBar);
    name->setObjectName(u"tid_account_name"_s);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    bar->addWidget(name);
    bar->addStretch(1);
    auto* logOut =
        webIconButton(u"tid_web_log_out"_s, 0xe9ba, locText(u"drawer_mobile"_s, u"menu_log_me_out"_s), topBar);
    connect(logOut, &QToolButton::clicked, this, [this] {
        if (dependencies_.signOut) guarded(this, dependencies_.signOut(), [] {});
    });
    bar->addWidget(logOut);
    rows->addWidget(topBar);
    rows->addSpacing(kWebGap);

    auto* row = new QWidget(column);
    row->setObjectName(u"tid_web_body_row"_s);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(kWebGap);
    menuColumn_ = new SideMenuColumn(dependencies_.makeSideMenu, row);
    rowLayout->addWidget(menuColumn_);
    pageHost_ = new QWidget(row);
    pageHost_->setObjectName(u"tid_web_page_area"_s);
    auto* pageLayout = new QVBoxLayout(pageHost_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(pageHost_, 1);
    rows->addWidget(row, 1);

    // The version note lets taps through to the page beneath.
    versionNote_ = new QLabel(frame);
    versionNote_->setObjectName(u"tid_web_version_note"_s);
    versionNote_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QString note;
    // The build type is shown outside production only. The note is rich text, so the parts are
    // escaped to keep an angle bracket in them from starting a tag. Both go in with a single arg
    // call, so a percent sign in the first is not taken for a placeholder.
    if (!dependencies_.production)
        note += u"<b>%1</b> %2<br>"_s.arg(locText(u"update_available"_s, u"build_type"_s).toHtmlEscaped(),
                                          dependencies_.buildType.toHtmlEscaped());
    note += u"<b>%1</b> %2"_s.arg(locText(u"update_available"_s, u"version"_s).toHtmlEscaped(),
                                  dependencies_.version.toHtmlEscaped());
    static_cast<QLabel*>(versionNote_)->setText(note);
    QPalette faint = versionNote_->palette();
    faint.setColor(QPalette::WindowText, KitColors::withAlpha(KitColors::kText, 0.4));
    versionNote_->setPalette(faint);
    // content_ is set only after this method returns, so eventFilter acts on the resizes that
    // follow once showContent has stored the frame.
    frame->installEventFilter(this);
    rebuildSideMenu();
    return frame;
}

void WebMainScreen::showSelectedPage() {
    if (!pageHost_) return;
    // Recorded before the page is made, so a request for which the factory gives no page counts as
    // shown and is not tried again on each refresh.
    shownRequest_ = selected_;
    retireWidget(page_);
    page_ = dependencies_.makePage ? dependencies_.makePage(selected_, pageHost_) : nullptr;
    if (page_) {
        pageHost_->layout()->addWidget(page_);
        page_->show();
    }
    // The menu is given the selected route, so it is drawn again with each page.
    rebuildSideMenu();
}

void WebMainScreen::rebuildSideMenu() {
    if (menuColumn_) menuColumn_->draw(account_ ? account_->accountId : QString(), isSuperAdmin(), selected_.first);
}

void WebMainScreen::toggleSideMenu() {
    if (menuColumn_) menuColumn_->toggle();
}

bool WebMainScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (content_ && watched == content_.data()) placeVersionNote();
    }
    // The resize is only observed here; the event goes on, so the frame still handles it.
    return BaseState::eventFilter(watched, event);
}

void WebMainScreen::placeVersionNote() {
    if (!versionNote_ || !content_) return;
    // The size has to follow the text before the position is worked out from it. In a frame of
    // 1200 by 800 a note of 100 by 20 goes to x = 1200 - 68 - 100 = 1032 and y = 800 - 20 = 780.
    versionNote_->adjustSize();
    versionNote_->move(content_->width() - kWebVersionRight - versionNote_->width(),
                       content_->height() - versionNote_->height());
    versionNote_->raise();
}
