/*
 * Shows one day's summary in full: child, times, balances, sessions by device and mode, and
 * approved activities. The constructor lays out what the summary, account and avatars already
 * tell, and puts loading labels where two later reads will go. Only then does it start those
 * reads; showSessions and showActivities each swap a label for the result. Sessions pass through
 * groupSessions first, which folds them into one row per device and mode. The members
 * `sessionsGrid_` and `activitiesColumn_` carry the unfinished boxes from the constructor to the
 * two methods.
 */
#include "app/ui/daily_summary/daily_summary_preview.h"

#include "app/enum/user_type.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/friendly_token_gems.h"
#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/labels/balance_pictures.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace {

const QString kPreviewPage = u"page_daily_summary"_s;
const QString kPreviewGlobal = u"global"_s;
const QString kPreviewDash = u"—"_s;

// The object name is more than a test id: the loading labels are found by it again when their data
// arrives. An empty `id` leaves the label unnamed.
QLabel* previewLabel(const QString& text, QWidget* parent, const QFont& font, const QColor& colour = KitColors::kText,
                     const QString& id = {}) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    if (!id.isEmpty()) label->setObjectName(id);
    return label;
}

// A box with a thin border and rounded corners, its content in `grid`.
QFrame* previewBox(QWidget* parent, const QString& id) {
    auto* box = new QFrame(parent);
    box->setObjectName(id);
    box->setFrameShape(QFrame::StyledPanel);
    QPalette palette = box->palette();
    // A palette set on a widget passes down to its children, so text placed in the box needs its
    // own colour, which previewLabel sets.
    palette.setColor(QPalette::WindowText, KitColors::kBorder);
    box->setPalette(palette);
    return box;
}

}  // namespace

DailySummaryPreview::DailySummaryPreview(Dependencies dependencies, DailySummary summary, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), summary_(std::move(summary)) {
    setObjectName(u"tid_daily_summary_preview"_s);
    // Account and avatars are read once here, before any layout, because the name, the money
    // format and the choice of boxes below depend on them. A missing source leaves the account
    // unset or the avatar list empty.
    if (dependencies_.account) account_ = dependencies_.account();
    const std::vector<Avatar> avatars = dependencies_.avatars ? dependencies_.avatars() : std::vector<Avatar>();
    const std::vector<Avatar> found = summary_.getAvatar(avatars);
    // If the summary matches several avatars, the first one is taken as the child, and both reads
    // below are made for that one alone.
    if (!found.empty()) child_ = found.front();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 16);
    outer->setSpacing(8);

    // Title and close.
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(
        previewLabel(titleOf(summary_), this, KitFonts::bold(18), KitColors::kText, u"tid_daily_summary_title"_s), 1);
    auto* close = new QToolButton(this);
    close->setObjectName(u"activity_preview_close"_s);
    close->setText(u"✕"_s);
    close->setAccessibleName(locText(kPreviewGlobal, u"close"_s));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::StrongFocus);
    connect(close, &QToolButton::clicked, this, [this] {
        // The preview does not close itself; it passes itself to the owner's callback, and without
        // one the button has no effect.
        if (dependencies_.close) dependencies_.close(this);
    });
    titleRow->addWidget(close);
    outer->addLayout(titleRow);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    outer->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the width of the scroll area, while content taller than the maximum
    // height scrolls beneath the fixed title row.
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(kMaxContentHeight);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The child and the day's time.
    auto* who = new QHBoxLayout();
    // Without a child the picture is left out, and the name and user type show a dash.
    if (child_) who->addWidget(new AvatarImageWidgetNew({.avatar = child_, .size = 40}, body));
    auto* names = new QVBoxLayout();
    names->addWidget(previewLabel(child_ ? child_->name : kPreviewDash, body, KitFonts::bold(15), KitColors::kText,
                                  u"tid_daily_summary_name"_s));
    names->addWidget(previewLabel(child_ ? UserTypeExt::title(child_->userType) : kPreviewDash, body,
                                  KitFonts::regular(13), KitColors::kTextSecondary, u"tid_daily_summary_user_type"_s));
    who->addLayout(names, 1);
    auto* time = new QVBoxLayout();
    auto* total = new QHBoxLayout();
    total->addWidget(previewLabel(locText(kPreviewGlobal, u"time_used"_s) + u":"_s, body, KitFonts::regular(13)));
    // The total is token time plus free time: 600 and 1800 seconds are shown as 2400 seconds,
    // which is 40 minutes. The line below it gives the two parts.
    total->addWidget(
        previewLabel(IntExtensions::formatSecondsToHrsMin(summary_.secondsOnPoints + summary_.spentSeconds), body,
                     KitFonts::bold(15), KitColors::kText, u"tid_daily_summary_time_used"_s));
    time->addLayout(total);
    time->addWidget(
        previewLabel(u"("_s + locText(kPreviewGlobal, u"free"_s) + u": "_s +
                         IntExtensions::formatSecondsToHm(summary_.spentSeconds) + u"; "_s +
                         locText(kPreviewGlobal, u"tokens"_s) + u": "_s +
                         IntExtensions::formatSecondsToHm(summary_.secondsOnPoints) + u")"_s,
                     body, KitFonts::regular(11), KitColors::kTextSecondary, u"tid_daily_summary_time_breakdown"_s),
        0, Qt::AlignRight);
    who->addLayout(time);
    column->addLayout(who);

    column->addWidget(buildBalances(body));

    // Devices and modes of the day.
    auto* devices = previewBox(body, u"tid_daily_summary_devices"_s);
    // Kept as a member because showSessions fills it later. Row 0 holds the four headings, and the
    // data starts in row 1.
    sessionsGrid_ = new QGridLayout(devices);
    sessionsGrid_->setContentsMargins(12, 8, 12, 8);
    const QStringList heads{locText(kPreviewPage, u"devices_used"_s), locText(kPreviewGlobal, u"mode"_s),
                            locText(kPreviewGlobal, u"sessions"_s), locText(kPreviewGlobal, u"spent"_s)};
    for (int i = 0; i < heads.size(); ++i)
        sessionsGrid_->addWidget(previewLabel(heads[i], devices, KitFonts::bold(13)), 0, i);
    // Takes row 1 across all four columns, the place where the first session row or the "no
    // sessions" text will go. Its object name has to match the one showSessions looks up.
    sessionsGrid_->addWidget(previewLabel(locText(kPreviewGlobal, u"loading"_s), devices, KitFonts::regular(13),
                                          KitColors::kTextSecondary, u"tid_daily_summary_sessions_loading"_s),
                             1, 0, 1, 4);
    column->addWidget(devices);

    // The day's activity counts.
    auto* counts = new QHBoxLayout();
    // Shows only the open and the waiting activities; completed ones have a box of their own
    // below, built when the child is known.
    counts->addWidget(
        previewLabel(locText(kPreviewGlobal, u"activities_todo"_s) + u":"_s, body, KitFonts::regular(13)));
    counts->addWidget(previewLabel(QString::number(summary_.activities.opening), body, KitFonts::bold(13),
                                   KitColors::kText, u"tid_activities_todo_count"_s));
    counts->addSpacing(24);
    counts->addWidget(
        previewLabel(locText(kPreviewGlobal, u"activities_for_approval"_s) + u":"_s, body, KitFonts::regular(13)));
    counts->addWidget(previewLabel(QString::number(summary_.activities.forApproval), body, KitFonts::bold(13),
                                   KitColors::kText, u"tid_activities_for_approval_count"_s));
    counts->addStretch(1);
    column->addLayout(counts);

    // The activities approved that day, only for a known child.
    if (child_) {
        auto* approved = previewBox(body, u"tid_daily_summary_activities"_s);
        // Set only in this branch, so showActivities checks it before use.
        activitiesColumn_ = new QVBoxLayout(approved);
        activitiesColumn_->setContentsMargins(12, 8, 12, 8);
        auto* head = new QHBoxLayout();
        head->addWidget(previewLabel(locText(kPreviewGlobal, u"activities_completed"_s), approved, KitFonts::bold(13)),
                        1);
        head->addWidget(previewLabel(locText(kPreviewGlobal, u"rewards"_s), approved, KitFonts::bold(13)));
        activitiesColumn_->addLayout(head);
        activitiesColumn_->addWidget(previewLabel(locText(kPreviewGlobal, u"loading"_s), approved,
                                                  KitFonts::regular(13), KitColors::kTextSecondary,
                                                  u"tid_daily_summary_activities_loading"_s));
        column->addWidget(approved);
    }
    column->addStretch(1);
    // The scroll area takes ownership of the body here, and the body's layout has to be set before
    // this call for its contents to show.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // The two reads, once for this opened preview. Without a child there is nobody to
    // read for: no sessions are listed (never the whole family's).
    if (!child_) {
        // An empty list replaces the loading label with the "no sessions" text; otherwise it would
        // stay for good, as no read is started. The activities need no such call because their box
        // was not built.
        showSessions({});
        return;
    }
    // The reads start after the whole layout stands, because their results go straight into the
    // boxes and remove the loading labels. A missing source is treated like an empty answer, so
    // the box ends with its "none" text instead of waiting forever.
    if (dependencies_.sessionsOfDay)
        guarded(this, dependencies_.sessionsOfDay(child_->id, summary_.date),
                [this](std::vector<Session> sessions) { showSessions(sessions); });
    else
        showSessions({});
    if (dependencies_.approvedOfDay)
        guarded(this, dependencies_.approvedOfDay(child_->id, summary_.date),
                [this](std::vector<Activity> activities) { showActivities(activities); });
    else
        showActivities({});
}

// The translated title holds the place for the date, so word order is left to each language.
QString DailySummaryPreview::titleOf(const DailySummary& summary) {
    return StringExtensions::inject(
        locText(kPreviewPage, u"preview_title"_s),
        TZDateTimeExtensions::toFriendlyDate(TimestampExtensions::toDateTime(summary.date), false));
}

// Folds sessions into one row per pair of device and profile, ordered by each pair's newest
// session. With device A at 10:00, B at 11:00 and A again at 12:00, all in one profile, the sorted
// order is A, B, A, and the result is A with 2 sessions, then B with 1. The list is taken by value
// because it is sorted in place; no sessions give no rows.
std::vector<DailySummaryDeviceModeRow> DailySummaryPreview::groupSessions(std::vector<Session> sessions) {
    // Newest first; the stable sort keeps sessions with equal times in the order they came, so the
    // rows do not swap places between runs.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const Session& a, const Session& b) { return b.createdAt < a.createdAt; });
    std::vector<DailySummaryDeviceModeRow> rows;
    // Holds positions in `rows` and not pointers, since push_back may move the rows in memory.
    std::map<std::pair<QString, QString>, std::size_t> at;
    for (const Session& session : sessions) {
        const auto key = std::pair(session.deviceId, session.profileId);
        auto found = at.find(key);
        if (found == at.end()) {
            // The size before push_back is the index that the new row is about to get, so the two
            // statements must keep this order.
            found = at.emplace(key, rows.size()).first;
            rows.push_back({.deviceId = session.deviceId, .profileId = session.profileId});
        }
        // Taken only after a possible push_back, which could otherwise leave the reference
        // dangling.
        DailySummaryDeviceModeRow& row = rows[found->second];
        ++row.sessions;
        // Offline and online time both count: 300 and 600 seconds add 900 to the row.
        row.seconds += qint64(session.secondsOffline + session.secondsOnline);
    }
    return rows;
}

// Sets start, earned and spent side by side, each over two grid columns: one for the currency
// picture, one for the amount. Earned is part 1, so its heading spans columns 2 and 3, with
// pictures in 2 and amounts in 3. A zero is formatted like other amounts here.
QWidget* DailySummaryPreview::buildBalances(QWidget* parent) {
    auto* box = previewBox(parent, u"tid_daily_summary_balances"_s);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(12, 8, 12, 8);
    const std::optional<CurrencyEnum> currency = account_ ? std::optional(account_->currency) : std::nullopt;
    // Points at the members of `summary_` to avoid copies; the pointers are used only within this
    // method.
    const std::pair<QString, const ActivityReward*> parts[] = {
        {u"start"_s, &summary_.start}, {u"earned"_s, &summary_.earned}, {u"spent"_s, &summary_.spent}};
    int col = 0;
    for (const auto& [key, reward] : parts) {
        grid->addWidget(previewLabel(locText(kPreviewGlobal, key), box, KitFonts::bold(13)), 0, col * 2, 1, 2);
        const std::pair<BalanceCurrency, QString> lines[] = {
            {BalanceCurrency::tokens, FriendlyTokenGems::toFriendlyPoints(reward->tokens)},
            {BalanceCurrency::gems, FriendlyTokenGems::toFriendlyPoints(reward->gems)},
            {BalanceCurrency::money, FriendlyTokenGems::toFriendlyMoneyPoints(reward->poketMoney, currency)}};
        // Row 0 holds the heading, so the currencies fill rows 1 to 3.
        int line = 1;
        for (const auto& [kind, text] : lines) {
            grid->addWidget(BalancePictures::pictureLabel(kind, 18, box), line, col * 2);
            // Money gets a fixed id of its own, so its label is named "tid_start_poketMoney",
            // while tokens and gems use the name from BalancePictures.
            const QString name = kind == BalanceCurrency::money ? u"poketMoney"_s : BalancePictures::name(kind);
            grid->addWidget(previewLabel(text, box, KitFonts::bold(13), BalancePictures::colour(kind),
                                         u"tid_"_s + key + u'_' + name),
                            line, col * 2 + 1);
            ++line;
        }
        ++col;
    }
    // Spare width goes to the amount columns 1, 3 and 5, which keeps each picture close to its
    // figure.
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c * 2 + 1, 1);
    return box;
}

// Fills the devices box once its sessions are known. Rows are only added and none of an earlier
// call are removed, so it is meant to run once per preview.
void DailySummaryPreview::showSessions(const std::vector<Session>& sessions) {
    sessionsRead_ = true;
    QWidget* box = sessionsGrid_->parentWidget();
    // Deleted at once and not with deleteLater, because the label sits in row 1, where the first
    // new row goes. Deleting a widget also takes it out of its layout.
    if (QWidget* loading = box->findChild<QWidget*>(u"tid_daily_summary_sessions_loading"_s)) delete loading;
    const std::vector<DailySummaryDeviceModeRow> rows = groupSessions(sessions);
    if (rows.empty()) {
        sessionsGrid_->addWidget(previewLabel(locText(kPreviewPage, u"no_sessions"_s), box, KitFonts::regular(13),
                                              KitColors::kTextSecondary, u"tid_daily_summary_no_sessions"_s),
                                 1, 0, 1, 4);
        return;
    }
    // Names are looked up when the sessions arrive, not when the preview opens, so lists loaded in
    // the meantime are used.
    const std::vector<Device> devices = dependencies_.devices ? dependencies_.devices() : std::vector<Device>();
    const std::vector<Profile> modes = dependencies_.modes ? dependencies_.modes() : std::vector<Profile>();
    int line = 1;
    for (const DailySummaryDeviceModeRow& row : rows) {
        // The dash stays when the id is not in the list, so the row still shows its count and
        // time.
        QString device = kPreviewDash;
        for (const Device& d : devices)
            if (d.id == row.deviceId) device = d.name;
        QString mode = kPreviewDash;
        for (const Profile& p : modes)
            if (p.id == row.profileId) mode = p.displayName();
        // Ids count from 0 while grid rows count from 1: the first row's device label is
        // "tid_daily_summary_row_0_device".
        const QString id = u"tid_daily_summary_row_"_s + QString::number(line - 1);
        sessionsGrid_->addWidget(previewLabel(device, box, KitFonts::regular(13), KitColors::kText, id + u"_device"_s),
                                 line, 0);
        sessionsGrid_->addWidget(previewLabel(mode, box, KitFonts::regular(13), KitColors::kText, id + u"_mode"_s),
                                 line, 1);
        sessionsGrid_->addWidget(
            previewLabel(QString::number(row.sessions), box, KitFonts::regular(13), KitColors::kText, id + u"_count"_s),
            line, 2);
        sessionsGrid_->addWidget(previewLabel(IntExtensions::formatSecondsToHm(row.seconds), box, KitFonts::regular(13),
                                              KitColors::kText, id + u"_time"_s),
                                 line, 3);
        ++line;
    }
}

// Fills the box of approved activities in the order delivered, below the heading. Like
// showSessions it only adds, so one call per preview is expected.
void DailySummaryPreview::showActivities(const std::vector<Activity>& activities) {
    // Set before the check below, so the read counts as done even when there is no box to fill.
    activitiesRead_ = true;
    if (!activitiesColumn_) return;
    QWidget* box = activitiesColumn_->parentWidget();
    // Has to go before either outcome, or "loading" would stand above the result.
    if (QWidget* loading = box->findChild<QWidget*>(u"tid_daily_summary_activities_loading"_s)) delete loading;
    if (activities.empty()) {
        activitiesColumn_->addWidget(previewLabel(locText(kPreviewPage, u"no_activities_completed"_s), box,
                                                  KitFonts::regular(13), KitColors::kTextSecondary,
                                                  u"tid_daily_summary_no_activities"_s));
        return;
    }
    for (const Activity& activity : activities) {
        auto* row = new QHBoxLayout();
        // The name takes the free width and pushes the rewards to the right edge, under their
        // heading. An activity without an id gets a label name that ends at the underscore.
        row->addWidget(previewLabel(activity.instance.displayName(), box, KitFonts::regular(13), KitColors::kText,
                                    u"tid_daily_summary_activity_"_s + activity.id.value_or(QString())),
                       1);
        row->addWidget(new ActivityRewards({.activity = activity}, box));
        activitiesColumn_->addLayout(row);
    }
}
