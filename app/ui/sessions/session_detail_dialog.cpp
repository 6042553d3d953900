/*
 * Shows one session live in a popup and lets the user stop it while it runs. The constructor
 * subscribes to the session and to the lists of avatars, modes and devices; a delivery stores its
 * data and calls rebuild(), which replaces the whole content with a waiting, not-found or detail
 * view. The status also depends on the clock, so a timer runs checkStatus(), which updates the
 * status line in place. stop() sends the command and leaves its success to appear through the
 * session stream. detailView() reads status_, so that has to be set before a rebuild.
 */
#include "app/ui/sessions/session_detail_dialog.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/time_of_day.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/device_status_icon.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/panels/swapping_expandable_panel.h"
#include "app/widget/prod/avatars_text_widget.h"
#include "app/widget/prod/devices_text_widget.h"
#include "app/widget/prod/modes_text_widget.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"session_detail_dialog"_s;
// Looks a key up among this dialog's own texts unless another page is named; texts shared with
// other screens are fetched with locText directly.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QString kDash = u"\u2014"_s;
constexpr char16_t kStopGlyph = 0xef71;   // stop_circle
constexpr char16_t kClockGlyph = 0xe8b5;  // schedule
constexpr char16_t kExpandMore = 0xe5cf;  // expand_more
constexpr char16_t kExpandLess = 0xe5ce;  // expand_less
constexpr int kBandHeight = 56;

// Two overloads let the one generic lambda in the constructor read ids from records that hold a
// plain string and from those that hold an optional one. A missing id becomes an empty string,
// which that lambda then skips.
QString sessionDetailId(const QString& id) { return id; }
QString sessionDetailId(const std::optional<QString>& id) { return id.value_or(QString()); }

QDateTime localOf(const platform::Timestamp& instant) { return TimestampExtensions::toDateTime(instant); }
// Drops the fraction of a second instead of rounding, so 119.9 is formatted as 119 seconds and not
// as two full minutes.
QString hm(double seconds) { return IntExtensions::formatSecondsToHm(qint64(std::trunc(seconds))); }

// The colour goes into the WindowText role, which QLabel uses for plain text. Wrapping is on by
// default so long names and translations fit the width; callers that show a single glyph or a
// short link turn it off again.
QLabel* label(const QString& text, QWidget* parent, int size = 13, const QColor& colour = KitColors::kText,
              bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setFont(bold ? KitFonts::bold(size) : KitFonts::regular(size));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    l->setWordWrap(true);
    return l;
}

QLabel* greyLabel(const QString& text, QWidget* parent) { return label(text, parent, 12, KitColors::kTextSecondary); }

// A panel that fills itself with `fill` under rounded corners (only the top ones when
// `topOnly`), with an optional border.
class SessionDetailPanel : public QWidget {
public:
    SessionDetailPanel(QColor fill, std::optional<QColor> border, qreal radius, bool topOnly, QWidget* parent)
        : QWidget(parent), fill_(fill), border_(border), radius_(radius), topOnly_(topOnly) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in from each edge, so the one-pixel border, which is centred on the path,
        // lies wholly inside the widget instead of being cut in half at its rim.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, radius_, radius_);
        // Joining a rectangle over the lower half squares off the bottom corners and leaves the
        // top ones round. This needs a radius of at most half the height: in the 56-pixel band the
        // curves end 16 pixels down, well above the rectangle, which starts halfway.
        if (topOnly_) {
            QPainterPath bottom;
            bottom.addRect(box.adjusted(0, box.height() / 2, 0, 0));
            path = path.united(bottom);
        }
        painter.fillPath(path, fill_);
        if (border_) {
            painter.setPen(QPen(*border_, 1));
            painter.drawPath(path);
        }
    }

private:
    QColor fill_;
    std::optional<QColor> border_;
    qreal radius_;
    bool topOnly_;
};

// Three equal columns of grey headers over centred values, in a light grey border.
QWidget* sessionDetailTable(const QString& id, const std::vector<std::pair<QString, QString>>& cells, QWidget* parent) {
    auto* table = new SessionDetailPanel(KitColors::kSurface, KitColors::kBorder, 8, false, parent);
    table->setObjectName(id);
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(4, 6, 4, 6);
    grid->setVerticalSpacing(4);
    // Each pair is a header and its value. The value labels are named after the table's id and
    // their column, such as tid_session_times_0 for the first, so changing the order of the cells
    // changes which value a name finds.
    for (int i = 0; i < int(cells.size()); ++i) {
        QLabel* header = greyLabel(cells[std::size_t(i)].first, table);
        header->setAlignment(Qt::AlignCenter);
        header->setContentsMargins(4, 2, 4, 2);
        QLabel* value = label(cells[std::size_t(i)].second, table, 14);
        value->setObjectName(id + u"_"_s + QString::number(i));
        value->setAlignment(Qt::AlignCenter);
        value->setContentsMargins(4, 2, 4, 2);
        grid->addWidget(header, 0, i);
        grid->addWidget(value, 1, i);
        // The same stretch for each column shares out spare width evenly, whatever the length of
        // the texts.
        grid->setColumnStretch(i, 1);
    }
    return table;
}

// The second half of the status line: the end time for a finished session, for which updatedAt is
// taken, or a word for one that is live or offline. Legal and illegal sessions read the same here;
// the colour set by the callers is what can differ.
QString sessionDetailStatusText(SessionStatusEnum status, const Session& session) {
    switch (status) {
    case SessionStatusEnum::FINISHED_NORMAL:
    case SessionStatusEnum::FINISHED_ILLEGAL: return TZDateTimeExtensions::toFriendlyTime(localOf(session.updatedAt));
    case SessionStatusEnum::LIVE:
    case SessionStatusEnum::LIVE_ILLEGAL: return SessionStatus::LIVE();
    case SessionStatusEnum::LIVE_OFFLINE: return SessionStatus::OFFLINE();
    }
    // Reached only with a value outside the listed cases; the line then ends after its dash.
    return {};
}

// The stop in its own coroutine with its own copy of the step, so a dialog closed
// meanwhile takes nothing from under it.
QCoro::Task<bool> sessionDetailStop(std::function<QCoro::Task<bool>(QString, QString)> stop, QString id,
                                    QString deviceId) {
    // Calling an empty std::function would throw, so a missing stop step is reported as a failed
    // stop, which the caller shows like any other failure.
    if (!stop) co_return false;
    auto stopping = stop(std::move(id), std::move(deviceId));
    const bool done = co_await std::move(stopping);
    co_return done;
}

}  // namespace

SessionDetailDialog::SessionDetailDialog(QString sessionId, Dependencies dependencies, QWidget* parent)
    : DialogFrame(parent), sessionId_(std::move(sessionId)), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_session_detail_dialog"_s);
    setTitle(loc(u"session_detail"_s));
    setPreferredWidth(560);
    setMaximumWidth(620);
    // The layout has to exist before the first subscription below, because each callback ends in
    // rebuild(), which adds its view to this column.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    setEscapeAction([this] { closeWith(); });

    // A record without an id is left out.
    const auto keep = [](auto& map) {
        // The map is held by reference and is a member of the dialog, so it outlives this
        // constructor. Each delivery clears it first: a list replaces the former one entirely,
        // records that are gone disappear, and a null list leaves the map empty.
        return [&map](const auto& list) {
            map.clear();
            if (list)
                for (const auto& record : *list) {
                    const QString id = sessionDetailId(record.id);
                    if (!id.isEmpty()) map.insert(id, record);
                }
        };
    };
    // Ties one list to its map: fill first, then rebuild, so the views look up the new records. A
    // source that was not supplied is skipped and its map stays empty, which the detail view
    // handles as an unknown record.
    const auto follow = [this](auto& source, auto fill) {
        if (!source) return;
        subscriptions_.add(source([this, fill](const auto& list) {
            fill(list);
            rebuild();
        }));
    };
    follow(dependencies_.avatars, keep(avatars_));
    follow(dependencies_.modes, keep(modes_));
    follow(dependencies_.devices, keep(devices_));
    if (dependencies_.sessionStream) {
        auto stream = dependencies_.sessionStream(sessionId_, [this](const std::optional<Session>& session) {
            // session_ has two levels. The outer one is empty until the first delivery, which
            // means waiting; once set, an empty inner one means the session does not exist.
            session_ = session;
            // Worked out before rebuild(), because detailView() takes the text, icon and colour of
            // the status line from status_ and does not compute the status itself.
            if (session) status_ = session->getSessionStatusAt(now());
            rebuild();
        });
        if (stream) subscriptions_.add(std::move(*stream));
    }
    // With no new document arriving, a session can still change status as time passes, so it is
    // checked again at this interval.
    statusTimer_.setInterval(kStatusCheckMs);
    connect(&statusTimer_, &QTimer::timeout, this, &SessionDetailDialog::checkStatus);
    statusTimer_.start();
    // Puts up a first view even if no source has delivered yet; without it the dialog would open
    // empty.
    rebuild();
}

// The timer and the subscriptions call back into this object, so both are ended here, while the
// members those callbacks use still exist.
SessionDetailDialog::~SessionDetailDialog() {
    statusTimer_.stop();
    subscriptions_.clear();
}

// The dialog is created without a parent and handed to the popup stack. The result of showing it
// is dropped, since nothing here depends on how it is closed.
void SessionDetailDialog::open(QWidget* from, QString sessionId, Dependencies dependencies) {
    auto showing =
        PopupStack::showInPopup(from, new SessionDetailDialog(std::move(sessionId), std::move(dependencies)));
    (void)showing;
}

// Without a supplied clock this falls back to a default-made timestamp, not to the computer's
// time, so callers that need a real status have to pass one.
platform::Timestamp SessionDetailDialog::now() const {
    return dependencies_.now ? dependencies_.now() : platform::Timestamp();
}

// Runs on each timer tick and does nothing without a session or while the status is unchanged. On
// a change it edits the existing widgets instead of calling rebuild(), which would also throw away
// the scroll position and an opened multiplier history.
void SessionDetailDialog::checkStatus() {
    if (!session_ || !*session_) return;
    const SessionStatusEnum status = (*session_)->getSessionStatusAt(now());
    if (status == status_) return;
    status_ = status;
    // Only the status line changes: the icon keeps its pulse between two live states.
    if (statusIcon_) statusIcon_->setStatus(status_);
    // The text is put together just as in detailView(), so a change to the format of the line has
    // to be made in both places.
    if (statusText_) {
        statusText_->setText(TZDateTimeExtensions::toFriendlyTime(localOf((*session_)->createdAt)) + u" - "_s +
                             sessionDetailStatusText(status_, **session_));
        QPalette palette = statusText_->palette();
        palette.setColor(QPalette::WindowText, DeviceStatusIcon::colorOf(status_));
        statusText_->setPalette(palette);
    }
}

// Replaces the content with the view that fits session_. The old view is hidden at once but
// deleted through the event loop, so a rebuild that starts inside a handler of one of its own
// buttons does not destroy that button during the call.
void SessionDetailDialog::rebuild() {
    if (content_) {
        column_->removeWidget(content_);
        content_->hide();
        // Gone at once for anyone looking its parts up by their ids.
        content_->setObjectName(QString());
        for (QObject* part : content_->findChildren<QObject*>()) part->setObjectName(QString());
        content_->deleteLater();
    }
    QWidget* content = nullptr;
    if (!session_) {
        view_ = View::waiting;
        content = waitingView();
    } else if (!*session_) {
        view_ = View::notFound;
        content = notFoundView();
    } else {
        view_ = View::detail;
        content = detailView(**session_);
    }
    content_ = content;
    column_->addWidget(content);
    content->show();
    // The three views differ in size, so the surrounding layout is told to ask for the size again.
    updateGeometry();
}

// Stays up until the session stream delivers for the first time, whether with a session or with
// none.
QWidget* SessionDetailDialog::waitingView() {
    auto* view = new QWidget(this);
    view->setObjectName(u"tid_session_detail_waiting"_s);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 40, 24, 40);
    QLabel* spinner = WaitingScreen::makeSpinner(KitColors::kPrimary, view);
    spinner->setFixedSize(50, 50);
    column->addWidget(spinner, 0, Qt::AlignCenter);
    return view;
}

// Shown when the stream has answered without a session. It is not final: a later delivery that
// holds one replaces this view with the details.
QWidget* SessionDetailDialog::notFoundView() {
    auto* view = new QWidget(this);
    view->setObjectName(u"tid_session_not_found"_s);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(32, 32, 32, 24);
    column->setSpacing(12);
    QLabel* clock = label(MaterialIcons::glyph(kClockGlyph), view, 48, KitColors::kTextSecondary);
    clock->setFont(MaterialIcons::font(48));
    clock->setAlignment(Qt::AlignCenter);
    column->addWidget(clock);
    QLabel* title = label(loc(u"session_not_found"_s), view, 16, KitColors::kText, true);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* message = label(loc(u"session_not_found_message"_s), view, 13);
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message);
    auto* ok = new ProgressButton({.testId = u"global::btn_big_ok"_s,
                                   .onPressed = [this] { closeWith(); },
                                   .style = ButtonStyles::PRIMARY(),
                                   .text = locText(u"global"_s, u"btn_big_ok"_s),
                                   .height = 32,
                                   .width = 100},
                                  view);
    column->addWidget(ok, 0, Qt::AlignCenter);
    setSubmitButton(ok);
    return view;
}

// Builds the whole view afresh from the session, the three maps and status_. It also sets stop_,
// statusIcon_ and statusText_, which stop() and checkStatus() use afterwards, so those always have
// to point into the newest view.
QWidget* SessionDetailDialog::detailView(const Session& session) {
    auto* view = new QWidget(this);
    view->setObjectName(u"tid_session_detail"_s);
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // A record may not be found, for example while its list has not arrived. The view is then
    // built with fallbacks, and the delivery of the list rebuilds it with the real names.
    const std::optional<Profile> mode = session.getProfile(modes_);
    const std::optional<Device> device = session.getDevice(devices_);
    const std::optional<Avatar> avatar = session.getAvatar(avatars_);
    const QColor modeColour = mode ? mode->bgColor : KitColors::kModeDefault;

    // The band: the mode on the device, the stop button while the session runs, the close.
    auto* band = new SessionDetailPanel(KitColors::withAlpha(modeColour, 0.1), std::nullopt, 16, true, view);
    band->setObjectName(u"tid_session_detail_band"_s);
    band->setFixedHeight(kBandHeight);
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(16, 0, 8, 0);
    // An unknown mode gets the icon a default-made Profile carries, to go with the default colour
    // chosen above.
    QLabel* icon = label(MaterialIcons::glyph(char16_t(mode ? mode->icon : Profile().icon)), band, 24, modeColour);
    icon->setFont(MaterialIcons::font(24));
    icon->setWordWrap(false);
    bandRow->addWidget(icon);
    const QString modeName = mode ? mode->displayName() : QString::fromUtf16(StringExtensions::kAbsentValue);
    // An unknown mode shows the absent-value text, while an unknown device is simply left out, so
    // the title then ends after the mode.
    QString title = modeName;
    if (device) title += u' ' + StringExtensions::inject(locText(u"global"_s, u"on_device"_s), device->name);
    QLabel* heading = label(title, band, 16, modeColour, true);
    heading->setObjectName(u"tid_session_detail_title"_s);
    bandRow->addWidget(heading, 1);
    // The former button belongs to the view being thrown away. Clearing the pointer first means a
    // finished session, which gets no new button, leaves it null for the checks below and in
    // stop().
    stop_ = nullptr;
    if (!session.finished) {
        stop_ = new KsIconButton({.glyph = kStopGlyph,
                                  .onPressed =
                                      [this] {
                                          // A click handler cannot wait, so the task is dropped; a
                                          // QCoro coroutine runs on without its handle, and stop()
                                          // deals with failure itself.
                                          auto stopping = stop();
                                          (void)stopping;
                                      },
                                  .tooltip = locText(u"global"_s, u"stop_session"_s),
                                  .iconSize = 36,
                                  .color = modeColour,
                                  .padding = 2},
                                 band);
        stop_->setObjectName(u"tid_stop_session"_s);
        // A list or session delivery can rebuild the view while a stop is still under way. The new
        // button has to start disabled then, or it would look ready although stop() ignores the
        // click.
        stop_->setEnabled(!stopping_);
        bandRow->addWidget(stop_);
    }
    bandRow->addWidget(makeCloseButton([this] { closeWith(); }));
    outer->addWidget(band);

    auto* scroll = new QScrollArea(view);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    // Who, in which mode, on which device.
    auto* who = new QHBoxLayout;
    // Captures the locals by reference, which holds because it is called only within this
    // function. The stretch under each value keeps short cells at the top when a neighbour wraps
    // onto more lines.
    const auto cell = [&](const QString& key, QWidget* value) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(greyLabel(locText(u"global"_s, key), body));
        box->addWidget(value);
        box->addStretch(1);
        who->addLayout(box, 1);
    };
    cell(u"user"_s, AvatarsTextWidget::single(avatar, body));
    cell(u"mode"_s, ModesTextWidget::single(mode, body));
    cell(u"device"_s, DevicesTextWidget::single(device, body));
    column->addLayout(who);

    // When, and how it ended or whether it runs.
    column->addWidget(greyLabel(locText(u"global"_s, u"created"_s), body));
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    // Kept as members, with the text below, so that checkStatus() can change them without a
    // rebuild.
    statusIcon_ = new DeviceStatusIcon(status_, body);
    statusRow->addWidget(statusIcon_);
    statusText_ = label(TZDateTimeExtensions::toFriendlyTime(localOf(session.createdAt)) + u" - "_s +
                            sessionDetailStatusText(status_, session),
                        body, 14, DeviceStatusIcon::colorOf(status_));
    statusText_->setObjectName(u"tid_session_status_line"_s);
    statusRow->addWidget(statusText_, 1);
    column->addLayout(statusRow);

    // The counted time is the offline and online seconds added together: 300 offline and 600
    // online are shown as 900 seconds in hours and minutes.
    column->addWidget(
        sessionDetailTable(u"tid_session_times"_s,
                           {{locText(u"global"_s, u"duration"_s), hm(session.getRealDurationSeconds())},
                            {locText(u"global"_s, u"discount"_s), hm(session.discountedSeconds)},
                            {locText(u"global"_s, u"counted"_s), hm(session.secondsOffline + session.secondsOnline)}},
                           body));

    if (session.illegally) {
        auto* box = new SessionDetailPanel(KitColors::withAlpha(KitColors::kSessionIllegal, 0.1), std::nullopt, 16,
                                           false, body);
        box->setObjectName(u"tid_session_illegal_reason"_s);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        // The box has a status icon of its own only once the session is finished; while it runs,
        // the box holds the reason alone, and the icon in the status line is the one checkStatus()
        // keeps current.
        if (session.finished) row->addWidget(new DeviceStatusIcon(status_, box), 0, Qt::AlignTop);
        row->addWidget(new MarkdownText(session.illegallyReason,
                                        {.textStyle = {.color = KitColors::kSessionIllegal, .fontSize = 12}}, box),
                       1);
        column->addWidget(box);
    }

    // Only an exact zero of tokens gives the dash. Other amounts are shown with one decimal, so
    // 2.34 reads 2.3 and 0.04 reads 0.0.
    column->addWidget(
        sessionDetailTable(u"tid_session_tokens"_s,
                           {{locText(u"global"_s, u"time_allowance"_s), hm(session.getCountedFreeTime())},
                            {locText(u"global"_s, u"token_time"_s), hm(session.secondsOnPoints)},
                            {locText(u"global"_s, u"token_used"_s),
                             session.timeInTokens == 0 ? kDash : QString::number(session.timeInTokens, 'f', 1)}},
                           body));

    // The check is required and not just tidy: multiplierHistory() takes the first row without
    // testing whether there is one.
    if (!session.historicalMultipliers.empty()) column->addWidget(multiplierHistory(session, body));

    if (session.info.note && !session.info.note->isEmpty()) {
        column->addWidget(greyLabel(locText(u"global"_s, u"note"_s), body));
        QLabel* note = label(*session.info.note, body, 14);
        note->setObjectName(u"tid_session_note"_s);
        column->addWidget(note);
    }
    column->addStretch(1);
    // Set after the layout is filled, because a scroll area expects its widget to have its layout
    // by then. The area owns the body from here on.
    scroll->setWidget(body);
    // Short content gets its full height and needs no scrolling, while long content asks for no
    // more than 520 pixels: a body of 340 gives 340, one of 900 gives 520 and scrolls.
    scroll->setMinimumHeight(std::min(body->sizeHint().height(), 520));
    outer->addWidget(scroll, 1);
    if (stop_) setFirstField(stop_);
    return view;
}

// Turns the multipliers into time ranges, newest first. Only starts are stored, so each range ends
// where the next newer one begins, and the newest ends at updatedAt. With starts of 46,800 and
// 50,400 seconds and an update at 15:00, the rows run from 14:00 to 15:00 and from 13:00 to 14:00.
std::vector<SessionDetailDialog::MultiplierRow> SessionDetailDialog::multiplierRows(const Session& session,
                                                                                    const platform::Timestamp& now) {
    // Sorted as a copy, since the session is read-only here. The stable sort keeps multipliers
    // with equal creation times in their stored order, so the rows do not swap places between
    // rebuilds.
    std::vector<HistoricalMultiplier> sorted = session.historicalMultipliers;
    std::stable_sort(sorted.begin(), sorted.end(), [](const HistoricalMultiplier& a, const HistoricalMultiplier& b) {
        return b.createdAt < a.createdAt;
    });
    std::vector<MultiplierRow> rows;
    QString end = TZDateTimeExtensions::toFriendlyTime(localOf(session.updatedAt));
    for (const HistoricalMultiplier& multiplier : sorted) {
        // Keeps the start within one day so the hour stays between 0 and 23: 86,400 becomes
        // 86,399, which is 23:59, and a negative value becomes midnight.
        const qint64 seconds = std::clamp<qint64>(multiplier.startTime, 0, 86'399);
        // Whole hours, then the whole minutes of the rest, with seconds dropped: 50,700 gives 14
        // hours and 300 seconds over, so 14:05.
        const TimeOfDay start{int(seconds / 3600), int(seconds % 3600 / 60)};
        const QString startText = TimeOfDayExtensions::toFriendlyTime(start, now);
        rows.push_back({multiplier, startText, end});
        // The next, older stretch ends where this one began.
        end = startText;
    }
    return rows;
}

// Builds a panel that shows the newest multiplier when closed and all of them when open. Needs at
// least one multiplier in the session, as the closed side is made from the first row.
QWidget* SessionDetailDialog::multiplierHistory(const Session& session, QWidget* parent) {
    const std::vector<MultiplierRow> rows = multiplierRows(session, now());
    const QString title = locText(u"historical_multipliers_dialog"_s, u"multipliers_used_in_session"_s);
    // Makes one row: the time range and any note on the left, the multiplier on the right. With
    // `separated` the row comes back inside a wrapper that has a thin line above it.
    const auto rowWidget = [](const MultiplierRow& row, bool separated, QWidget* owner) {
        auto* line = new QWidget(owner);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 6, 0, 6);
        auto* left = new QVBoxLayout;
        left->addWidget(greyLabel(locText(u"historical_multipliers_dialog"_s, u"time_range"_s), line));
        QLabel* range = label(row.start + u" - "_s + row.end, line, 13);
        range->setObjectName(u"tid_multiplier_range"_s);
        left->addWidget(range);
        if (!row.multiplier.note.isEmpty()) left->addWidget(greyLabel(row.multiplier.note, line));
        layout->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        QLabel* header = greyLabel(locText(u"historical_multipliers_dialog"_s, u"multiplier"_s), line);
        header->setAlignment(Qt::AlignRight);
        right->addWidget(header);
        QLabel* value = label(
            QString::number(row.multiplier.multiplier, 'f', 2) + u' ' + row.multiplier.getTextMultiplier(), line, 13);
        value->setObjectName(u"tid_multiplier_value"_s);
        value->setAlignment(Qt::AlignRight);
        right->addWidget(value);
        layout->addLayout(right);
        if (separated) {
            auto* wrapper = new QWidget(owner);
            auto* column = new QVBoxLayout(wrapper);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            auto* rule = new QWidget(wrapper);
            rule->setFixedHeight(1);
            // A plain QWidget paints no background by itself, so without this the line would stay
            // invisible despite its palette.
            rule->setAutoFillBackground(true);
            QPalette palette = rule->palette();
            palette.setColor(QPalette::Window, KitColors::kSurfaceGrey);
            rule->setPalette(palette);
            column->addWidget(rule);
            line->setParent(wrapper);
            column->addWidget(line);
            return wrapper;
        }
        return line;
    };

    // Both sides are made without a parent and handed to the panel at the end. They are separate
    // widget trees, so the newest row is built twice, once for each.
    auto* collapsed = new QWidget;
    auto* collapsedColumn = new QVBoxLayout(collapsed);
    collapsedColumn->setContentsMargins(0, 0, 0, 0);
    collapsedColumn->addWidget(label(title, collapsed, 14, KitColors::kText, true));
    collapsedColumn->addWidget(rowWidget(rows.front(), false, collapsed));

    auto* expanded = new QWidget;
    auto* expandedColumn = new QVBoxLayout(expanded);
    expandedColumn->setContentsMargins(0, 0, 0, 0);
    expandedColumn->setSpacing(0);
    // The line goes above each row but the first, so it appears between rows and not at the top.
    for (std::size_t i = 0; i < rows.size(); ++i) expandedColumn->addWidget(rowWidget(rows[i], i > 0, expanded));

    auto* panel = new SwappingExpandablePanel(
        {.testId = u"tid_history_multipliers"_s,
         .headerBuilder = [title](bool open) -> QWidget* {
             auto* header = new QWidget;
             // The name tells what a click will do, not the present state: an open panel offers to
             // hide, a closed one to view.
             header->setObjectName(open ? u"tid_history_multipliers_hide"_s : u"tid_history_multipliers_view"_s);
             header->setCursor(Qt::PointingHandCursor);
             auto* row = new QHBoxLayout(header);
             row->setContentsMargins(0, 4, 0, 4);
             // The closed side already carries the title above its row, while the open side has
             // rows only, so the header supplies the title just when the panel is open. Otherwise
             // it would appear twice or not at all.
             if (open)
                 row->addWidget(label(title, header, 14, KitColors::kText, true), 1);
             else
                 row->addStretch(1);
             QLabel* text = label(locText(u"family_map_view"_s, open ? u"hide_history"_s : u"view_history"_s), header,
                                  13, KitColors::kPrimary);
             text->setWordWrap(false);
             row->addWidget(text);
             QLabel* arrow =
                 label(MaterialIcons::glyph(open ? kExpandLess : kExpandMore), header, 18, KitColors::kPrimary);
             arrow->setFont(MaterialIcons::font(18));
             arrow->setWordWrap(false);
             row->addWidget(arrow);
             return header;
         },
         .collapsed = collapsed,
         .expanded = expanded,
         .expandable = rows.size() >= 2},
        parent);
    return panel;
}

// Sends one stop command for the session shown and waits for the answer. It does nothing while an
// earlier stop is pending, before a session has arrived, or when the session is already finished.
QCoro::Task<void> SessionDetailDialog::stop() {
    // One command per click: the button is busy until the stop is stored or failed.
    if (stopping_ || !session_ || !*session_ || (*session_)->finished) co_return;
    stopping_ = true;
    if (stop_) stop_->setEnabled(false);
    // The dialog may be closed and deleted during the wait. This guard lives in the coroutine, not
    // in the dialog, so it can still be tested afterwards.
    QPointer<SessionDetailDialog> self(this);
    // The ids are passed by value, so a delivery that replaces session_ during the wait does not
    // affect the command.
    auto stopping = sessionDetailStop(dependencies_.stopSession, (*session_)->id, (*session_)->deviceId);
    const bool done = co_await std::move(stopping);
    // Has to come before any member is touched; for a closed dialog even a failure ends here
    // without a message.
    if (!self) co_return;
    stopping_ = false;
    // stop_ may be a different button by now, if a rebuild ran during the wait, or null if the
    // session was then shown as finished. After a failure this makes a second try possible.
    if (stop_) stop_->setEnabled(true);
    // Success shows through the live document: the button goes, the end time shows.
    if (!done && dependencies_.showToast) dependencies_.showToast(loc(u"stop_session_failed"_s), ToastType::ERROR);
}
