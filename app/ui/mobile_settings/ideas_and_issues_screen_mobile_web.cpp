/*
 * Shows a searchable table of reported bugs, improvements and feature requests, and lets the
 * family vote on those open for voting. The screen holds one table at a time, built from
 * settings() as a column grid on wide pages or as self-painted cards below the phone width, and
 * crossing that width replaces it. Reports stream from the issues dependency straight into the
 * table, while the account's votes arrive separately, are kept in openVotes_ and are pushed to the
 * pills and the votes-left label by refreshVotes(). Taps on a pill in either layout end in
 * tapVote(), which checks the limit before asking for the toggle.
 */
#include "app/ui/mobile_settings/ideas_and_issues_screen_mobile_web.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/markdown/markdown_one_line.h"
#include "app/widget/material_icons.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Open votes an account may hold at once; the back end's rules hold the same limit.
constexpr int kIdeasMaxOpenVotes = 5;
// The longest description, in characters, that the grid's cell text carries before ideasCut()
// shortens it.
constexpr int kIdeasDescriptionCut = 220;
// The cards use a shorter cut, both for the painted text and for the card's text lines.
constexpr int kIdeasCardDescriptionCut = 120;
// The number of text lines each card reports to the table, whatever the report contains.
constexpr int kIdeasCardLines = 4;
constexpr char16_t kIdeasClipGlyph = 0xe226;  // attach_file
constexpr char16_t kIdeasBugGlyph = 0xe868;   // bug_report
constexpr char16_t kIdeasWandGlyph = 0xe65f;  // auto_fix_high
constexpr char16_t kIdeasBulbGlyph = 0xe0f0;  // lightbulb
constexpr char16_t kIdeasUpGlyph = 0xe5d8;    // arrow_upward

// Table callbacks get untyped rows, and this gives the report behind one. Use the result while the
// rows are alive; code that keeps a report for later, such as the vote button, takes a copy.
const ReportIssue& ideasRowAt(const TableRows& rows, int row) { return typed_table::rowAt<ReportIssue>(rows, row); }

QColor ideasKindColour(IssueType kind) {
    switch (kind) {
    case IssueType::BUG: return KitColors::kSystemError;
    case IssueType::IMPROVEMENT: return KitColors::kIssueBlue;
    case IssueType::FEATURE_REQUEST: return KitColors::kIssueOrange;
    }
    // The switch has no default, so a compiler can warn when a new kind is not handled. This
    // return covers a value outside the listed ones.
    return KitColors::kIssueBlue;
}

char16_t ideasKindGlyph(IssueType kind) {
    switch (kind) {
    case IssueType::BUG: return kIdeasBugGlyph;
    case IssueType::IMPROVEMENT: return kIdeasWandGlyph;
    case IssueType::FEATURE_REQUEST: return kIdeasBulbGlyph;
    }
    return kIdeasBugGlyph;
}

// One colour per status, shared by the grid's badge, the card's badge and the card's background
// tint, so changing it here changes the three together.
QColor ideasStatusColour(IssueStatus status) {
    switch (status) {
    case IssueStatus::RELEASED: return KitColors::kIssueGreen;
    case IssueStatus::SCHEDULED: return KitColors::kIssueOrange;
    case IssueStatus::OPEN_FOR_VOTING: return KitColors::kPurple;
    case IssueStatus::UNDER_REVIEW: return KitColors::kIssueBlue;
    }
    return KitColors::kIssueBlue;
}

// Trims before measuring, so surrounding blanks do not use up the limit. With a length of 120, a
// text of 120 characters comes back whole and one of 130 becomes its first 120 plus three dots,
// 123 in total.
QString ideasCut(const QString& text, int length) {
    const QString trimmed = text.trimmed();
    return trimmed.size() > length ? trimmed.left(length) + u"..."_s : trimmed;
}

// The pill as one string, for cell text and the button's text: arrow, space and count while voting
// is open, otherwise the bare count. The painted pill does not use it, since its two parts need
// different fonts.
QString ideasPillText(const ReportIssue& report) {
    const QString count = QString::number(report.votes);
    return report.status == IssueStatus::OPEN_FOR_VOTING ? MaterialIcons::glyph(kIdeasUpGlyph) + u' ' + count : count;
}

// The vote pill centred in `area`: filled blue with a white bold count when the family
// voted, else a light tint with a blue count; `hovered` deepens it where it takes taps.
QRect ideasPaintPill(QPainter& painter, const QRect& area, const ReportIssue& report, bool voted, bool hovered) {
    // The pill has a fixed size of 56 by 26 around the centre of the area, however large the cell
    // is. IdeasVotePill::hitButton() repeats these numbers, so change both together or taps will
    // miss the drawn shape.
    const QRect pill(area.center().x() - 28, area.center().y() - 13, 56, 26);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(pill, 13, 13);
    const QColor fill = voted ? (hovered ? KitColors::kIssueBlue.darker(115) : KitColors::kIssueBlue)
                              : KitColors::withAlpha(KitColors::kIssueBlue, hovered ? 0.22 : 0.1);
    painter.fillPath(shape, fill);
    painter.setPen(voted ? KitColors::kOnColour : KitColors::kIssueBlue);
    // The arrow is a glyph of the icon font, the count a digit of the text font.
    const QFont text = voted ? KitFonts::bold(13) : KitFonts::regular(13);
    if (report.status == IssueStatus::OPEN_FOR_VOTING) {
        const QString count = QString::number(report.votes);
        const int countWidth = QFontMetrics(text).horizontalAdvance(count);
        // Centres arrow and count as one group: 16 for the arrow, 2 for the gap, then the count.
        // With a count 14 wide the group is 32, so it starts 16 left of the centre and the count
        // begins 18 further on.
        const int left = pill.center().x() - (16 + 2 + countWidth) / 2;
        painter.setFont(MaterialIcons::font(16));
        painter.drawText(QRect(left, pill.top(), 16, pill.height()), Qt::AlignCenter,
                         MaterialIcons::glyph(kIdeasUpGlyph));
        painter.setFont(text);
        // One pixel wider than measured, so that the count has a little slack in its box.
        painter.drawText(QRect(left + 18, pill.top(), countWidth + 1, pill.height()), Qt::AlignCenter, count);
    } else {
        painter.setFont(text);
        painter.drawText(pill, Qt::AlignCenter, QString::number(report.votes));
    }
    painter.restore();
    return pill;
}

// The grid's pill while voting is open: a button that takes taps on the pill only and
// tints under the pointer.
class IdeasVotePill : public QAbstractButton {
public:
    // Keeps its own copy of the report, as the button outlives the call that makes it. The hover
    // attribute is what makes Qt send the hover events that event() waits for, and the closing
    // refresh() sets the first fill and accessible name.
    IdeasVotePill(ReportIssue report, std::function<bool(const QString&)> hasVoted, QWidget* parent)
        : QAbstractButton(parent), report_(std::move(report)), hasVoted_(std::move(hasVoted)) {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setText(ideasPillText(report_));
        refresh();
    }
    // The family's votes changed: the fill and the name follow.
    void refresh() {
        // Only the voted state is asked for again. The count comes from the copied report, so a
        // report with a new count needs a new pill.
        voted_ = hasVoted_(report_.id);
        const QString name = u"%1 %2"_s.arg(report_.votes).arg(locText(u"global"_s, u"votes"_s));
        setAccessibleName(voted_ ? name + u", "_s + locText(u"global"_s, u"voted"_s) : name);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Keyboard focus deepens the fill just as the pointer does, and the ring below is added
        // for focus alone.
        const QRect pill = ideasPaintPill(painter, rect(), report_, voted_, underMouse() || hasFocus());
        if (hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(KitColors::kIssueBlue, 1));
            // The ring lies 2 pixels outside the pill, so its radius is 13 + 2 = 15 to stay
            // parallel to the pill's edge.
            painter.drawRoundedRect(pill.adjusted(-2, -2, 2, 2), 15, 15);
        }
    }
    // The widget may fill a whole cell, but only the pill's rectangle counts as the button.
    // QAbstractButton ignores a mouse press outside it, which leaves that press to the parent
    // widget.
    bool hitButton(const QPoint& at) const override {
        return QRect(rect().center().x() - 28, rect().center().y() - 13, 56, 26).contains(at);
    }
    bool event(QEvent* event) override {
        // The fill depends on the pointer, so entering and leaving must each trigger a repaint.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
        return QAbstractButton::event(event);
    }

private:
    ReportIssue report_;
    std::function<bool(const QString&)> hasVoted_;
    bool voted_ = false;
};

// Cards open for voting get the plain background and the others a faint wash of their status
// colour, which sets the votable ones apart.
QColor ideasCardTint(IssueStatus status) {
    return status == IssueStatus::OPEN_FOR_VOTING ? KitColors::kOnColour
                                                  : KitColors::withAlpha(ideasStatusColour(status), 0.1);
}

}  // namespace

// Used by both paintCard() and the card's tap test, so the drawn pill and its tap target stay
// together. For a card whose right is 399 and bottom 199, the area starts at 323, 159 and measures
// 64 by 32, a little larger than the 56 by 26 pill centred in it.
QRect IdeasAndIssuesScreenMobileWeb::cardPillArea(const QRect& card) {
    // The end of the card's last line.
    return QRect(card.right() - 12 - 64, card.bottom() - 8 - 32, 64, 32);
}

// The translated name of a kind. It is also the title column's value, so the filter on that column
// works with these same texts.
QString IdeasAndIssuesScreenMobileWeb::kindTitle(IssueType kind) { return locText(u"issue_type"_s, enumName(kind)); }

// The translated name of a status, used as badge text, as the column's value and in the default
// filter. Those have to come from this one method to match each other.
QString IdeasAndIssuesScreenMobileWeb::statusTitle(IssueStatus status) {
    return locText(u"issue_status"_s, enumName(status));
}

IdeasAndIssuesScreenMobileWeb::IdeasAndIssuesScreenMobileWeb(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_ideas_and_issues"_s);
    // The card and its column must be stored before showTable(), which uses them as the table's
    // parent and layout.
    TablePageCard card = addTablePageCard(this, u"tid_ideas_and_issues_card"_s);
    card_ = card.card;
    column_ = card.column;
    // A narrow page shows the cards: the grid's header must not hold it wide.
    setMinimumWidth(1);
    showTable();
    // The votes source is optional. Without it openVotes_ stays unset, no report counts as voted
    // and the votes-left label stays hidden.
    if (dependencies_.accountVotes)
        subscriptions_.add(dependencies_.accountVotes([this](const std::vector<ReportVote>& votes) {
            // Each delivery replaces the whole list. Before the first one openVotes_ is unset,
            // which means not known and differs from an empty list, meaning no votes.
            openVotes_ = votes;
            refreshVotes();
        }));
}

// Ends the subscriptions while the members still exist, because the votes callback captures this
// and touches the label and the table.
IdeasAndIssuesScreenMobileWeb::~IdeasAndIssuesScreenMobileWeb() { subscriptions_.clear(); }

// Builds the table anew from settings(), which reads phone_, so phone_ must be up to date before
// the call. The old table is deleted first, and Qt takes a deleted widget out of its layout by
// itself.
void IdeasAndIssuesScreenMobileWeb::showTable() {
    delete table_;
    table_ = new AdvancedTableWidget(settings(), dependencies_.table, card_);
    column_->addWidget(table_, 1);
}

void IdeasAndIssuesScreenMobileWeb::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A width of zero, as before the first real layout, does not count as a phone.
    const bool phone = event->size().width() > 0 && event->size().width() < kPhoneWidth;
    // Most resizes stay on one side of the limit and must not rebuild the table. Only a change of
    // layout goes on.
    if (phone == phone_) return;
    phone_ = phone;
    showTable();
}

// Paints one whole card. Title, description and attachment count run down from the top, while the
// tags and the pill are placed from the card's bottom by cardPillArea(), so the card's height has
// to leave room for both groups.
void IdeasAndIssuesScreenMobileWeb::paintCard(QPainter& painter, const QRect& card, const ReportIssue& report) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, ideasCardTint(report.status));
    const QRect inner = card.adjusted(12, 8, -12, -8);
    const bool open = report.status == IssueStatus::OPEN_FOR_VOTING;
    int titleRight = inner.right();
    if (!open) {
        // The status in the top right corner.
        const QRect corner(inner.right() - 140, inner.top(), 141, 24);
        const QRect badge = StatusBadge::paint(painter, corner,
                                               {.text = statusTitle(report.status),
                                                .color = ideasStatusColour(report.status),
                                                .backgroundColor = QColor(Qt::transparent),
                                                .padding = QMargins(0, 2, 0, 2)},
                                               Qt::AlignRight | Qt::AlignTop);
        // The title ends 8 pixels before the badge as it was really painted, so a short status
        // leaves more room for the title. Open reports have no badge and use the full width.
        titleRight = badge.left() - 8;
    }
    // The kind icon and the title, two lines at most.
    painter.setFont(MaterialIcons::font(20));
    painter.setPen(ideasKindColour(report.category));
    painter.drawText(QRect(inner.left(), inner.top(), 22, 24), Qt::AlignCenter,
                     MaterialIcons::glyph(ideasKindGlyph(report.category)));
    const QFont titleFont = KitFonts::bold(14);
    const QFontMetrics titleMetrics(titleFont);
    // The 30 pixels on the left are the 22 of the icon and a gap of 8. The lower bound of 1 keeps
    // the box valid when a narrow card and a wide badge leave no room.
    const QRect titleBox(inner.left() + 30, inner.top() + 2, std::max(1, titleRight - inner.left() - 30),
                         2 * titleMetrics.lineSpacing());
    painter.setFont(titleFont);
    painter.setPen(KitColors::kText);
    // Two lines at most: the text is cut to about two lines' width, the rest clipped.
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Wrapping leaves unused space at line ends, so four average characters are taken off the
    // width of two lines. With a box 200 wide and characters averaging 7, the title is elided at
    // 400 - 28 = 372.
    const QString title = titleMetrics.elidedText(report.title.trimmed(), Qt::ElideRight,
                                                  2 * titleBox.width() - 4 * titleMetrics.averageCharWidth());
    painter.save();
    painter.setClipRect(titleBox);
    painter.drawText(titleBox, title, wrap);
    painter.restore();
    // The description, cut, as plain text of its markdown.
    int y = titleBox.bottom() + 6;
    const QFont bodyFont = KitFonts::regular(13);
    const QFontMetrics bodyMetrics(bodyFont);
    painter.setFont(bodyFont);
    painter.setPen(KitColors::kTextSecondary);
    // The cut is made on the markdown source and the markup is removed afterwards, so the visible
    // text can be shorter than the limit.
    const QString body = MarkdownOneLine::plainText(ideasCut(report.description, kIdeasCardDescriptionCut));
    // The box is two lines high even for a short or empty description, so what follows starts at
    // the same height either way.
    const QRect bodyBox(inner.left(), y, inner.width(), 2 * bodyMetrics.lineSpacing());
    painter.save();
    painter.setClipRect(bodyBox);
    painter.drawText(bodyBox,
                     bodyMetrics.elidedText(body.simplified(), Qt::ElideRight,
                                            2 * bodyBox.width() - 4 * bodyMetrics.averageCharWidth()),
                     wrap);
    painter.restore();
    y = bodyBox.bottom() + 6;
    // The row with the clip and the number of images is painted only when there are images.
    if (!report.attachedImages.isEmpty()) {
        painter.setFont(MaterialIcons::font(16));
        painter.drawText(QRect(inner.left(), y, 18, 20), Qt::AlignCenter, MaterialIcons::glyph(kIdeasClipGlyph));
        painter.setFont(bodyFont);
        painter.drawText(QRect(inner.left() + 22, y, 80, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(report.attachedImages.size()));
    }
    // The tags as read-only chips, and the pill at the end of their row.
    const QRect pillArea = cardPillArea(card);
    int x = inner.left();
    const QFont chipFont = KitFonts::regular(12);
    const QFontMetrics chipMetrics(chipFont);
    painter.setFont(chipFont);
    for (const QString& tag : report.tags) {
        // The text's width plus 8 pixels of padding on each side.
        const int width = chipMetrics.horizontalAdvance(tag) + 16;
        // Stops at the first tag that does not fit, so later tags are left out even if they are
        // narrower. With the pill area starting at 323 the limit is 315: a chip 60 wide at 12 ends
        // at 72, and the next starts at 78.
        if (x + width > (open ? pillArea.left() - 8 : inner.right())) break;
        const QRect chip(x, pillArea.center().y() - 11, width, 22);
        QPainterPath chipShape;
        chipShape.addRoundedRect(QRectF(chip), 11, 11);
        painter.fillPath(chipShape, KitColors::withAlpha(KitColors::kTextSecondary, 0.12));
        painter.setPen(KitColors::kText);
        painter.drawText(chip, Qt::AlignCenter, tag);
        x += width + 6;
    }
    // Cards show the pill only while voting is open. It is painted rather than a widget, so it has
    // no hover state, and taps on it are found by onCardTapAt.
    if (open) ideasPaintPill(painter, pillArea, report, hasVoted(report.id), false);
    painter.restore();
}

// None until the votes have arrived, so that callers can tell unknown from zero. Three open votes
// leave 5 - 3 = 2, and more votes than the limit give 0 rather than a negative number.
std::optional<int> IdeasAndIssuesScreenMobileWeb::votesLeft() const {
    if (!openVotes_) return std::nullopt;
    return std::max(kIdeasMaxOpenVotes - int(openVotes_->size()), 0);
}

// Also false while the votes are not known yet, so pills start out as not voted and are corrected
// by refreshVotes().
bool IdeasAndIssuesScreenMobileWeb::hasVoted(const QString& reportId) const {
    return openVotes_ && std::any_of(openVotes_->begin(), openVotes_->end(),
                                     [&](const ReportVote& vote) { return vote.issueId == reportId; });
}

// Runs whenever the account's votes arrive and once at the end of headerActions(), so a header
// built after the votes came shows the right number at once.
void IdeasAndIssuesScreenMobileWeb::refreshVotes() {
    if (votesLeft_) {
        const auto left = votesLeft();
        // The label is hidden while the number is unknown, so the 0 filled in below is not seen as
        // a real count.
        votesLeft_->setVisible(left.has_value());
        votesLeft_->setText(
            StringExtensions::inject(locText(u"ideas_issues_view"_s, u"votes_left"_s), left.value_or(0)));
    }
    // The pills follow the account's votes.
    if (!table_) return;
    // Painted pills ask hasVoted() on each paint, so repainting the rows is enough for them. The
    // button pills store their state and are refreshed one by one below.
    table_->rowsView().viewport()->update();
    for (QAbstractButton* button : table_->findChildren<QAbstractButton*>())
        if (auto* pill = dynamic_cast<IdeasVotePill*>(button)) pill->refresh();
}

// Casts or takes back the family's vote, for the grid's button and the card's tap alike. Nothing
// is changed locally: the pill and the counts follow when the live data arrives.
void IdeasAndIssuesScreenMobileWeb::tapVote(const ReportIssue& report) {
    if (report.status != IssueStatus::OPEN_FOR_VOTING || !dependencies_.toggleVote) return;
    const auto warn = [this] {
        if (dependencies_.showToast)
            dependencies_.showToast(
                StringExtensions::inject(locText(u"global"_s, u"max_votes_reached"_s), kIdeasMaxOpenVotes),
                ToastType::WARNING);
    };
    // The limit applies to adding a vote only. With five votes held, a tap on a sixth report
    // warns, while a tap on one of the five goes through and takes that vote back. While the votes
    // are unknown the request is sent and the back end decides.
    if (!hasVoted(report.id) && openVotes_ && int(openVotes_->size()) >= kIdeasMaxOpenVotes) return warn();
    // The live lists bring the new count; a vote the back end refuses is told as the limit.
    guarded(this, dependencies_.toggleVote(report.id), [warn](const platform::Expected<void>& done) {
        if (!done) warn();
    });
}

// Opens the report form for the given kind and thanks the user once the report is stored.
QCoro::Task<void> IdeasAndIssuesScreenMobileWeb::fileReport(IssueType kind) {
    if (!dependencies_.openReport) co_return;
    // The form can stay open for long, and the screen may be destroyed meanwhile. This pointer
    // lives in the coroutine and turns null in that case.
    const QPointer<IdeasAndIssuesScreenMobileWeb> self(this);
    auto opening = dependencies_.openReport(this, kind);
    const bool stored = co_await std::move(opening);
    // The pointer has to be tested first, since reading dependencies_ after the wait needs the
    // screen to exist. A form closed without storing gives no message.
    if (!self || !stored || !dependencies_.showToast) co_return;
    const QString key = kind == IssueType::FEATURE_REQUEST ? u"thank_you_for_requesting_feature"_s
                        : kind == IssueType::IMPROVEMENT   ? u"thank_you_for_suggesting_improvement"_s
                                                           : u"thank_you_for_reporting_issue"_s;
    dependencies_.showToast(locText(u"global"_s, key), ToastType::SUCCESS);
}

// Builds the wide table's header row: the votes-left label and one button for each kind of report.
// The card layout does not ask for it.
QWidget* IdeasAndIssuesScreenMobileWeb::headerActions(QWidget* parent) {
    auto* actions = new QWidget(parent);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    auto* left = new QLabel(actions);
    left->setObjectName(u"tid_ideas_votes_left"_s);
    left->setTextFormat(Qt::PlainText);
    left->setFont(KitFonts::regular(12));
    QPalette blue = left->palette();
    blue.setColor(QPalette::WindowText, KitColors::kIssueBlue);
    left->setPalette(blue);
    // Kept so that refreshVotes() can update the text when votes change.
    votesLeft_ = left;
    row->addWidget(left);
    const struct {
        const char16_t* key;
        const ButtonStyle& style;
        char16_t glyph;
        IssueType kind;
    } buttons[] = {{u"request_feature", ButtonStyles::WARNING_OUTLINED(), kIdeasBulbGlyph, IssueType::FEATURE_REQUEST},
                   {u"improvement", ButtonStyles::PRIMARY_OUTLINED(), kIdeasWandGlyph, IssueType::IMPROVEMENT},
                   {u"report_an_issue", ButtonStyles::DANGER_OUTLINED(), kIdeasBugGlyph, IssueType::BUG}};
    for (const auto& b : buttons) {
        // One key serves both as the end of the test id and as the translation key of the button's
        // text.
        const QString key = QString::fromUtf16(b.key);
        // Copied so that the press callback holds its own value, because the array is gone once
        // this method returns.
        const IssueType kind = b.kind;
        auto* button = new ProgressButton({.testId = u"ideas_issues_view::"_s + key,
                                           .onPressedAsync = [this, kind] { return fileReport(kind); },
                                           .style = b.style,
                                           .text = locText(u"ideas_issues_view"_s, key),
                                           .icon = b.glyph,
                                           .height = 36},
                                          actions);
        row->addWidget(button);
    }
    refreshVotes();
    return actions;
}

// Describes the whole table for the current layout. The callbacks that capture this are called for
// as long as the table lives, so the table must not outlive the screen.
AdvancedTableWidget::Settings IdeasAndIssuesScreenMobileWeb::settings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"ideas_and_issues_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.rowHeight = kRowHeight;
    settings.engine.dataThrottleMs = 0;
    settings.engine.itemsStream = typed_table::itemsStreamOf<ReportIssue>(
        [this](const std::vector<TableFilterEntry>&,
               std::function<void(std::vector<ReportIssue>)> onItems) -> std::optional<platform::Subscription> {
            if (!dependencies_.issues) return std::nullopt;
            return dependencies_.issues(std::move(onItems));
        });
    settings.onRowTap = [this](const TableRows& rows, int row) {
        if (dependencies_.openPreview) dependencies_.openPreview(this, ideasRowAt(rows, row).id);
    };
    // A QString, not the builder over a temporary that `auto` would return.
    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"tid_report_"_s + ideasRowAt(rows, row).id;
    };
    // The layout is fixed when the settings are made, which is why resizeEvent() builds a new
    // table instead of switching this one.
    settings.mobileStyle = phone_;
    if (phone_) {
        // The cards paint themselves; their lines give the height and the text read out.
        settings.mobileCardCells = [](const TableRows& rows, int row) {
            const ReportIssue& report = ideasRowAt(rows, row);
            std::vector<std::vector<CardCell>> lines{
                {{.text = kindTitle(report.category) + u": "_s + report.title.trimmed()}},
                {{.text = ideasCut(report.description, kIdeasCardDescriptionCut)}},
                {{.text = report.attachedImages.isEmpty() ? QString() : QString::number(report.attachedImages.size())}},
                {{.text = report.tags.join(u", "_s)}, {.text = statusTitle(report.status)}}};
            // Holds the number of lines at kIdeasCardLines if the list above is edited: a shorter
            // list is filled up with empty lines and a longer one is cut.
            lines.resize(kIdeasCardLines);
            return lines;
        };
        settings.mobileCardPainter = [this](QPainter& painter, const QRect& card, const TableRows& rows, int row) {
            paintCard(painter, card, ideasRowAt(rows, row));
        };
        settings.onCardTapAt = [this](const TableRows& rows, int row, const QRect& card, QPoint at) {
            const ReportIssue& report = ideasRowAt(rows, row);
            // The tap point must be in the same coordinates as the card, since the pill's area is
            // worked out from the card. False means that the tap was not taken as a vote.
            if (report.status != IssueStatus::OPEN_FOR_VOTING || !cardPillArea(card).contains(at)) return false;
            tapVote(report);
            return true;
        };
    } else {
        settings.headerAction = [this](QWidget* parent) { return headerActions(parent); };
    }

    CellWidget title;
    title.columnName = locText(u"global"_s, u"title"_s);
    title.filterType = FilterTypeEnum::ENUM;
    title.sortable = true;
    title.width = 1;
    // The cell shows the report's title, but the column's value is its kind, so the enum filter
    // offers kinds and not titles.
    title.getValue = typed_table::valueOf<ReportIssue>([](const ReportIssue& r) { return kindTitle(r.category); });
    // The cell's name carries the kind the icon shows.
    title.cellText = [](const TableRows& rows, int row) -> QString {
        const ReportIssue& report = ideasRowAt(rows, row);
        return kindTitle(report.category) + u": "_s + report.title.trimmed();
    };
    title.cellToolTip = [](const TableRows& rows, int row) { return kindTitle(ideasRowAt(rows, row).category); };
    title.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const ReportIssue& report = ideasRowAt(rows, row);
        painter.save();
        const QRect box = option.rect.adjusted(8, 6, -8, -6);
        painter.setFont(MaterialIcons::font(20));
        painter.setPen(ideasKindColour(report.category));
        painter.drawText(QRect(box.left(), box.top(), 22, box.height()), Qt::AlignCenter,
                         MaterialIcons::glyph(ideasKindGlyph(report.category)));
        const QRect text = box.adjusted(30, 0, 0, 0);
        const bool tagged = !report.tags.isEmpty();
        // With tags the title takes the upper half of the cell, otherwise the full height. For a
        // text height of 41 the title gets 20 and the tags the remaining 21.
        const QRect first = tagged ? QRect(text.left(), text.top(), text.width(), text.height() / 2) : text;
        painter.setFont(KitFonts::bold(13));
        painter.setPen(KitColors::kText);
        painter.drawText(first, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(report.title.trimmed(), Qt::ElideRight, first.width()));
        if (tagged) {
            QStringList tags;
            for (const QString& tag : report.tags) tags.append(u'#' + tag);
            painter.setFont(KitFonts::regular(11));
            painter.setPen(KitColors::kTextSecondary);
            const QRect second(text.left(), first.bottom(), text.width(), text.height() - first.height());
            painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(tags.join(u", "_s), Qt::ElideRight, second.width()));
        }
        painter.restore();
    };
    settings.engine.columns.push_back(std::move(title));

    CellWidget description;
    description.columnName = locText(u"global"_s, u"description"_s);
    description.width = 2;
    description.getValue = typed_table::valueOf<ReportIssue>([](const ReportIssue& r) {
        // The title's text is added here because the title column's own value is the kind. No
        // other column carries it as a value.
        return std::vector<TableValue>{TableValue(r.description), TableValue(r.title)};
    });
    description.cellText = [](const TableRows& rows, int row) {
        return ideasCut(ideasRowAt(rows, row).description, kIdeasDescriptionCut);
    };
    settings.engine.columns.push_back(std::move(description));

    // Staff get an extra column between description and status, so the columns after it sit at
    // different positions for them.
    if (dependencies_.staff) {
        CellWidget created;
        created.columnName = locText(u"global"_s, u"created"_s);
        created.sortable = true;
        created.width = 0.6;
        created.getValue = [](const TableRows& rows, int row) {
            const auto& at = ideasRowAt(rows, row).createdAt;
            // The value is the instant itself, so the order does not depend on how the date is
            // written. A report without a date gives an empty value.
            return at ? TableValue::instantMs(at->millisecondsSinceEpoch()) : TableValue();
        };
        created.cellText = [this](const TableRows& rows, int row) -> QString {
            const auto& at = ideasRowAt(rows, row).createdAt;
            // A dash stands in when the report has no date or no formatter was supplied.
            return at && dependencies_.friendlyDate ? dependencies_.friendlyDate(*at) : u"—"_s;
        };
        settings.engine.columns.push_back(std::move(created));
    }

    CellWidget status;
    status.columnName = locText(u"global"_s, u"status"_s);
    status.filterType = FilterTypeEnum::ENUM;
    status.sortable = true;
    status.width = 0.6;
    // Works together with the votes column's default: the list is ordered by status first and,
    // within one status, by the highest count.
    status.defaultSortValue = std::pair(0, SortTypeEnum::ASC);
    status.getValue = typed_table::valueOf<ReportIssue>([](const ReportIssue& r) { return statusTitle(r.status); });
    // In the order of the statuses, not of their titles: released, scheduled, open, under review.
    status.entitySortComparator = [](const TableRows& rows, int a, int b) {
        // Negative when the first row belongs before the second. It rests on the order in which
        // IssueStatus declares its values, so moving them there changes the order here.
        return int(ideasRowAt(rows, a).status) - int(ideasRowAt(rows, b).status);
    };
    status.defaultFilterValues = [] {
        std::vector<TableFilterValue> values;
        // Released reports are filtered out at first. The values go through statusTitle() like the
        // column's own values, since a differently written text would match nothing.
        for (IssueStatus s : {IssueStatus::OPEN_FOR_VOTING, IssueStatus::SCHEDULED, IssueStatus::UNDER_REVIEW})
            values.emplace_back(TableValue(statusTitle(s)));
        return values;
    };
    status.cellColor = [](const TableRows& rows, int row) { return ideasStatusColour(ideasRowAt(rows, row).status); };
    status.cellText = [](const TableRows& rows, int row) { return statusTitle(ideasRowAt(rows, row).status); };
    status.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const IssueStatus s = ideasRowAt(rows, row).status;
        StatusBadge::paint(painter, option.rect.adjusted(8, 0, -4, 0),
                           {.text = statusTitle(s), .color = ideasStatusColour(s)});
    };
    settings.engine.columns.push_back(std::move(status));

    CellWidget votes;
    votes.columnName = locText(u"global"_s, u"votes"_s);
    votes.sortable = true;
    votes.width = 0.5;
    votes.defaultSortValue = std::pair(1, SortTypeEnum::DESC);
    votes.getValue = typed_table::valueOf<ReportIssue>([](const ReportIssue& r) { return r.votes; });
    votes.cellText = [](const TableRows& rows, int row) { return ideasPillText(ideasRowAt(rows, row)); };
    votes.cellPainter = [this](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const ReportIssue& report = ideasRowAt(rows, row);
        // Painted without hover for every status. While voting is open, the button from cellEditor
        // draws the same pill with its live state.
        ideasPaintPill(painter, option.rect, report, hasVoted(report.id), false);
    };
    // The pill as a button while voting is open, named with its count and the family's vote.
    votes.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        // A copy and not a reference, because the click handler below uses the report long after
        // this call.
        const ReportIssue report = ideasRowAt(rows, row);
        // No button for other statuses, so their painted count cannot be pressed or focused.
        if (report.status != IssueStatus::OPEN_FOR_VOTING) return nullptr;
        auto* pill = new IdeasVotePill(
            report, [this](const QString& id) { return hasVoted(id); }, parent);
        pill->setObjectName(u"tid_vote_"_s + report.id);
        // The screen is the connection's context, so Qt drops the connection when either the pill
        // or the screen is destroyed.
        QObject::connect(pill, &QAbstractButton::clicked, this, [this, report] { tapVote(report); });
        return pill;
    };
    settings.engine.columns.push_back(std::move(votes));
    return settings;
}
