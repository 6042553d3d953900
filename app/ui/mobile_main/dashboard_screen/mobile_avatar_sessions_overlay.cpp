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

const QString kUnknownName = u"?????"_s;
constexpr int kSessionCardHeight = 72;
constexpr int kSessionCardNoteHeight = 22;
constexpr int kMaxContentHeight = 560;

// Paints one session card per row: the mode line, the time line and the figures.
class SessionCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto card = index.data(GroupedListView::ItemRole).value<SessionCardData>();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect box = option.rect.adjusted(24, 8, -24, -8);
        painter->setPen(Qt::NoPen);
        painter->setBrush(KitColors::withAlpha(card.modeColour, 0.08));
        painter->drawRoundedRect(box, 8, 8);
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(KitColors::kPrimary, 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box, 8, 8);
        }
        const QRect inner = box.adjusted(12, 6, -12, -6);
        QFont font = option.font;
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(card.modeColour);
        const int line = QFontMetrics(font).height() + 4;
        painter->drawText(QRect(inner.left(), inner.top(), inner.width() - 90, line), Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(card.modeText, Qt::ElideRight, inner.width() - 90));
        if (card.illegally) {
            // The "limited" badge over the card's top-right corner.
            const QString text = locText(u"global"_s, u"limited"_s);
            const int width = QFontMetrics(font).horizontalAdvance(text) + 16;
            const QRect badge(box.right() - width, box.top() - 6, width, 20);
            painter->setPen(Qt::NoPen);
            painter->setBrush(KitColors::kSessionIllegal);
            painter->drawRoundedRect(badge, 10, 10);
            painter->setPen(KitColors::kOnColour);
            painter->drawText(badge, Qt::AlignCenter, text);
        } else if (card.status != SessionStatusEnum::FINISHED_NORMAL) {
            const QColor dot = card.status == SessionStatusEnum::LIVE           ? KitColors::kSessionLive
                               : card.status == SessionStatusEnum::LIVE_OFFLINE ? KitColors::kSessionOffline
                                                                                : KitColors::kSessionIllegal;
            painter->setPen(Qt::NoPen);
            painter->setBrush(dot);
            painter->drawEllipse(QRect(inner.right() - 10, inner.top() + line / 2 - 5, 10, 10));
        }
        font.setBold(false);
        painter->setFont(font);
        const QRect second(inner.left(), inner.top() + line, inner.width(), line);
        painter->setPen(card.timeColour);
        painter->drawText(second, Qt::AlignVCenter | Qt::AlignLeft, card.timeLine);
        painter->setPen(KitColors::kText);
        if (card.free) {
            painter->drawText(second, Qt::AlignVCenter | Qt::AlignRight, card.figures);
        } else {
            const QFontMetrics metrics(font);
            int right = second.right();
            for (const auto& [colour, text] : {std::pair{KitColors::kFreeTimeBlue, card.freeTime},
                                               std::pair{KitColors::kTokenGold, card.tokenTime}}) {
                const int width = metrics.horizontalAdvance(text);
                painter->setPen(KitColors::kText);
                painter->drawText(QRect(right - width, second.top(), width, second.height()), Qt::AlignVCenter, text);
                right -= width + 4;
                painter->setPen(Qt::NoPen);
                painter->setBrush(colour);
                painter->drawEllipse(QRect(right - 8, second.center().y() - 4, 8, 8));
                right -= 8 + 12;
            }
        }
        if (!card.note.isEmpty()) {
            painter->setPen(KitColors::kTextSecondary);
            painter->drawText(QRect(inner.left(), second.bottom(), inner.width(), kSessionCardNoteHeight),
                              Qt::AlignVCenter | Qt::AlignLeft,
                              locText(u"sessions_page"_s, u"session_note"_s) + u": "_s + card.note);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto card = index.data(GroupedListView::ItemRole).value<SessionCardData>();
        return {option.rect.width(), kSessionCardHeight + (card.note.isEmpty() ? 0 : kSessionCardNoteHeight)};
    }
};

}  // namespace

qint64 MobileAvatarSessionsOverlay::tokenSeconds(const Session& session) {
    return qint64(std::trunc(session.secondsOnPoints));
}

qint64 MobileAvatarSessionsOverlay::freeSeconds(const Session& session) {
    return qint64(std::trunc(session.secondsOffline + session.secondsOnline)) - tokenSeconds(session);
}

std::vector<MobileAvatarSessionsOverlay::DayGroup> MobileAvatarSessionsOverlay::groupByDay(
    std::vector<Session> sessions, const QDateTime& reference) {
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const Session& a, const Session& b) { return b.createdAt < a.createdAt; });
    std::vector<DayGroup> groups;
    QHash<QString, std::size_t> indexOfLabel;
    // Sessions of one calendar day share a label: the zone is consulted once per day, not
    // once per session.
    std::optional<platform::Timestamp> dayStart;
    std::optional<platform::Timestamp> nextDayStart;
    QString lastLabel;
    for (Session& session : sessions) {
        if (!dayStart || session.createdAt < *dayStart || !(session.createdAt < *nextDayStart)) {
            const QDateTime created = TimestampExtensions::toDateTime(session.createdAt);
            dayStart = platform::Timestamp::fromDateTime(QDateTime(created.date(), QTime(0, 0), created.timeZone()));
            nextDayStart = platform::Timestamp::fromDateTime(
                QDateTime(created.date().addDays(1), QTime(0, 0), created.timeZone()));
            lastLabel = TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(created, reference);
        }
        auto found = indexOfLabel.constFind(lastLabel);
        std::size_t at = 0;
        if (found == indexOfLabel.constEnd()) {
            at = groups.size();
            indexOfLabel.insert(lastLabel, at);
            groups.push_back({.label = lastLabel});
        } else {
            at = *found;
        }
        DayGroup& group = groups[at];
        group.tokenSeconds += tokenSeconds(session);
        group.freeSeconds += freeSeconds(session);
        group.sessions.push_back(std::move(session));
    }
    return groups;
}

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
    addManual_->setVisible(bool(Openers::current().addManualSession));
    connect(addManual_, &QPushButton::clicked, this, [this] {
        if (const auto& open = Openers::current().addManualSession) open(this, avatarId_);
    });
    auto* linkRow = new QHBoxLayout();
    linkRow->setContentsMargins(16, 4, 16, 4);
    linkRow->addWidget(addManual_);
    linkRow->addStretch(1);
    layout->addLayout(linkRow);

    list_ = new GroupedListView(new SessionCardDelegate(), true, this);
    list_->setMaximumHeight(kMaxContentHeight);
    list_->setMinimumHeight(240);
    list_->list().setAccessibleName(title());
    connect(&list_->list(), &QListView::clicked, this, &MobileAvatarSessionsOverlay::openSession);
    // Enter on the current row opens it as a click does (handled here, so a style that
    // activates rows on a single click never opens the detail twice).
    list_->list().installEventFilter(this);
    layout->addWidget(list_);
    list_->setGroups(std::nullopt);
    title_->setText(title());
}

MobileAvatarSessionsOverlay::~MobileAvatarSessionsOverlay() { subscriptions().clear(); }

QString MobileAvatarSessionsOverlay::title() const {
    if (loggedAvatarId_ && *loggedAvatarId_ == avatarId_) return loc(u"my_sessions"_s);
    return StringExtensions::inject(loc(u"someone_sessions"_s), avatar_ ? avatar_->name : kUnknownName);
}

QCoro::Task<void> MobileAvatarSessionsOverlay::postInit() {
    if (dependencies_.modes)
        subscriptions().add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            updState([this, modes] {
                modesById_.clear();
                for (const Profile& mode : modes.value_or(std::vector<Profile>{}))
                    if (mode.id) modesById_.insert(*mode.id, mode);
            });
        }));
    if (dependencies_.avatars)
        subscriptions().add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            updState([this, avatars] {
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
    if (dependencies_.newestSessions && rangeStart_ && rangeEnd_) {
        auto subscription =
            dependencies_.newestSessions(avatarId_, *rangeStart_, *rangeEnd_, kSessionLimit,
                                         [this](const std::vector<Session>& sessions) { onSessions(sessions); });
        if (subscription) subscriptions().add(std::move(*subscription));
    }
    co_return;
}

void MobileAvatarSessionsOverlay::onSessions(const std::vector<Session>& sessions) {
    const QDateTime reference =
        TimestampExtensions::toDateTime(dependencies_.now ? dependencies_.now() : platform::Timestamp{});
    groups_ = groupByDay(sessions, reference);
    updState();
}

SessionCardData MobileAvatarSessionsOverlay::cardOf(const Session& session, const platform::Timestamp& now) const {
    SessionCardData card;
    card.sessionId = session.id;
    const auto mode = modesById_.constFind(session.profileId);
    const bool hasMode = mode != modesById_.constEnd();
    card.modeColour = hasMode ? mode->bgColor : KitColors::kModeDefault;
    const auto device = devicesById_.constFind(session.deviceId);
    const QString devicePart = device != devicesById_.constEnd()
                                   ? StringExtensions::inject(locText(u"global"_s, u"on_device"_s), device->name)
                                   : QString();
    card.modeText = (hasMode ? mode->displayName() : kUnknownName) + u' ' + devicePart;
    card.status = session.getSessionStatusAt(now);
    card.illegally = session.illegally;
    const QString start = TZDateTimeExtensions::toFriendlyTime(TimestampExtensions::toDateTime(session.createdAt));
    QString end;
    switch (card.status) {
    case SessionStatusEnum::FINISHED_NORMAL:
    case SessionStatusEnum::FINISHED_ILLEGAL:
        end = TZDateTimeExtensions::toFriendlyTime(TimestampExtensions::toDateTime(session.updatedAt));
        break;
    case SessionStatusEnum::LIVE:
    case SessionStatusEnum::LIVE_ILLEGAL: end = SessionStatus::LIVE(); break;
    case SessionStatusEnum::LIVE_OFFLINE: end = SessionStatus::OFFLINE(); break;
    }
    card.timeLine = start + u" - "_s + end;
    switch (card.status) {
    case SessionStatusEnum::FINISHED_NORMAL: card.timeColour = KitColors::kText; break;
    case SessionStatusEnum::FINISHED_ILLEGAL:
    case SessionStatusEnum::LIVE_ILLEGAL: card.timeColour = KitColors::kSessionIllegal; break;
    case SessionStatusEnum::LIVE: card.timeColour = KitColors::kSessionLive; break;
    case SessionStatusEnum::LIVE_OFFLINE: card.timeColour = KitColors::kSessionOffline; break;
    }
    card.free = session.isFreeSession();
    card.tokenTime = IntExtensions::formatSecondsToHm(tokenSeconds(session));
    card.freeTime = IntExtensions::formatSecondsToHm(freeSeconds(session));
    if (card.free)
        card.figures = session.illegally ? u"\u2014"_s : loc(u"free_session_label"_s);
    else
        card.figures = card.tokenTime + u" / "_s + card.freeTime;
    if (session.info.note && !session.info.note->trimmed().isEmpty()) card.note = *session.info.note;
    return card;
}

void MobileAvatarSessionsOverlay::refresh() {
    title_->setText(title());
    list_->list().setAccessibleName(title_->text());
    // The list is rebuilt whole only when something it shows may have changed.
    if (!groups_) {
        list_->setGroups(std::nullopt);
        return;
    }
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp{};
    std::vector<GroupedListView::Group> shown;
    shown.reserve(groups_->size());
    for (const DayGroup& day : *groups_) {
        GroupedListView::Group group;
        group.header = day.label;
        group.totals = {{KitColors::kTokenGold, IntExtensions::formatSecondsToHm(day.tokenSeconds)},
                        {KitColors::kFreeTimeBlue, IntExtensions::formatSecondsToHm(day.freeSeconds)}};
        group.items.reserve(day.sessions.size());
        for (const Session& session : day.sessions) group.items.push_back(QVariant::fromValue(cardOf(session, now)));
        shown.push_back(std::move(group));
    }
    list_->setGroups(std::move(shown));
}

void MobileAvatarSessionsOverlay::openSession(const QModelIndex& index) {
    // Only managers see a session's details; for anyone else a card is not a link.
    if (!index.isValid() || index.data(GroupedListView::IsHeaderRole).toBool() || !isManager()) return;
    const auto card = index.data(GroupedListView::ItemRole).value<SessionCardData>();
    if (const auto& open = Openers::current().sessionDetail) open(this, card.sessionId);
}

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

void MobileAvatarSessionsOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    BaseState::keyPressEvent(event);
}
