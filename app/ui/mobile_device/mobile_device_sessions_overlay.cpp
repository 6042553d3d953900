/*
 * Shows one device's sessions of the last seven days in a closable panel, grouped by day. The
 * constructor builds the title row and list in their unloaded state, then postInit subscribes to
 * modes, devices and that device's newest sessions. Each delivery is stored in the maps or in the
 * day groups and passes through updState, while refresh redraws title and list from what is
 * stored, so the sources may answer in any order. Clicks and Enter both end in openSession, and
 * the close button and Escape both end in closeRequested.
 */
#include "app/ui/mobile_device/mobile_device_sessions_overlay.h"

#include "app/extensions/custom_date_range.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/prod/session_cards.h"
#include "app/widget/table/grouped_list_view.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kDeviceSessionsMaxHeight = 560;
}  // namespace

// The base is initialised before the members, so it reads the facts while the dependencies are
// still intact; the move into dependencies_ comes after.
MobileDeviceSessionsOverlay::MobileDeviceSessionsOverlay(Dependencies dependencies, QString deviceId, QWidget* parent)
    : BaseState(dependencies.facts, parent), dependencies_(std::move(dependencies)), deviceId_(std::move(deviceId)) {
    setObjectName(u"tid_device_sessions_overlay"_s);
    // Lets the panel itself take keyboard focus, which keyPressEvent needs to see Escape when no
    // child has it.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(24, 0, 12, 8);
    title_ = new QLabel(this);
    title_->setObjectName(u"tid_device_sessions_title"_s);
    title_->setFont(KitFonts::bold(18));
    titleRow->addWidget(title_, 1);
    auto* close = new QPushButton(u"\u2715"_s, this);
    close->setObjectName(u"child_style_sessions_close"_s);
    close->setToolTip(locText(u"global"_s, u"close"_s));
    // The button's text is a bare cross glyph, so the tooltip's words double as its name for
    // screen readers.
    close->setAccessibleName(close->toolTip());
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &MobileDeviceSessionsOverlay::closeRequested);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    list_ = new GroupedListView(new SessionCards::Delegate(), true, this);
    list_->setMaximumHeight(kDeviceSessionsMaxHeight);
    list_->setMinimumHeight(240);
    connect(&list_->list(), &QListView::clicked, this, &MobileDeviceSessionsOverlay::openSession);
    // With the focus in the list, key presses reach the list first; the filter lets this panel
    // handle Enter and Escape before it does.
    list_->list().installEventFilter(this);
    layout->addWidget(list_);
    // Nullopt means that no sessions have been delivered yet, as in refresh, and is distinct from
    // a delivered but empty result.
    list_->setGroups(std::nullopt);
    title_->setText(title());
}

// The source callbacks capture this and write to this class's maps and groups, so they are dropped
// while those members still exist.
MobileDeviceSessionsOverlay::~MobileDeviceSessionsOverlay() { subscriptions().clear(); }

// Falls back to question marks both before the device list arrives and when the list lacks this
// id; a later delivery corrects the title through refresh.
QString MobileDeviceSessionsOverlay::title() const {
    const auto device = devicesById_.constFind(deviceId_);
    const QString name = device != devicesById_.constEnd() ? device->name : u"?????"_s;
    // A long name is cut so the close button keeps its place.
    return StringExtensions::inject(locText(u"child_style_sessions"_s, u"someone_sessions"_s),
                                    StringExtensions::truncateWithEllipsis(name));
}

QCoro::Task<void> MobileDeviceSessionsOverlay::postInit() {
    if (dependencies_.modes)
        subscriptions().add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            // The delivered value is captured by copy, so the update doesn't depend on how long
            // the source's reference lives.
            updState([this, modes] {
                // Each delivery replaces the whole map, so a mode missing from it disappears here
                // too, and nullopt leaves the map empty. Modes without an id have no key to be
                // looked up by and are skipped.
                modesById_.clear();
                for (const Profile& mode : modes.value_or(std::vector<Profile>{}))
                    if (mode.id) modesById_.insert(*mode.id, mode);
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
    // The window is that of the moment the panel opened; the query names the device, so
    // a cut at the limit drops that device's oldest sessions.
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp{};
    const auto range = CustomDateRange::fromSelectionType(DateSelectionType::last_7_days, now);
    rangeStart_ = range->startDate();
    rangeEnd_ = range->endDate();
    // Without a query or either end of the range nothing is requested, and groups_ stays unset, so
    // the list remains in its unloaded state.
    if (dependencies_.newestSessions && rangeStart_ && rangeEnd_) {
        auto subscription =
            dependencies_.newestSessions(deviceId_, *rangeStart_, *rangeEnd_, kSessionLimit,
                                         [this](const std::vector<Session>& sessions) { onSessions(sessions); });
        // The query may yield no subscription; one that exists is kept with the others so that the
        // destructor ends it as well.
        if (subscription) subscriptions().add(std::move(*subscription));
    }
    // Nothing is awaited above, so this statement is what makes the function a coroutine that can
    // return a Task.
    co_return;
}

// The reference for the day groups is read at every delivery, whereas the queried window stays
// fixed from opening. If a delivery comes after midnight, the sessions are grouped against the new
// day although the range is still the old one.
void MobileDeviceSessionsOverlay::onSessions(const std::vector<Session>& sessions) {
    const QDateTime reference =
        TimestampExtensions::toDateTime(dependencies_.now ? dependencies_.now() : platform::Timestamp{});
    // Only this device's, whatever a source hands over.
    std::vector<Session> own;
    for (const Session& session : sessions)
        if (session.deviceId == deviceId_) own.push_back(session);
    groups_ = SessionCards::groupByDay(std::move(own), reference);
    updState();
}

// The clock is read again and the current maps are passed in on each call, so modes or devices
// that arrive after the sessions reach the cards without grouping the sessions again.
void MobileDeviceSessionsOverlay::refresh() {
    title_->setText(title());
    list_->list().setAccessibleName(title_->text());
    if (!groups_) {
        list_->setGroups(std::nullopt);
        return;
    }
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp{};
    list_->setGroups(SessionCards::listGroupsOf(*groups_, now, modesById_, devicesById_));
}

// Enter passes the list's current index, which is invalid when no row is current, and day headers
// are rows too; both are turned away before the card data is read.
void MobileDeviceSessionsOverlay::openSession(const QModelIndex& index) {
    // Only managers see a session's details; for anyone else a card is not a link.
    if (!index.isValid() || index.data(GroupedListView::IsHeaderRole).toBool() || !isManager()) return;
    const auto card = index.data(GroupedListView::ItemRole).value<SessionCardData>();
    if (const auto& open = Openers::current().sessionDetail) open(this, card.sessionId);
}

bool MobileDeviceSessionsOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (list_ && watched == &list_->list() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openSession(list_->list().currentIndex());
            // Returning true keeps the key from the list, even when openSession declined to open
            // anything.
            return true;
        }
        if (key == Qt::Key_Escape) {
            Q_EMIT closeRequested();
            return true;
        }
    }
    return BaseState::eventFilter(watched, event);
}

// Covers Escape when the focus is outside the list, on the panel itself or on a child that ignored
// the key. Returning without calling the base leaves the event accepted, so it doesn't travel on
// to the parent widget.
void MobileDeviceSessionsOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    BaseState::keyPressEvent(event);
}
