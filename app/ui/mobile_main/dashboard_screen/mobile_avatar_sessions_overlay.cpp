/*
 * Shows one avatar's sessions of a fixed range as day groups in a list, under a title that depends
 * on who is logged in. The constructor builds the widgets with an unset list; postInit() then
 * subscribes to the live sources, fixes the range and starts the session query. Answers are kept
 * as members (lookup tables by id, the avatar, the day groups), and refresh() derives the title
 * and the cards from them, so the sources may answer in any order. Clicks and Enter both end in
 * openSession(), and the panel never closes itself: it emits closeRequested().
 */
#include "app/ui/mobile_main/dashboard_screen/mobile_avatar_sessions_overlay.h"

#include "app/extensions/custom_date_range.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/table/grouped_list_view.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"child_style_sessions"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// Stands in the title for the name until the avatar list has delivered this avatar, and again if
// the avatar leaves that list.
const QString kUnknownName = u"?????"_s;
constexpr int kMaxContentHeight = 560;

}  // namespace

qint64 MobileAvatarSessionsOverlay::tokenSeconds(const Session& session) { return SessionCards::tokenSeconds(session); }

qint64 MobileAvatarSessionsOverlay::freeSeconds(const Session& session) { return SessionCards::freeSeconds(session); }

std::vector<MobileAvatarSessionsOverlay::DayGroup> MobileAvatarSessionsOverlay::groupByDay(
    std::vector<Session> sessions, const QDateTime& reference) {
    return SessionCards::groupByDay(std::move(sessions), reference);
}

// The base class is initialised before the members, so it reads dependencies.facts before the
// struct is moved into dependencies_.
MobileAvatarSessionsOverlay::MobileAvatarSessionsOverlay(Dependencies dependencies, QString avatarId, QWidget* parent)
    : BaseState(dependencies.facts, parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_sessions_overlay"_s);
    setAccessibleName(u"MobileAvatarSessionsOverlay"_s);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);

    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(24, 0, 12, 8);
    title_ = new QLabel(this);
    title_->setObjectName(u"tid_sessions_overlay_title"_s);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont = KitFonts::scaled(titleFont, 1.25);
    title_->setFont(titleFont);
    titleRow->addWidget(title_, 1);
    close_ = new QPushButton(u"\u2715"_s, this);
    close_->setObjectName(u"child_style_sessions_close"_s);
    close_->setToolTip(loc(u"close"_s, u"global"_s));
    close_->setAccessibleName(close_->toolTip());
    close_->setFlat(true);
    connect(close_, &QPushButton::clicked, this, &MobileAvatarSessionsOverlay::closeRequested);
    titleRow->addWidget(close_);
    layout->addLayout(titleRow);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    addManual_ = new QPushButton(u"+ "_s + loc(u"add_manual_session"_s), this);
    addManual_->setObjectName(u"tid_add_manual_session"_s);
    addManual_->setFlat(true);
    // Visibility is settled once, here. The click looks the opener up again and does nothing if it
    // is unset by then.
    addManual_->setVisible(bool(Openers::current().addManualSession));
    connect(addManual_, &QPushButton::clicked, this, [this] {
        if (const auto& open = Openers::current().addManualSession) open(this, avatarId_);
    });
    auto* linkRow = new QHBoxLayout();
    linkRow->setContentsMargins(16, 4, 16, 4);
    linkRow->addWidget(addManual_);
    linkRow->addStretch(1);
    layout->addLayout(linkRow);

    list_ = new GroupedListView(new SessionCards::Delegate(), true, this);
    list_->setMaximumHeight(kMaxContentHeight);
    list_->setMinimumHeight(240);
    list_->list().setAccessibleName(title());
    connect(&list_->list(), &QListView::clicked, this, &MobileAvatarSessionsOverlay::openSession);
    // Enter on the current row opens it as a click does (handled here, so a style that
    // activates rows on a single click never opens the detail twice).
    list_->list().installEventFilter(this);
    layout->addWidget(list_);
    // An unset value is not the same as an empty list: it says that no answer has come yet, and
    // refresh() passes it on as long as groups_ is unset.
    list_->setGroups(std::nullopt);
    title_->setText(title());
}

// The subscriptions are held by the base class, which is destroyed after this class's members.
// Their callbacks capture this and write to those members, so they must end here first.
MobileAvatarSessionsOverlay::~MobileAvatarSessionsOverlay() { subscriptions().clear(); }

// Until the logged avatar is known the title takes the "someone" form, even when the panel turns
// out to show the user's own sessions.
QString MobileAvatarSessionsOverlay::title() const {
    if (loggedAvatarId_ && *loggedAvatarId_ == avatarId_) return loc(u"my_sessions"_s);
    return StringExtensions::inject(loc(u"someone_sessions"_s), avatar_ ? avatar_->name : kUnknownName);
}

// Each source is optional and is skipped when unset. The callbacks copy their argument into the
// change given to updState(), so the change does not depend on the caller's reference staying
// alive.
QCoro::Task<void> MobileAvatarSessionsOverlay::postInit() {
    if (dependencies_.modes)
        subscriptions().add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            updState([this, modes] {
                // Rebuilt from empty on each answer, so a mode that was removed does not linger;
                // an unset answer empties the table. Modes without an id are left out, having no
                // key to be found by.
                modesById_.clear();
                for (const Profile& mode : modes.value_or(std::vector<Profile>{}))
                    if (mode.id) modesById_.insert(*mode.id, mode);
            });
        }));
    if (dependencies_.avatars)
        subscriptions().add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            updState([this, avatars] {
                // Reset before the search, so an avatar missing from the new list does not keep
                // its old name in the title.
                avatar_.reset();
                for (const Avatar& avatar : avatars.value_or(std::vector<Avatar>{}))
                    if (avatar.id == avatarId_) avatar_ = avatar;
            });
        }));
    if (dependencies_.devices)
        subscriptions().add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            updState([this, devices] {
                devicesById_.clear();
                for (const Device& device : devices.value_or(std::vector<Device>{}))
                    devicesById_.insert(device.id, device);
            });
        }));
    if (dependencies_.loggedAvatar)
        subscriptions().add(dependencies_.loggedAvatar([this](const std::optional<Avatar>& avatar) {
            updState([this, avatar] { loggedAvatarId_ = avatar ? std::optional<QString>(avatar->id) : std::nullopt; });
        }));
    // The range is that of the moment the panel opened.
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp{};
    const auto range = CustomDateRange::fromSelectionType(DateSelectionType::last_7_days, now);
    rangeStart_ = range->startDate();
    rangeEnd_ = range->endDate();
    // The query needs both ends of the range, so it comes after they are stored. When no
    // subscription is returned and no answer comes, groups_ stays unset.
    if (dependencies_.newestSessions && rangeStart_ && rangeEnd_) {
        auto subscription =
            dependencies_.newestSessions(avatarId_, *rangeStart_, *rangeEnd_, kSessionLimit,
                                         [this](const std::vector<Session>& sessions) { onSessions(sessions); });
        if (subscription) subscriptions().add(std::move(*subscription));
    }
    co_return;
}

// Day labels are relative to the moment the answer arrives, not to the opening of the panel, and
// stay as they are until the next answer. groups_ is set before updState(), which therefore gets
// no change to make.
void MobileAvatarSessionsOverlay::onSessions(const std::vector<Session>& sessions) {
    const QDateTime reference =
        TimestampExtensions::toDateTime(dependencies_.now ? dependencies_.now() : platform::Timestamp{});
    groups_ = groupByDay(sessions, reference);
    updState();
}

SessionCardData MobileAvatarSessionsOverlay::cardOf(const Session& session, const platform::Timestamp& now) const {
    return SessionCards::cardOf(session, now, modesById_, devicesById_);
}

// Cards are worked out anew from the stored groups and the current lookup tables, so a mode or
// device that arrives after the sessions still reaches its card without a new query or a new
// grouping.
void MobileAvatarSessionsOverlay::refresh() {
    title_->setText(title());
    list_->list().setAccessibleName(title_->text());
    // The list is rebuilt whole only when something it shows may have changed.
    if (!groups_) {
        list_->setGroups(std::nullopt);
        return;
    }
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp{};
    list_->setGroups(SessionCards::listGroupsOf(*groups_, now, modesById_, devicesById_));
}

// Shared by the click and the Enter key. With the key there may be no current row, which gives an
// invalid index, and the current row may be a day header, which carries no session.
void MobileAvatarSessionsOverlay::openSession(const QModelIndex& index) {
    // Only managers see a session's details; for anyone else a card is not a link.
    if (!index.isValid() || index.data(GroupedListView::IsHeaderRole).toBool() || !isManager()) return;
    const auto card = index.data(GroupedListView::ItemRole).value<SessionCardData>();
    if (const auto& open = Openers::current().sessionDetail) open(this, card.sessionId);
}

// Keys pressed while the list has focus go to the list view first, so Enter and Esc are taken
// here. Returning true keeps the view from handling them as well; other keys and other objects'
// events go on to the base class.
bool MobileAvatarSessionsOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (list_ && watched == &list_->list() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openSession(list_->list().currentIndex());
            return true;
        }
        if (key == Qt::Key_Escape) {
            Q_EMIT closeRequested();
            return true;
        }
    }
    return BaseState::eventFilter(watched, event);
}

// Covers Esc when the panel itself has focus, or when a focused child leaves the key unhandled.
void MobileAvatarSessionsOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    BaseState::keyPressEvent(event);
}
