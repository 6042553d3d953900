/*
 * Takes a person from the list of avatars, past a PIN where they have one, to a choice of mode,
 * and stays on a spinner until that choice is carried out. pageState_ names the page on show; the
 * account, device, user and avatar streams fill the other members, and rebuild() replaces the
 * shown widgets from that state. A tap on an avatar leads through onTapAvatar() and, after any
 * PIN, navigateToModes() to onTapMode(), which stores a command and follows it until it is done,
 * has failed or has taken too long. Row taps and pad results are queued, because acting on them
 * removes the widget that reported them.
 */
#include "app/ui/mobile_select_user/desktop_select_user_view.h"

#include "app/enum/user_type.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"
#include "app/widget/user_card/avatar_selector_row_widget.h"
#include "app/widget/user_card/mode_selector_row_widget.h"
#include "platform/core/clock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kSelectUserPage = u"page_splash"_s;
// Object name of the row that leads to the parents' list. It belongs to no avatar; listedIds()
// reports the same row as "other".
const QString kSelectUserOtherId = u"tid_user_other"_s;
const QString kSelectUserLeftPicture = u":/assets/images/web_onboarding/signup_desktop_left.png"_s;
constexpr double kSelectUserListHeightShare = 0.64;

QString selectUserText(const QString& key, const QString& page = kSelectUserPage) { return locText(page, key); }

QLabel* selectUserLabel(const QString& text, const QString& name, int pixelSize, bool bold, QWidget* parent) {
    QLabel* label = UIExtension::gradientText(text, parent, pixelSize, bold);
    // Names typed by people end up in these labels, so markup characters in a name are shown as
    // typed and not read as formatting.
    label->setTextFormat(Qt::PlainText);
    // An empty name leaves the label without an object name, as with the words in front of the
    // log-out link.
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

// A page of the panel: its title, named `titleId`, over what the caller adds.
QVBoxLayout* selectUserTitledPage(QWidget* page, const QString& title, const QString& titleId) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(selectUserLabel(title, titleId, 28, true, page));
    return column;
}

// The family picture on the left, cut to fill its half.
class SelectUserLeftPicture : public QWidget {
public:
    // The picture is loaded once here; painting only scales it to the present size.
    explicit SelectUserLeftPicture(QWidget* parent) : QWidget(parent), picture_(kSelectUserLeftPicture) {
        setObjectName(u"tid_select_user_left_picture"_s);
        // Keeps a strip of the picture in view when the layout runs short of width.
        setMinimumWidth(120);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A picture that could not be loaded leaves a null pixmap; the gradient then fills the
        // half, so it is not left blank.
        if (picture_.isNull()) {
            QLinearGradient gradient(0, 0, width(), height());
            gradient.setColorAt(0, KitColors::kBackdropDark);
            gradient.setColorAt(1, KitColors::kStartGradientTop);
            painter.fillRect(rect(), gradient);
            return;
        }
        // Scaled until both sides are covered, then centred, with the overhang cut by the widget's
        // edge. A 400 x 300 picture in a 200 x 600 half becomes 800 x 600 and starts at x = -300,
        // so 300 pixels are lost on each side.
        const QSize scaled = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                           scaled.height());
        painter.drawPixmap(target, picture_);
    }

private:
    QPixmap picture_;
};

// The list's scroll area, held to a share of the window's height.
QScrollArea* selectUserScroll(QWidget* list, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the background fill of its widget on. With it left
    // on, the list would cover the gradient of the panel behind.
    list->setAutoFillBackground(false);
    const QWidget* window = parent->window();
    const int windowHeight = window && window != parent ? window->height() : 768;
    // The share has a floor of 200 pixels: a height of 800 allows 512, while 300 would give 192
    // and is raised to 200. It is a maximum, so a short list may take less.
    scroll->setMaximumHeight(std::max(200, int(windowHeight * kSelectUserListHeightShare)));
    return scroll;
}

}  // namespace

// The layout and the timer are made before the first subscription, so a source that delivers a
// value while it is being subscribed finds them ready. The rebuild at the end shows a page even
// when no source has delivered yet.
DesktopSelectUserView::DesktopSelectUserView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_desktop_select_user_view"_s);
    setAccessibleName(u"DesktopSelectUserView"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    waitTimer_ = new QTimer(this);
    // The timer runs only while a stored command is followed: onTapMode() starts it and
    // endModeChangeWait() stops it.
    waitTimer_->setInterval(1000);
    connect(waitTimer_, &QTimer::timeout, this, [this] { checkModeChangeWait(); });

    auto& d = dependencies_;
    if (d.account)
        subscriptions_.add(d.account([this](const std::optional<Account>&) {
            // Every account value locks the computer again; nothing here unlocks it.
            accountArrived_ = true;
            if (dependencies_.forceLock) dependencies_.forceLock();
            rebuild();
        }));
    if (d.selectedDevice)
        subscriptions_.add(d.selectedDevice([this](const std::optional<Device>& device) {
            device_ = device;
            rebuild();
        }));
    if (d.users)
        subscriptions_.add(d.users([this](const std::optional<std::vector<User>>& users) {
            // Gone again (another account): nobody is let in until the next list.
            usersArrived_ = users.has_value();
            // The page is set directly because a rebuild follows in any case; setPageState() would
            // build twice. The choice goes with it, so no PIN or mode list of the earlier account
            // is carried into the next one.
            if (!usersArrived_ && pageState_ != SelectUserPageState::SELECT_USER) {
                forgetChoice();
                pageState_ = SelectUserPageState::SELECT_USER;
            }
            rebuild();
        }));
    if (d.usersError)
        subscriptions_.add(d.usersError([this](const std::optional<QString>& error) {
            usersError_ = error;
            // The message appears on the waiting page alone, so any other page has no need to be
            // built again. The error is still kept for a later wait.
            if (isWaiting()) rebuild();
        }));
    if (d.avatars)
        subscriptions_.add(d.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // Unlike the users, avatars that go missing change nothing: the last list stays until
            // a new one comes.
            if (!avatars) return;
            avatars_ = dependencies_.sortAvatars ? dependencies_.sortAvatars(*avatars) : *avatars;
            rebuild();
        }));
    rebuild();
}

// The handlers hold a bare pointer to this view, so the subscriptions end here, while the members
// they write to still exist.
DesktopSelectUserView::~DesktopSelectUserView() {
    subscriptions_.clear();
    commandSubscription_ = {};
}

// Keeps what follows the last dot, so "PageState.SPINNER" gives "_PageState.SPINNER". A name
// without a dot is kept whole, since lastIndexOf() then returns -1 and the cut starts at 0.
QString DesktopSelectUserView::pageStateText(SelectUserPageState state) {
    const QString name = toString(state);
    return u"_PageState."_s + name.mid(name.lastIndexOf(u'.') + 1);
}

// Decides who may be tapped on the present page; buildUserList() and listedIds() both rely on it,
// so they agree. With Ann as the only admin, Ben as a child and Ann on the device's black list,
// the first page has Ben and the "other" row, and the parents' page has Ann.
DesktopSelectUserView::Listing DesktopSelectUserView::listing() const {
    Listing result;
    if (!avatars_) return result;
    // The parents' page lists the admins without asking the black list, so a parent barred from
    // the first page is still found here.
    if (pageState_ == SelectUserPageState::SELECT_ADMIN_USERS) {
        for (const Avatar& avatar : *avatars_)
            if (avatar.isAdmin()) result.rows.push_back(avatar);
        return result;
    }
    // Without this computer's record nobody is allowed: only the parents' way in is left.
    if (device_) {
        for (const Avatar& avatar : *avatars_) {
            // The black list holds user ids, not avatar ids. An entry that is not text matches
            // nobody.
            const bool blacklisted =
                std::any_of(device_->usersBlackList.begin(), device_->usersBlackList.end(),
                            [&](const platform::Value& v) { return v.asText() && *v.asText() == avatar.userId; });
            if (!blacklisted) result.rows.push_back(avatar);
        }
    }
    // The extra row is needed only when no admin can be tapped directly. With no rows at all
    // none_of is true, so the row is there for a computer without a record too.
    result.otherRow = std::none_of(result.rows.begin(), result.rows.end(), [](const Avatar& a) { return a.isAdmin(); });
    return result;
}

QStringList DesktopSelectUserView::listedIds() const {
    QStringList ids;
    const Listing listed = listing();
    for (const Avatar& avatar : listed.rows) ids.append(avatar.id);
    if (listed.otherRow) ids.append(u"other"_s);
    return ids;
}

// The page must be set before the rebuild, which compares it with builtFor_. Asking for a spinner
// that is already up therefore keeps the same widget instead of starting a new one.
void DesktopSelectUserView::setPageState(SelectUserPageState state) {
    pageState_ = state;
    rebuild();
}

// These four belong to one avatar and are dropped together, so the PIN, time or modes of one
// person never meet the avatar of the next.
void DesktopSelectUserView::forgetChoice() {
    chosenAvatar_.reset();
    chosenPin_.reset();
    timeLeft_.reset();
    allowedModes_.clear();
}

void DesktopSelectUserView::onTapAvatar(const Avatar& avatar) {
    // Who has a PIN is known only from the users: before they arrive nobody goes on.
    if (!usersArrived_) return;
    chosenPin_ = dependencies_.pinOfUser ? dependencies_.pinOfUser(avatar.userId) : std::nullopt;
    // An empty text counts as having no PIN, so the single test below chooses between the pad and
    // the modes.
    if (chosenPin_ && chosenPin_->isEmpty()) chosenPin_.reset();
    // Set before the page changes: setPageState() builds the pad at once, and buildPinPad() reads
    // the avatar from here.
    chosenAvatar_ = avatar;
    if (!chosenPin_) {
        navigateToModes(avatar);
        return;
    }
    setPageState(SelectUserPageState::PIN_VALIDATION);
}

// The admins listed next go through onTapAvatar() like anyone else, so a parent with a PIN still
// has to enter it.
void DesktopSelectUserView::onTapOther() { setPageState(SelectUserPageState::SELECT_ADMIN_USERS); }

// Reached once the person may go on: no PIN to ask, a PIN accepted, or a new one chosen. It works
// out time and modes for this avatar, then either shows the list or applies the only mode by
// itself.
void DesktopSelectUserView::navigateToModes(const Avatar& avatar) {
    setPageState(SelectUserPageState::SPINNER);
    auto& d = dependencies_;
    std::vector<Session> sessions;
    if (d.todaysSessions)
        for (const Session& session : d.todaysSessions())
            if (session.avatarId == avatar.id) sessions.push_back(session);
    // Newest first: sessions updated at 10:00, 12:00 and 11:00 come out as 12:00, 11:00, 10:00.
    // Equal times keep the order they were delivered in.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const Session& a, const Session& b) { return b.updatedAt < a.updatedAt; });
    const double tokens = d.tokensOf ? d.tokensOf(avatar.id) : 0.0;
    timeLeft_ = d.timeLeftToday ? d.timeLeftToday(avatar, sessions, tokens) : ModeAllowance::TimeLeft{0, 0};
    // The result is a snapshot. Later rebuilds of the mode list read the clock again but keep
    // these allowances, until an avatar is chosen anew.
    allowedModes_ =
        d.allowedModes
            ? d.allowedModes(avatar.id, device_, d.modeRules ? d.modeRules(avatar.id) : std::vector<ModeRule>(),
                             d.modes ? d.modes() : std::vector<Profile>(),
                             d.currentActivities ? d.currentActivities(avatar.id) : std::vector<Activity>(), sessions)
            : std::vector<ModeAllowance>();
    const QDateTime now = d.now ? d.now() : QDateTime::currentDateTimeUtc();
    // The list is skipped only when all three hold: one mode, an admin, and usable now. A child
    // with a single mode still sees the list, and so does an admin whose only mode is blocked at
    // the moment.
    if (allowedModes_.size() == 1 && avatar.isAdmin() && allowedModes_.front().isAvailableNow(*timeLeft_, now)) {
        const Profile only = allowedModes_.front().profile();
        if (d.showToast)
            d.showToast(
                StringExtensions::inject(locText(u"switch_mode"_s, u"auto_applying_mode_toast"_s), only.displayName()),
                ToastType::INFO);
        onTapMode(avatar, only);
        return;
    }
    setPageState(SelectUserPageState::SELECT_MODE);
}

void DesktopSelectUserView::onTapMode(const Avatar& avatar, const Profile& mode) {
    // A command that is still being followed bars another one. The spinner page alone is no bar,
    // because navigateToModes() comes here with the spinner already up when it applies the only
    // mode; the timer is not running then.
    if (pendingCommand_ || (pageState_ == SelectUserPageState::SPINNER && waitTimer_->isActive())) return;
    setPageState(SelectUserPageState::SPINNER);
    const auto& d = dependencies_;
    // The command needs this computer's id, so without its record the choice fails at once, with
    // the same message as a failed write.
    if (!device_ || !d.changeMode) {
        modeChangeFailed(locText(u"switch_mode"_s, u"change_mode_failed"_s));
        return;
    }
    const std::optional<Avatar> actor = d.selectedAvatar ? d.selectedAvatar() : std::nullopt;
    const QString deviceId = device_->id;
    auto writing = d.changeMode(actor, deviceId, avatar, deviceId, mode);
    guarded(this, std::move(writing), [this](const std::optional<QString>& id) {
        if (!id) {
            // Not stored: nothing will carry it out.
            modeChangeFailed(locText(u"switch_mode"_s, u"change_mode_failed"_s));
            return;
        }
        // The command processor opens the main screen, which replaces this one; until
        // then the command is followed, so a failure or a silence does not leave the
        // spinner up for good.
        pendingCommand_ = id;
        // Monotonic time, so setting the computer's clock neither cuts the wait short nor
        // stretches it. Without a clock there is no time limit, and only the followed command can
        // end the wait.
        waitStartedMicros_ =
            dependencies_.clock ? std::optional<qint64>(dependencies_.clock->monotonicMicros()) : std::nullopt;
        if (dependencies_.followAction)
            commandSubscription_ = dependencies_.followAction(
                *id, [this](const std::optional<Action>& command) { onCommandChanged(command); });
        // Asked again because followAction may already have reported the command as done during
        // the call above. The wait is then over, and a timer started now would run with nothing to
        // watch.
        if (pendingCommand_ && dependencies_.clock) waitTimer_->start();
    });
}

void DesktopSelectUserView::onCommandChanged(const std::optional<Action>& command) {
    // A report that comes after the wait has ended, for instance after a timeout, is ignored.
    if (!command || !pendingCommand_) return;
    // Failure is looked at first, so a command that carries both times counts as failed. The
    // handling is queued because this runs inside the subscription's callback and the page is
    // about to be replaced.
    if (command->failedAt) {
        const QString reason = command->failureReason.value_or(QString());
        QMetaObject::invokeMethod(
            this,
            [this, reason] {
                modeChangeFailed(StringExtensions::inject(selectUserText(u"mode_change_failed"_s), reason));
            },
            Qt::QueuedConnection);
        return;
    }
    // Carried out: the main screen is on its way.
    if (command->doneAt) endModeChangeWait();
}

void DesktopSelectUserView::checkModeChangeWait() {
    if (!pendingCommand_ || !waitStartedMicros_ || !dependencies_.clock) return;
    const qint64 waited = dependencies_.clock->monotonicMicros() - *waitStartedMicros_;
    // Reaching the limit exactly already counts as too long. The check runs once a second, so the
    // message may come about a second after the limit.
    if (waited < std::chrono::duration_cast<std::chrono::microseconds>(kModeChangeTimeout).count()) return;
    // Only the following ends here; the stored command is not withdrawn.
    modeChangeFailed(selectUserText(u"mode_change_timed_out"_s));
}

// Leaves the page alone, so after a success the spinner stays up. It also runs when a choice
// failed before anything was stored, and then finds nothing to end.
void DesktopSelectUserView::endModeChangeWait() {
    pendingCommand_.reset();
    waitStartedMicros_.reset();
    waitTimer_->stop();
    // Ended later: this may run inside the subscription's own callback.
    QMetaObject::invokeMethod(
        this, [ending = std::make_shared<platform::Subscription>(std::move(commandSubscription_))] {},
        Qt::QueuedConnection);
    // The running subscription has moved into the queued call and ends when that has run. The
    // member is made empty, ready for the next command.
    commandSubscription_ = {};
}

void DesktopSelectUserView::modeChangeFailed(const QString& text) {
    // The wait ends first, since a pending command would make onTapMode() turn away the next try.
    endModeChangeWait();
    if (dependencies_.showToast) dependencies_.showToast(text, ToastType::ERROR);
    // The avatar may have been forgotten meanwhile, when the users went away; then the person
    // starts over. Otherwise the mode list comes back with the allowances worked out earlier.
    setPageState(chosenAvatar_ ? SelectUserPageState::SELECT_MODE : SelectUserPageState::SELECT_USER);
}

void DesktopSelectUserView::onBack() {
    // The spinner offers no way back, because a mode change or a sign-out may be under way behind
    // it. From the other pages the way leads straight to the first list, not one step back: from
    // the modes it does not return to the PIN.
    if (pageState_ == SelectUserPageState::SELECT_USER || pageState_ == SelectUserPageState::SPINNER) return;
    forgetChoice();
    setPageState(SelectUserPageState::SELECT_USER);
}

void DesktopSelectUserView::logOut() {
    // The PIN question is a condition for leaving: without a way to ask it, the link does nothing.
    if (!dependencies_.askQuitPin) return;
    guarded(this, dependencies_.askQuitPin(this), [this](bool accepted) {
        if (!accepted) return;
        setPageState(SelectUserPageState::SPINNER);
        // The sign-out replaces this screen with the splash.
        if (dependencies_.signOut) guarded(this, dependencies_.signOut(), [] {});
    });
}

void DesktopSelectUserView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // The same pages on which the back button is visible. Elsewhere Escape goes on to the base
        // class, so a window around this view can still use it.
        if (pageState_ != SelectUserPageState::SELECT_USER && pageState_ != SelectUserPageState::SPINNER) {
            onBack();
            return;
        }
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        if (moveRowFocus(1)) return;
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        if (moveRowFocus(-1)) return;
        break;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

// rebuild() installs this filter on each avatar and mode row. True swallows the key; when no row
// has the focus, the key takes its normal way.
bool DesktopSelectUserView::eventFilter(QObject* watched, QEvent* event) {
    // The rows' arrows would otherwise scroll the list they lie in.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Down || key == Qt::Key_Right) && moveRowFocus(1)) return true;
        if ((key == Qt::Key_Up || key == Qt::Key_Left) && moveRowFocus(-1)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Answers whether the key was used, not whether the focus moved. With three rows and the focus on
// the last, index 2, a step of 1 gives 3: the focus stays and the answer is still true, so the
// list does not scroll instead.
bool DesktopSelectUserView::moveRowFocus(int step) {
    if (!content_) return false;
    std::vector<QWidget*> rows;
    // The rows come in the order they were built, which is their order from top to bottom.
    for (QWidget* child : content_->findChildren<QWidget*>())
        if (qobject_cast<AvatarSelectorRowWidget*>(child) || qobject_cast<ModeSelectorRowWidget*>(child))
            rows.push_back(child);
    QWidget* focus = focusWidget();
    // The focus may be on a control inside a row, and that counts as the row itself.
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [focus](QWidget* row) { return row == focus || row->isAncestorOf(focus); });
    if (at == rows.end()) return false;
    const auto index = (at - rows.begin()) + step;
    if (index < 0 || index >= qsizetype(rows.size())) return true;
    QWidget* next = rows[std::size_t(index)];
    next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Looks upwards for the nearest scroll area, so that a row outside the visible part is
    // scrolled into view.
    for (QWidget* up = next->parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(next);
            break;
        }
    return true;
}

// ---- Building ----

void DesktopSelectUserView::rebuild() {
    // A rebuild must not take the pad from under a PIN being typed, nor drop the spinner.
    const bool keepsItself = pageState_ == SelectUserPageState::PIN_VALIDATION ||
                             pageState_ == SelectUserPageState::SETUP_PIN || pageState_ == SelectUserPageState::SPINNER;
    // A page that keeps itself is still built the first time, because builtFor_ then names another
    // page. Waiting overrides this, so a pad does not stay up when the data behind it is gone.
    if (content_ && !isWaiting() && keepsItself && builtFor_ == pageState_) return;

    // Focus comes back to the control of the same name, so a stream's change does not
    // throw a keyboard user back to the start.
    QString focused;
    // Only a focus inside the old page is remembered. Rows are named by id, so the same person's
    // row is found again even when the order has changed.
    if (QWidget* focus = QApplication::focusWidget(); focus && content_ && content_->isAncestorOf(focus))
        focused = focus->objectName();

    if (content_) {
        // The language selector is made once and outlives the pages. It has to leave the old page
        // before that is deleted, or it would be deleted along with it as a child.
        if (langSelector_ && content_->isAncestorOf(langSelector_)) {
            langSelector_->hide();
            langSelector_->setParent(this);
        }
        // It may be inside one of its buttons' handlers: out of the tree now, gone later.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    if (isWaiting()) {
        // Forgets the built page, so that the end of the wait builds a new one even if pageState_
        // has not changed.
        builtFor_.reset();
        // A source that has delivered is given by name, one still missing is nullopt. With only
        // the avatars and the account there, the list is "List<Avatar>", "Account", nullopt.
        std::vector<std::optional<QString>> awaited{
            avatars_ ? std::optional<QString>(u"List<Avatar>"_s) : std::nullopt,
            accountArrived_ ? std::optional<QString>(u"Account"_s) : std::nullopt,
            usersArrived_ ? std::optional<QString>(u"List<User>"_s) : std::nullopt};
        auto* waiting = new WaitingScreen({.waitingClass = u"_DesktopSelectUserViewState"_s,
                                           .awaited = std::move(awaited),
                                           .background = DesktopBackgroundType::TRANSPARENT,
                                           .signOut =
                                               [this] {
                                                   if (dependencies_.signOut)
                                                       guarded(this, dependencies_.signOut(), [] {});
                                               }},
                                          nullptr);
        QWidget* shown = waiting;
        // The error goes below the waiting screen and does not replace it, so waiting and signing
        // out stay possible. The waiting screen takes the spare height.
        if (usersError_) {
            shown = new QWidget;
            auto* stack = new QVBoxLayout(shown);
            waiting->setParent(shown);
            stack->addWidget(waiting, 1);
            auto* error = new WarningLabel({.testId = u"tid_select_user_users_error"_s,
                                            .text = *usersError_,
                                            .color = KitColors::kOnColour,
                                            .backgroundColor = KitColors::kRed,
                                            .textAlign = Qt::AlignCenter},
                                           shown);
            error->setWordWrap(true);
            stack->addWidget(error);
        }
        content_ = UIExtension::wrapGradientNew(shown);
        content_->setParent(this);
        content_->setObjectName(u"tid_select_user_waiting"_s);
        layout_->addWidget(content_);
        return;
    }
    builtFor_ = pageState_;

    content_ = new QWidget(this);
    content_->setObjectName(u"tid_select_user_page"_s);
    auto* halves = new QHBoxLayout(content_);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);
    // This and the panel both have a stretch of 1, so they share the width evenly.
    halves->addWidget(new SelectUserLeftPicture(content_), 1);

    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    column->addWidget(buildTopRow(panel));

    auto* body = new QWidget(panel);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(16);
    // Together with the stretch after the page, this centres the content in the height left under
    // the top row.
    bodyColumn->addStretch(1);
    switch (pageState_) {
    case SelectUserPageState::SELECT_USER:
    case SelectUserPageState::SELECT_ADMIN_USERS: bodyColumn->addWidget(buildUserList(body)); break;
    case SelectUserPageState::PIN_VALIDATION:
    case SelectUserPageState::SETUP_PIN: bodyColumn->addWidget(buildPinPad(body), 0, Qt::AlignHCenter); break;
    case SelectUserPageState::SELECT_MODE: bodyColumn->addWidget(buildModeList(body)); break;
    case SelectUserPageState::SPINNER: {
        QLabel* spinner = WaitingScreen::makeSpinner(KitColors::kOnColour, body);
        spinner->setObjectName(u"tid_select_user_spinner"_s);
        spinner->setAccessibleName(locText(u"global"_s, u"loading"_s));
        bodyColumn->addWidget(spinner, 0, Qt::AlignHCenter);
        break;
    }
    }
    bodyColumn->addStretch(1);
    column->addWidget(body, 1);

    if (dependencies_.makeHelpButton)
        column->addWidget(dependencies_.makeHelpButton(HelpTargetScreen::SelectAvatar, panel), 0,
                          Qt::AlignRight | Qt::AlignBottom);

    QWidget* gradient = UIExtension::wrapGradientNew(panel);
    gradient->setObjectName(u"tid_select_user_panel"_s);
    halves->addWidget(gradient, 1);
    layout_->addWidget(content_);
    // The rows are new after each build, so the arrow-key filter has to be installed on them
    // again.
    for (QWidget* child : content_->findChildren<QWidget*>())
        if (qobject_cast<AvatarSelectorRowWidget*>(child) || qobject_cast<ModeSelectorRowWidget*>(child))
            child->installEventFilter(this);

    // When the new page has no control of that name, or one that takes no focus, the focus is not
    // set here.
    if (!focused.isEmpty())
        if (auto* again = content_->findChild<QWidget*>(focused); again && again->focusPolicy() != Qt::NoFocus)
            again->setFocus(Qt::OtherFocusReason);
}

QWidget* DesktopSelectUserView::buildTopRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* back = new ProgressButton({.testId = u"tid_select_user_back"_s,
                                     .onPressed = [this] { onBack(); },
                                     .style = ButtonStyles::PRIMARY_ICON_CIRCLE_BUTTON(),
                                     .icon = char16_t(0xe5c4),  // arrow_back
                                     .height = 58,
                                     .width = 58,
                                     .tooltip = locText(u"global"_s, u"back"_s)},
                                    row);
    back->setAccessibleName(locText(u"global"_s, u"back"_s));
    // Hidden where there is no way back, it keeps its place so the logo stays put.
    QSizePolicy keepPlace = back->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    back->setSizePolicy(keepPlace);
    back->setVisible(pageState_ != SelectUserPageState::SELECT_USER && pageState_ != SelectUserPageState::SPINNER);
    layout->addWidget(back);
    layout->addStretch(1);
    auto* logo = selectUserLabel(u"Kestrova"_s, u"tid_select_user_logo"_s, 28, true, row);
    logo->setFixedHeight(56);
    layout->addWidget(logo);
    layout->addStretch(1);
    // Made on the first page that has a top row and only moved on later ones. Its callback holds a
    // QPointer, so a call after this view has gone does nothing.
    if (!langSelector_ && dependencies_.makeLangSelector)
        langSelector_ = dependencies_.makeLangSelector(
            [self = QPointer<DesktopSelectUserView>(this)] {
                if (self) self->rebuild();
            },
            row);
    if (langSelector_) {
        layout->addWidget(langSelector_);
        // Needed because rebuild() hid the selector when it took it out of the previous page.
        langSelector_->show();
    }
    return row;
}

QWidget* DesktopSelectUserView::buildUserList(QWidget* parent) {
    auto* page = new QWidget(parent);
    QVBoxLayout* column = selectUserTitledPage(page, selectUserText(u"select_user"_s), u"tid_select_user_title"_s);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);
    const Listing listed = listing();
    // Taps act after the click's handler has returned: the rows are rebuilt by them.
    for (const Avatar& avatar : listed.rows)
        rows->addWidget(new AvatarSelectorRowWidget(
            u"tid_user_"_s + avatar.id, avatar,
            [this, avatar] {
                // The avatar is held as a copy: the listing it came from is gone by the time a tap
                // arrives.
                QMetaObject::invokeMethod(
                    this, [this, avatar] { onTapAvatar(avatar); }, Qt::QueuedConnection);
            },
            list));
    if (listed.otherRow) {
        // This avatar only lends a name and a look to the row; its tap goes to onTapOther() and
        // never passes it on as a chosen person.
        AvatarFields other;
        other.name = selectUserText(u"other"_s);
        other.userType = UserType::CHILD;
        rows->addWidget(new AvatarSelectorRowWidget(
            kSelectUserOtherId, Avatar(other),
            [this] {
                QMetaObject::invokeMethod(
                    this, [this] { onTapOther(); }, Qt::QueuedConnection);
            },
            list));
    }
    // Takes up the spare height, so a few rows stay together at the top.
    rows->addStretch(1);
    auto* scroll = selectUserScroll(list, page);
    scroll->setObjectName(u"tid_select_user_list"_s);
    column->addWidget(scroll);

    auto* logOutRow = new QHBoxLayout;
    logOutRow->addStretch(1);
    logOutRow->addWidget(selectUserLabel(selectUserText(u"logout_prefix"_s), QString(), 14, false, page));
    auto* link = new QPushButton(locText(u"global"_s, u"log_out"_s), page);
    link->setObjectName(u"global::log_out"_s);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(KitFonts::bold(14));
    QPalette palette = link->palette();
    palette.setColor(QPalette::ButtonText, KitColors::kOnColour);
    link->setPalette(palette);
    connect(link, &QPushButton::clicked, this, [this] { logOut(); });
    logOutRow->addWidget(link);
    logOutRow->addStretch(1);
    column->addLayout(logOutRow);
    return page;
}

QWidget* DesktopSelectUserView::buildModeList(QWidget* parent) {
    auto* page = new QWidget(parent);
    const QString name = chosenAvatar_ ? chosenAvatar_->name : QString();
    QVBoxLayout* column = selectUserTitledPage(
        page, StringExtensions::inject(selectUserText(u"select_mode_for"_s), name), u"tid_select_mode_title"_s);

    // One time is used for all rows and for the notice below, so they cannot disagree when a mode
    // opens or closes during the build.
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTimeUtc();
    const ModeAllowance::TimeLeft left = timeLeft();
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    for (const ModeAllowance& allowance : allowedModes_) {
        const Profile mode = allowance.profile();
        auto* row = new ModeSelectorRowWidget(
            {.mode = mode,
             .figures =
                 dependencies_.modeFigures ? dependencies_.modeFigures(allowance, left, now) : ModeDetailsFigures{},
             .onTap =
                 [this, mode] {
                     QMetaObject::invokeMethod(
                         this,
                         [this, mode] {
                             // Asked when the queued call runs, not when the row was tapped: in
                             // between, the users may have gone and taken the choice with them.
                             if (chosenAvatar_) onTapMode(*chosenAvatar_, mode);
                         },
                         Qt::QueuedConnection);
                 },
             .currentModeId = std::nullopt,
             .selectedModeId = std::nullopt,
             .viewerIsManager = false},
            list);
        row->setObjectName(u"tid_mode_"_s + mode.id.value_or(QString()));
        rows->addWidget(row);
    }
    rows->addStretch(1);
    auto* scroll = selectUserScroll(list, page);
    scroll->setObjectName(u"tid_select_mode_list"_s);
    column->addWidget(scroll);

    const bool anyAvailable = std::any_of(allowedModes_.begin(), allowedModes_.end(),
                                          [&](const ModeAllowance& m) { return m.isAvailableNow(left, now); });
    // The notice is for modes that exist but are all blocked now. With three modes and one of them
    // available it stays away, and an empty list gets none either.
    if (!allowedModes_.empty() && !anyAvailable)
        column->addWidget(
            new WarningLabel({.testId = u"tid_blocked_modes_info"_s,
                              .text = locText(u"switch_mode"_s, u"blocked_modes_available_to_use_tooltip"_s),
                              .color = KitColors::kPrimary,
                              .backgroundColor = KitColors::kSurface},
                             page));
    return page;
}

// Serves both PIN pages: checking the PIN of the chosen avatar, and choosing a new one after a
// forgotten PIN was verified. The callbacks set below decide where each of them leads.
QWidget* DesktopSelectUserView::buildPinPad(QWidget* parent) {
    const bool creation = pageState_ == SelectUserPageState::SETUP_PIN;
    const QString key = creation ? u"pin_creation"_s : u"pin_validation"_s;
    // Without a pad or an avatar an empty widget takes the place under the same name, so the page
    // has nothing to pass and only the way back remains.
    if (!dependencies_.makePinPad || !chosenAvatar_) {
        auto* missing = new QWidget(parent);
        missing->setObjectName(key);
        return missing;
    }
    // A copy for the callbacks, which then go on with the person the pad was built for even if
    // chosenAvatar_ changes.
    const Avatar avatar = *chosenAvatar_;
    // Creation passes an empty set although chosenPin_ still holds the forgotten PIN; checking
    // passes just that one PIN.
    PinPad pad{.pins = creation || !chosenPin_ ? PinSet() : PinSet({*chosenPin_}),
               .currentAvatar = dependencies_.selectedAvatar ? dependencies_.selectedAvatar() : std::nullopt,
               .avatar = avatar,
               .onSuccess = {},
               .onForgotPinVerified = {},
               .onNewPin = {}};
    // The pad reports from inside its own handlers, and the next page replaces it.
    if (creation) {
        // The new PIN is not asked for again: the same avatar goes straight on to its modes.
        pad.onNewPin = [this, avatar](const QString& pin) {
            if (dependencies_.saveNewPin) dependencies_.saveNewPin(avatar.userId, pin);
            if (dependencies_.showToast)
                dependencies_.showToast(locText(u"mobile_pin_verify"_s, u"new_pin_set"_s), ToastType::SUCCESS);
            QMetaObject::invokeMethod(
                this, [this, avatar] { navigateToModes(avatar); }, Qt::QueuedConnection);
        };
    } else {
        pad.onSuccess = [this, avatar] {
            QMetaObject::invokeMethod(
                this, [this, avatar] { navigateToModes(avatar); }, Qt::QueuedConnection);
        };
        // A verified person does not go on to the modes yet. The avatar stays chosen, and the next
        // page builds this pad again for creation.
        pad.onForgotPinVerified = [this] {
            QMetaObject::invokeMethod(
                this, [this] { setPageState(SelectUserPageState::SETUP_PIN); }, Qt::QueuedConnection);
        };
    }
    auto* holder = new QWidget(parent);
    holder->setObjectName(key);
    auto* inside = new QVBoxLayout(holder);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(dependencies_.makePinPad(std::move(pad), holder));
    return holder;
}
