/*
 * Shows surveys in one of two forms: to members as cards to vote on, to staff as a table with
 * results, switches and editing. Live streams for the staff flag, the surveys and the chosen
 * member store their latest value and end in refresh(), which picks the visible page. Staff rows
 * reach the table through feed_, a handler the table engine hands over in tableSettings();
 * republish() sends the whole list through it again after a change. Edits and votes go out through
 * the dependencies, and the screen changes when the streams report back.
 */
#include "app/ui/surveys/surveys_screen_mobile_web.h"

#include "app/constants/confirmation.h"
#include "app/ui/surveys/survey_card.h"
#include "app/utils/loc_key.h"
#include "app/utils/markdown_plain_text.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/guarded.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kSurveysPage = u"surveys"_s;
constexpr char16_t kSurveysAddGlyph = 0xe145;  // add
constexpr int kSurveysQuestionCut = 160;
constexpr int kSurveysRowHeight = 96;

const SurveysAdminRow& surveysAdminRow(const TableRows& rows, int row) {
    return typed_table::rowAt<SurveysAdminRow>(rows, row);
}

// The cell takes over the content, which its maker creates without a parent, so both are deleted
// together.
QWidget* surveysEditorCell(QWidget* parent, QWidget* content) {
    auto* cell = new QWidget(parent);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(8, 0, 4, 0);
    content->setParent(cell);
    layout->addWidget(content, 0, Qt::AlignCenter);
    return cell;
}

}  // namespace

SurveysScreenMobileWeb::SurveysScreenMobileWeb(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_surveys_page"_s);
    // textOf() calls this without a check, so the default has to be set before the first stream
    // can deliver.
    if (!dependencies_.surveyText)
        dependencies_.surveyText = [](const QString& mapKey) { return LocKey::fromMapKey(mapKey).text(); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* panel = new QWidget(this);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, KitColors::kSurface);
    panel->setPalette(palette);
    outer->addWidget(panel);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(24, 24, 24, 24);
    stack_ = new QStackedWidget(panel);
    panelLayout->addWidget(stack_);

    // refresh() selects pages by number, so the order of adding is fixed: 0 waiting, 1 voting
    // list, 2 no surveys, 3 staff table.
    auto* waiting = new QWidget(stack_);
    auto* waitingLayout = new QVBoxLayout(waiting);
    QLabel* spinner = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, waiting);
    spinner->setObjectName(u"tid_surveys_spinner"_s);
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(waiting);

    // The list needs no parent here, as QScrollArea::setWidget takes ownership of it.
    auto* list = new QWidget;
    votingColumn_ = new QVBoxLayout(list);
    votingColumn_->setContentsMargins(0, 0, 0, 0);
    votingColumn_->setSpacing(12);
    votingScroll_ = new QScrollArea(stack_);
    votingScroll_->setObjectName(u"tid_surveys_voting_list"_s);
    votingScroll_->setFrameShape(QFrame::NoFrame);
    votingScroll_->setWidgetResizable(true);
    votingScroll_->setWidget(list);
    stack_->addWidget(votingScroll_);

    auto* none = new QLabel(locText(kSurveysPage, u"no_surveys_available"_s), stack_);
    none->setObjectName(u"tid_no_surveys_available"_s);
    none->setAlignment(Qt::AlignCenter);
    stack_->addWidget(none);

    auto* staffPage = new QWidget(stack_);
    staffLayout_ = new QVBoxLayout(staffPage);
    staffLayout_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(staffPage);

    // The streams are joined after the pages are built, because a callback may come during the
    // call itself and uses the stack and the layouts.
    if (dependencies_.isStaff)
        subscriptions_.add(
            dependencies_.isStaff([this](const std::optional<bool>& staff) { setStaff(staff.value_or(false)); }));
    if (dependencies_.surveys)
        subscriptions_.add(dependencies_.surveys([this](const std::vector<Survey>& surveys) { setSurveys(surveys); }));
    if (dependencies_.selectedAvatar)
        subscriptions_.add(
            dependencies_.selectedAvatar([this](const std::optional<Avatar>& avatar) { onAvatarChanged(avatar); }));
    else
        onAvatarChanged(std::nullopt);
    // Puts up the right page even when no stream has delivered yet.
    refresh();
}

// The callbacks hold a bare pointer to this screen, so they are stopped before the members they
// write to go. With feed_ empty, republish() does nothing.
SurveysScreenMobileWeb::~SurveysScreenMobileWeb() {
    subscriptions_.clear();
    votesSubscription_ = {};
    resultSubscriptions_.clear();
    feed_ = nullptr;
}

QString SurveysScreenMobileWeb::textOf(const Survey& survey) const { return dependencies_.surveyText(survey.mapKey); }

// Leaves out surveys that are disabled, have no id or already carry a vote of the chosen member.
// With A voted on, B disabled and C untouched, only C remains. Without a member votes_ is empty,
// so each enabled survey with an id is listed.
std::vector<Survey> SurveysScreenMobileWeb::openSurveys() const {
    std::vector<Survey> open;
    if (!surveys_) return open;
    for (const Survey& survey : *surveys_) {
        if (!survey.enabled || !survey.id) continue;
        const bool voted = std::any_of(votes_.begin(), votes_.end(),
                                       [&](const SurveyVote& vote) { return vote.surveyId == *survey.id; });
        if (!voted) open.push_back(survey);
    }
    return open;
}

void SurveysScreenMobileWeb::onAvatarChanged(const std::optional<Avatar>& avatar) {
    std::optional<QString> id;
    // An empty id counts as no member, which keeps voting off.
    if (avatar && !avatar->id.isEmpty()) id = avatar->id;
    // avatarFollowed_ lets the very first call through even when there is no member, since "none"
    // would otherwise equal the initial avatarId_ and look like a repeat.
    if (avatarFollowed_ && id == avatarId_) return;
    avatarFollowed_ = true;
    avatarId_ = id;
    // The previous member's votes go before the new subscription starts. Left in place they would
    // hide surveys from the new member, and clearing them later could wipe a list delivered at
    // once.
    votes_.clear();
    votesSubscription_ = {};
    if (avatarId_ && dependencies_.avatarVotes)
        votesSubscription_ = dependencies_.avatarVotes(*avatarId_, [this](const std::vector<SurveyVote>& votes) {
            votes_ = votes;
            refresh();
        });
    refresh();
}

void SurveysScreenMobileWeb::setSurveys(const std::vector<Survey>& surveys) {
    surveys_ = surveys;
    // Subscriptions and tallies are brought in line first, so that refresh() publishes rows
    // without results of surveys that are gone.
    if (staff_) followResults();
    refresh();
}

void SurveysScreenMobileWeb::setStaff(bool staff) {
    // A repeated value changes nothing, except that staff without a table still goes on to build
    // one.
    if (staff == staff_ && (table_ || !staff)) return;
    staff_ = staff;
    // The table is made on the first switch to staff and kept afterwards; losing staff hides it
    // behind another page and does not delete it.
    if (staff_ && !table_) {
        table_ = new AdvancedTableWidget(tableSettings(), dependencies_.table, staffLayout_->parentWidget());
        staffLayout_->addWidget(table_);
    }
    if (staff_)
        followResults();
    else {
        // The subscriptions end before the tallies are cleared, so that no late delivery can fill
        // them again.
        resultSubscriptions_.clear();
        tallies_.clear();
    }
    refresh();
}

void SurveysScreenMobileWeb::refresh() {
    // Staff see the table page even before the surveys arrive; republish() then returns early and
    // sends its rows when setSurveys() runs.
    if (staff_) {
        stack_->setCurrentIndex(3);
        republish();
        return;
    }
    // No value means the surveys have not arrived and the spinner stays. An empty list that did
    // arrive leads to the "no surveys" page instead.
    if (!surveys_) {
        stack_->setCurrentIndex(0);
        return;
    }
    rebuildVotingList();
    stack_->setCurrentIndex(openSurveys().empty() ? 2 : 1);
}

void SurveysScreenMobileWeb::rebuildVotingList() {
    // The stretch at the end of the column is an item without a widget; deleting its null pointer
    // is harmless, and it is added anew below.
    while (QLayoutItem* item = votingColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* host = votingScroll_->widget();
    for (const Survey& survey : openSurveys()) {
        // The callback holds its own copy of the survey, because the list being looped over is a
        // temporary that ends with the loop.
        auto* card = new SurveyCard({.survey = survey,
                                     .text = textOf(survey),
                                     .staff = false,
                                     .canVote = avatarId_.has_value(),
                                     .onVote = [this, survey](int index) { vote(survey, index); }},
                                    host);
        votingColumn_->addWidget(card);
    }
    votingColumn_->addStretch(1);
}

void SurveysScreenMobileWeb::vote(const Survey& survey, int optionIndex) {
    // Without a member there is nobody to vote for: the options say so and take no taps.
    if (!survey.id || !avatarId_ || !dependencies_.vote) return;
    // The vote is not added to votes_ here. The card disappears when the avatarVotes stream
    // delivers a list that contains it.
    guarded(this, dependencies_.vote(*survey.id, *avatarId_, optionIndex),
            [this](const platform::Expected<bool>& stored) {
                // Thanks only for a vote this tap stored; a failure is the service's to log.
                if (stored && *stored && dependencies_.showToast)
                    dependencies_.showToast(locText(kSurveysPage, u"thank_you_for_time"_s), ToastType::SUCCESS);
            });
}

// Matches the vote subscriptions to the current surveys and keeps those already running. Going
// from A and B to B and C moves B's subscription over, starts one for C, and ends A's and drops
// its tally.
void SurveysScreenMobileWeb::followResults() {
    if (!surveys_ || !dependencies_.surveyVotes) return;
    std::map<QString, platform::Subscription> kept;
    for (const Survey& survey : *surveys_) {
        if (!survey.id) continue;
        const QString id = *survey.id;
        if (auto it = resultSubscriptions_.find(id); it != resultSubscriptions_.end()) {
            kept.emplace(id, std::move(it->second));
            continue;
        }
        const qsizetype optionCount = Survey::optionsOf(textOf(survey)).size();
        // The callback may run before this function is done: it writes to tallies_ and
        // republishes, and neither depends on the map being filled here.
        kept.emplace(id, dependencies_.surveyVotes(id, [this, id, optionCount](const std::vector<SurveyVote>& votes) {
            tallies_.insert(id, SurveyResults::tally(votes, optionCount));
            republish();
        }));
    }
    // The old subscriptions end before the kept ones take their place.
    resultSubscriptions_.clear();
    resultSubscriptions_ = std::move(kept);
    // Drops the tallies of surveys no longer followed. erase() returns the next entry, since the
    // erased iterator cannot be advanced.
    for (auto it = tallies_.begin(); it != tallies_.end();)
        it = resultSubscriptions_.count(it.key()) ? std::next(it) : tallies_.erase(it);
}

// Does nothing until both the table has handed over its handler and the surveys are known.
// Whichever comes second triggers the first rows, so their order does not matter.
void SurveysScreenMobileWeb::republish() {
    if (!feed_ || !surveys_) return;
    std::vector<SurveysAdminRow> rows;
    rows.reserve(surveys_->size());
    for (const Survey& survey : *surveys_) {
        const QString text = textOf(survey);
        // Stays empty until the survey's votes arrive, and paintCompact() then draws an ellipsis
        // instead of zeros.
        std::optional<SurveyResults::Tally> tally;
        if (survey.id)
            if (auto it = tallies_.constFind(*survey.id); it != tallies_.constEnd()) tally = it.value();
        rows.push_back({survey, Survey::bodyOf(text), Survey::optionsOf(text), tally});
    }
    feed_(typed_table::rowsOf(std::move(rows)));
}

AdvancedTableWidget::Settings SurveysScreenMobileWeb::tableSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"surveys_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.rowHeight = kSurveysRowHeight;
    settings.engine.dataThrottleMs = 0;
    // Instead of fetching, this keeps the engine's handler for republish() and at once sends the
    // rows already known. The filter entries are not used here, so the full list is sent whatever
    // they hold. When the engine ends the subscription, feed_ is emptied and later changes are no
    // longer sent.
    settings.engine.itemsStream = [this](const std::vector<TableFilterEntry>&,
                                         TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        feed_ = std::move(onData);
        republish();
        return platform::Subscription([this] { feed_ = nullptr; });
    };
    std::vector<CellWidget> columns;

    CellWidget question;
    question.columnName = locText(u"global"_s, u"survey"_s);
    question.sortable = true;
    question.width = 1;
    // The column's value is the question with its markdown, uncut; the stripping and the cut to
    // 160 apply to the painted text alone.
    question.getValue = typed_table::valueOf<SurveysAdminRow>([](const SurveysAdminRow& r) { return r.question; });
    question.cellText = [](const TableRows& rows, int row) -> QString {
        // A painted cell shows the question's words without their markdown marks.
        return MarkdownText::cut(MarkdownPlainText::fromMarkdown(surveysAdminRow(rows, row).question).simplified(),
                                 kSurveysQuestionCut);
    };
    question.cellColor = [](const TableRows& rows, int row) {
        return surveysAdminRow(rows, row).survey.enabled ? KitColors::kText : KitColors::kControlOff;
    };
    columns.push_back(std::move(question));

    CellWidget results;
    results.columnName = locText(u"global"_s, u"results"_s);
    results.width = 1.2;
    // The cell's content is drawn by the painter below, so there is no text to give.
    results.cellText = [](const TableRows&, int) { return QString(); };
    results.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const SurveysAdminRow& r = surveysAdminRow(rows, row);
        SurveyResults::paintCompact(painter, option.rect, r.options, r.tally);
    };
    columns.push_back(std::move(results));

    // Looked up once and shared by the value and the cell text, so that the word the column
    // filters by is the word it shows.
    const QString enabledText = locText(u"global"_s, u"enabled"_s);
    const QString disabledText = locText(u"global"_s, u"disabled"_s);
    CellWidget status;
    status.columnName = locText(u"global"_s, u"status"_s);
    status.width = 0.5;
    status.sortable = true;
    status.filterType = FilterTypeEnum::ENUM;
    status.getValue =
        typed_table::valueOf<SurveysAdminRow>([enabledText, disabledText](const SurveysAdminRow& r) -> QString {
            return r.survey.enabled ? enabledText : disabledText;
        });
    status.cellText = [enabledText, disabledText](const TableRows& rows, int row) -> QString {
        return surveysAdminRow(rows, row).survey.enabled ? enabledText : disabledText;
    };
    status.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        // A track of 40 by 20 around the middle of the cell, so half of each size is taken off the
        // centre.
        const QRectF area(option.rect.center().x() - 20, option.rect.center().y() - 10, 40, 20);
        SwitchField::paintTrack(painter, area, surveysAdminRow(rows, row).survey.enabled, true);
    };
    status.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        // Copied out of the row, because republish() replaces the rows while the switch may still
        // be there. The callback needs no more than the id, and a survey without one ignores the
        // toggle.
        const Survey survey = surveysAdminRow(rows, row).survey;
        auto* toggle = new SwitchField({.value = survey.enabled,
                                        .onChanged =
                                            [this, id = survey.id](bool enabled) {
                                                if (id && dependencies_.setEnabled)
                                                    dependencies_.setEnabled(*id, enabled);
                                            },
                                        .padding = QMargins(0, 0, 0, 0)});
        toggle->setObjectName(u"tid_survey_enabled_"_s + survey.id.value_or(QString()));
        toggle->setAccessibleName(locText(kSurveysPage, u"available_to_users"_s));
        return surveysEditorCell(parent, toggle);
    };
    columns.push_back(std::move(status));

    settings.engine.columns = std::move(columns);
    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"tid_survey_row_"_s + surveysAdminRow(rows, row).survey.id.value_or(QString());
    };
    settings.onRowTap = [this](const TableRows& rows, int row) { editSurvey(surveysAdminRow(rows, row).survey); };
    settings.headerAction = [this](QWidget* parent) -> QWidget* {
        return new ProgressButton({.testId = kSurveysPage + u"::add_survey"_s,
                                   .onPressed = [this] { addSurvey(); },
                                   .style = ButtonStyles::PRIMARY_OUTLINED(),
                                   .text = locText(kSurveysPage, u"add_survey"_s),
                                   .icon = kSurveysAddGlyph,
                                   .height = 36,
                                   .width = 170},
                                  parent);
    };
    return settings;
}

void SurveysScreenMobileWeb::addSurvey() {
    if (!staff_ || !dependencies_.openDialog) return;
    // No survey and an empty delete action mark a new one. A dialog that ends without a survey
    // stores nothing.
    guarded(this, dependencies_.openDialog(this, std::nullopt, {}), [this](const std::optional<Survey>& survey) {
        if (survey && dependencies_.add) dependencies_.add(*survey);
    });
}

void SurveysScreenMobileWeb::editSurvey(const Survey& survey) {
    if (!staff_ || !dependencies_.openDialog) return;
    // The argument refers to a table row that may be replaced while the dialog is open, so the
    // callbacks work on their own copies of the id and the survey.
    const std::optional<QString> id = survey.id;
    DeleteAction deleteAction = [this, survey](QWidget* from) { return deleteSurvey(from, survey); };
    guarded(this, dependencies_.openDialog(this, survey, std::move(deleteAction)),
            [this, id](const std::optional<Survey>& edited) {
                if (!edited || !id || !dependencies_.update) return;
                // Writes just the two fields named here, under the id the survey had when the
                // dialog opened.
                dependencies_.update(
                    *id, platform::ValueMap{{u"mapKey"_s, edited->mapKey}, {u"enabled"_s, edited->enabled}});
            });
}

// The survey is taken by value because a coroutine outlives the call that starts it, and a
// reference could dangle once it waits for the dialog.
QCoro::Task<bool> SurveysScreenMobileWeb::deleteSurvey(QWidget* from, Survey survey) {
    // The screen can be destroyed while the confirmation is open. The guarded pointer turns null
    // then, and nothing of this object is touched after the wait without testing it.
    QPointer<SurveysScreenMobileWeb> self(this);
    auto* dialog = new MobileConfirmDialog({.title = ConfirmationTitle::SURVEY(),
                                            .message = ConfirmationMessage::SURVEY(),
                                            .submitType = ConfirmDialogSubmitType::DELETE});
    auto confirming = MobileConfirmDialog::showConfirmDialog(from ? from : this, dialog, nullptr);
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed || !self) co_return false;
    // The result of remove is not looked at: true tells the caller that the deletion was
    // confirmed, not that it has succeeded.
    if (self->dependencies_.remove) self->dependencies_.remove(survey.id.value_or(QString()));
    co_return true;
}
