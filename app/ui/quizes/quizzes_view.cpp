/*
 * Builds one table page per audience tab and turns the staff's clicks into dialogs and awaited
 * writes. Questions flow in through a live source given in the dependencies, pass through typed
 * row accessors into columns or mobile cards, and come back out as copies held by the row buttons.
 * No handler edits the table itself: a save or removal goes to the injected writer, and rows
 * change only when the source delivers again. Outcomes are reported through one toast helper.
 * Approval is the one action with two writes, and their order matters.
 */
#include "app/ui/quizes/quizzes_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kQuizzesAddGlyph = 0xe145;      // add
constexpr char16_t kQuizzesEditGlyph = 0xe3c9;     // edit
constexpr char16_t kQuizzesDeleteGlyph = 0xe872;   // delete
constexpr char16_t kQuizzesPlayGlyph = 0xe037;     // play_arrow
constexpr char16_t kQuizzesApproveGlyph = 0xe86c;  // check_circle
constexpr char16_t kQuizzesRejectGlyph = 0xe14b;   // block

// The reference points into the table's rows, so code that needs the question after the current
// call has to copy it, as the button handlers in actions() do.
const QuizQuestion& quizzesRowAt(const TableRows& rows, int row) { return typed_table::rowAt<QuizQuestion>(rows, row); }

QString quizzesText(const QString& key) { return locText(u"quizzes"_s, key); }

// Ages 5, 6 and 7 with the separator "," give "5,6,7"; a question without ages gives an empty
// string. The years column uses one separator for its value and a wider one for its visible text.
QString quizzesAges(const QuizQuestion& question, const QString& separator) {
    QStringList ages;
    for (qint64 age : question.kidAge) ages.append(QString::number(age));
    return ages.join(separator);
}

// The button shows only a glyph, so the tooltip text is also set as its accessible name, and the
// id becomes the object name by which it can be looked up.
KsIconButton* quizzesRoundButton(const QString& id, char16_t glyph, const QString& tooltip, const QColor& colour,
                                 std::function<void()> onPressed, QWidget* parent) {
    auto* button = new KsIconButton({.variant = KsIconButton::Variant::outlined,
                                     .glyph = glyph,
                                     .onPressed = std::move(onPressed),
                                     .tooltip = tooltip,
                                     .iconSize = 18,
                                     .color = colour,
                                     .padding = 4},
                                    parent);
    button->setObjectName(id);
    button->setAccessibleName(tooltip);
    return button;
}

}  // namespace

// The order is shared with the tab keys in the constructor, which pairs both lists by index:
// position 0 is the public tab, 1 the community, 2 the accounts. Adding or moving an entry here
// means doing the same there. The list is built on the first call and reused afterwards.
const QStringList& QuizzesView::audiences() {
    static const QStringList all{PublishOptionExtension::value(QuizPublishOption::PUBLIC),
                                 PublishOptionExtension::value(QuizPublishOption::COMMUNITY),
                                 PublishOptionExtension::value(QuizPublishOption::ACCOUNT)};
    return all;
}

QuizzesView::QuizzesView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_quizzes_view"_s);
    TablePageCard card = addTablePageCard(this, u"tid_quizzes_card"_s, 24);
    const QStringList tabKeys{u"tab_quizzes_public"_s, u"tab_quizzes_community"_s, u"tab_quizzes_accounts"_s};
    std::vector<MaterialTab> tabs;
    std::vector<MaterialTabsNew::PageBuilder> pages;
    // Each builder keeps its own copy of the audience, because it is run after this loop has ended
    // and neither the index nor a reference to a loop variable would still be valid.
    for (int i = 0; i < tabKeys.size(); ++i) {
        tabs.push_back({.label = locText(u"page_super_admin"_s, tabKeys[i])});
        pages.push_back([this, audience = audiences()[i]] { return drawTable(audience); });
    }
    tabs_ = new MaterialTabsNew({.tabs = std::move(tabs), .pages = std::move(pages), .initialIndex = 0}, card.card);
    tabs_->setObjectName(u"quizzes_tab"_s);
    card.column->addWidget(tabs_, 1);
}

QuizzesView::~QuizzesView() { subscriptions_.clear(); }

// Looks the table up in the current page on each call instead of storing a pointer, so the answer
// follows the selected tab. It is null when there are no tabs or no current page; callers must
// check.
AdvancedTableWidget* QuizzesView::table() const {
    return tabs_ && tabs_->currentPage() ? tabs_->currentPage()->findChild<AdvancedTableWidget*>() : nullptr;
}

// Produces the whole content of one tab. The settings are filled completely first and moved into
// the table at the end, so anything added after that move would not reach it. The lambdas that
// capture this need the view to outlive the table.
QWidget* QuizzesView::drawTable(const QString& audience) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 0);

    AdvancedTableWidget::Settings settings;
    settings.tableId = u"table_"_s + audience;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.rowHeight = 72;
    settings.engine.dataThrottleMs = 0;
    // The filter entries are left unnamed because the source is asked by audience alone; filters
    // do not narrow what is requested here. The items callback is moved on to the source, which
    // calls it with each new list.
    settings.engine.itemsStream = typed_table::itemsStreamOf<QuizQuestion>(
        [this, audience](
            const std::vector<TableFilterEntry>&,
            std::function<void(std::vector<QuizQuestion>)> onItems) -> std::optional<platform::Subscription> {
            // Without a source there is nothing to subscribe to, and calling an empty
            // std::function would throw.
            if (!dependencies_.questions) return std::nullopt;
            return dependencies_.questions(audience, std::move(onItems));
        });
    // The id is derived from the question's text, so two questions with the same text share one
    // id.
    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"tid_quiz_row_"_s + quizzesRowAt(rows, row).questionText;
    };
    // Adding a question and playing a random one are offered on the public tab only; the other
    // audiences get no header action.
    if (audience == PublishOptionExtension::value(QuizPublishOption::PUBLIC))
        settings.headerAction = [this](QWidget* parent) {
            auto* buttons = new QWidget(parent);
            auto* row = new QHBoxLayout(buttons);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(quizzesRoundButton(
                u"tid_add_quiz"_s, kQuizzesAddGlyph, quizzesText(u"add_quiz"_s), KitColors::kPrimary,
                [this] { addQuiz(); }, buttons));
            row->addWidget(quizzesRoundButton(
                u"tid_play_random"_s, DialogIcons::kSchool, quizzesText(u"play_quizz"_s), KitColors::kPrimary,
                [this] { playRandomQuiz(); }, buttons));
            return buttons;
        };

    // Puts each answer on a line of its own: the answers "Yes" and "No" become "Yes", a line
    // break, then "No". An empty list gives an empty cell.
    const auto linesOf = [](const QStringList& lines) { return lines.join(u'\n'); };
    // Declared in the order of CellWidget's fields.
    auto& columns = settings.engine.columns;
    columns.push_back(
        CellWidget{.columnName = quizzesText(u"label_question"_s),
                   .getValue = typed_table::valueOf<QuizQuestion>([](const QuizQuestion& q) { return q.questionText; }),
                   .sortable = true});
    // The column's value is the displayed title of the type rather than the enum itself, so the
    // filter and the sorting work on the words the staff read.
    columns.push_back(CellWidget{.columnName = quizzesText(u"label_type"_s),
                                 .filterType = FilterTypeEnum::ENUM,
                                 .getValue = typed_table::valueOf<QuizQuestion>([](const QuizQuestion& q) {
                                     return QuestionTypeExtension::title(q.questionType);
                                 }),
                                 .sortable = true,
                                 .width = 0.8});
    columns.push_back(CellWidget{.columnName = quizzesText(u"label_answers_options"_s),
                                 .getValue = typed_table::valueOf<QuizQuestion>(
                                     [linesOf](const QuizQuestion& q) { return linesOf(q.answersOptions); })});
    columns.push_back(CellWidget{.columnName = quizzesText(u"label_answers_right"_s),
                                 .getValue = typed_table::valueOf<QuizQuestion>(
                                     [linesOf](const QuizQuestion& q) { return linesOf(q.correctAnswers); })});
    // Value and visible text differ on purpose here: ages 5 and 6 give the value "5,6" and the
    // cell text "5, 6". A change to one separator does not affect the other.
    columns.push_back(CellWidget{
        .columnName = quizzesText(u"label_years"_s),
        .filterType = FilterTypeEnum::ENUM,
        .getValue = typed_table::valueOf<QuizQuestion>([](const QuizQuestion& q) { return quizzesAges(q, u","_s); }),
        .sortable = true,
        .width = 0.8,
        .cellText = [](const TableRows& rows, int row) { return quizzesAges(quizzesRowAt(rows, row), u", "_s); }});
    columns.push_back(CellWidget{.columnName = quizzesText(u"label_difficulty"_s),
                                 .filterType = FilterTypeEnum::ENUM,
                                 .getValue = typed_table::valueOf<QuizQuestion>([](const QuizQuestion& q) {
                                     return QuizDifficultyExtension::value(q.difficulty);
                                 }),
                                 .sortable = true,
                                 .width = 0.8});

    // This column holds buttons, not data. Its value and its text are left empty so that it adds
    // nothing readable to the row, and the cell editor supplies the widget.
    CellWidget actionsColumn;
    actionsColumn.width = 0.8;
    actionsColumn.getValue = [](const TableRows&, int) { return TableValue(); };
    actionsColumn.cellText = [](const TableRows&, int) { return QString(); };
    actionsColumn.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return actions(parent, quizzesRowAt(rows, row));
    };
    settings.engine.columns.push_back(std::move(actionsColumn));

    // A narrow layout shows the same six facts as the columns, in three lines of two cells:
    // question and type, offered and right answers, ages and difficulty. A new column does not
    // appear here by itself; it has to be added to this list too.
    settings.mobileCardCells = [](const TableRows& rows, int row) {
        const QuizQuestion& q = quizzesRowAt(rows, row);
        return std::vector<std::vector<CardCell>>{
            {{quizzesText(u"label_question"_s), q.questionText, 2},
             {quizzesText(u"label_type"_s), QuestionTypeExtension::title(q.questionType), 1}},
            {{quizzesText(u"label_answers_options"_s), q.answersOptions.join(u'\n'), 1},
             {quizzesText(u"label_answers_right"_s), q.correctAnswers.join(u'\n'), 1}},
            {{quizzesText(u"label_years"_s), quizzesAges(q, u", "_s), 1},
             {quizzesText(u"label_difficulty"_s), QuizDifficultyExtension::value(q.difficulty), 1}}};
    };

    column->addWidget(new AdvancedTableWidget(std::move(settings), dependencies_.table, page), 1);
    return page;
}

// Every handler captures the question by value, so a click acts on the question as it was when the
// buttons were made, even if the live list has replaced the row since. The ids carry the
// question's text: "2+2?" gives "tid_edit_2+2?".
QWidget* QuizzesView::actions(QWidget* parent, const QuizQuestion& question) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(2);
    const QString text = question.questionText;
    row->addWidget(quizzesRoundButton(
        u"tid_edit_"_s + text, kQuizzesEditGlyph, quizzesText(u"edit_quiz"_s), KitColors::kPrimary,
        [this, question] { showEditDialog(question); }, box));
    row->addWidget(quizzesRoundButton(
        u"tid_delete_"_s + text, kQuizzesDeleteGlyph, locText(u"global"_s, u"delete"_s), KitColors::kRed,
        [this, question] { deleteQuiz(question); }, box));
    row->addWidget(quizzesRoundButton(
        u"tid_play_"_s + text, kQuizzesPlayGlyph, quizzesText(u"play_quizz"_s), KitColors::kGreen,
        [this, question] { playQuiz(question); }, box));
    // Only a proposal still waiting for review gets the two extra buttons, making five in the row
    // instead of three. Other questions offer edit, delete and play.
    if (question.isCommunityPendingReview()) {
        row->addWidget(quizzesRoundButton(
            u"tid_approve_"_s + text, kQuizzesApproveGlyph, quizzesText(u"tooltip_approve"_s), KitColors::kGreen,
            [this, question] { approveCommunity(question); }, box));
        row->addWidget(quizzesRoundButton(
            u"tid_reject_community_"_s + text, kQuizzesRejectGlyph, quizzesText(u"tooltip_reject_community"_s),
            KitColors::kRed, [this, question] { rejectCommunity(question); }, box));
    }
    // The stretch takes the remaining width, which keeps the buttons together at the leading edge.
    row->addStretch(1);
    return box;
}

// Messages are dropped quietly when no toast function was supplied, so callers need not check for
// it.
void QuizzesView::toast(const QString& text, bool error) {
    if (dependencies_.toast) dependencies_.toast(text, error);
}

// Shared ending for writes that need no follow-up. The task is moved in because it can be awaited
// only by one owner; success shows the given text, failure shows the writer's own message marked
// as an error.
void QuizzesView::afterWrite(QCoro::Task<platform::Expected<void>> write, QString done) {
    guarded(this, std::move(write), [this, done](const platform::Expected<void>& written) {
        if (written)
            toast(done);
        else
            toast(written.error().message, true);
    });
}

// Opens the editor over a fresh question stamped with the current time, or with a default
// timestamp when no clock was supplied. Nothing is stored until the editor returns a question.
void QuizzesView::addQuiz() {
    showEditDialog(QuizQuestion::newInstance(dependencies_.now ? dependencies_.now() : platform::Timestamp{}));
}

void QuizzesView::showEditDialog(const QuizQuestion& question) {
    auto* editor = new EditQuizDialog(dependencies_.editor, question);
    guarded(this, PopupStack::showInPopup(this, editor), [this](const BlurredPopup::Result& result) {
        // A popup that ends without a question saves nothing. The type is checked before the value
        // is taken, because QVariant::value returns a default-constructed object when it cannot
        // convert, and that blank question would otherwise go on to the save.
        if (!result || !result->canConvert<QuizQuestion>()) return;
        const QuizQuestion edited = result->value<QuizQuestion>();
        toast(quizzesText(u"saving_quiz"_s));
        if (dependencies_.save) afterWrite(dependencies_.save(edited), locText(u"global"_s, u"done"_s));
    });
}

// The question is captured by value so that the removal names the one that was clicked, whatever
// the list does while the confirmation is open. No result, or one that reads as false, cancels.
void QuizzesView::deleteQuiz(const QuizQuestion& question) {
    auto* confirm = new MobileConfirmDialog({.title = quizzesText(u"delete_title"_s),
                                             .message = quizzesText(u"delete_description"_s),
                                             .submitType = ConfirmDialogSubmitType::DELETE,
                                             .showCancel = true,
                                             .showClose = true});
    guarded(this, PopupStack::showInPopup(this, confirm), [this, question](const BlurredPopup::Result& result) {
        if (!result || !result->toBool()) return;
        toast(quizzesText(u"deleting_quiz"_s));
        if (dependencies_.remove) afterWrite(dependencies_.remove(question), locText(u"global"_s, u"done"_s));
    });
}

// Both ways of playing end here. The popup's result is ignored because playing changes nothing on
// this page.
void QuizzesView::openPlayer(std::vector<QuizQuestion> questions) {
    auto* player = new PlayQuizDialog(dependencies_.player, {.questions = std::move(questions), .delayMs = kPauseMs});
    guarded(this, PopupStack::showInPopup(this, player), [](const BlurredPopup::Result&) {});
}

void QuizzesView::playQuiz(const QuizQuestion& question) { openPlayer({question}); }

// Draws the questions first and opens the player when the answer is in. The list is dereferenced
// only if the draw succeeded, since a failed result holds an error instead of questions.
void QuizzesView::playRandomQuiz() {
    if (!dependencies_.randomQuestions) return;
    guarded(this, dependencies_.randomQuestions(), [this](const platform::Expected<std::vector<QuizQuestion>>& drawn) {
        if (!drawn) toast(drawn.error().message, true);
        openPlayer(drawn ? *drawn : std::vector<QuizQuestion>{});
    });
}

// A proposal published to the community and the accounts yields a copy published to the public
// only, dated now and not carrying the proposal's id. The question passed in is left unchanged, as
// approveCommunity() still needs it for the second write.
QuizQuestion QuizzesView::approvedCopy(const QuizQuestion& question, const platform::Timestamp& now) {
    return question.copyWith({.id = QString(),
                              .publishedTo = QStringList{PublishOptionExtension::value(QuizPublishOption::PUBLIC)},
                              .createdAt = now});
}

// Removes every occurrence of the community audience and keeps the rest in order: community and
// accounts leave accounts, while community alone leaves an empty list. The result keeps the
// question's id, so it is a write to the same record.
QuizQuestion QuizzesView::withoutCommunity(const QuizQuestion& question) {
    QStringList audiences = question.publishedTo;
    audiences.removeAll(PublishOptionExtension::value(QuizPublishOption::COMMUNITY));
    return question.copyWith({.publishedTo = audiences});
}

void QuizzesView::approveCommunity(const QuizQuestion& question) {
    if (!dependencies_.save) return;
    // The copy is made before the first wait, so its date is the moment of the click and not of
    // the completed write.
    const QuizQuestion copy = approvedCopy(question, dependencies_.now ? dependencies_.now() : platform::Timestamp{});
    toast(locText(u"page_super_admin"_s, u"approving_quiz"_s));
    // The proposal is withdrawn only once its public copy is written.
    guarded(this, dependencies_.save(copy), [this, question](const platform::Expected<void>& written) {
        // If the public copy fails, the proposal is left as it was and can be approved again.
        if (!written) {
            toast(written.error().message, true);
            return;
        }
        toast(locText(u"page_super_admin"_s, u"approved_quiz"_s));
        // Second write, on the original question. A failure here is toasted, and the public copy
        // that is already stored remains.
        guarded(this, dependencies_.save(withoutCommunity(question)), [this](const platform::Expected<void>& done) {
            if (!done) toast(done.error().message, true);
        });
    });
}

// Rejecting deletes nothing: the question is saved again without the community audience, so other
// audiences it was published to are kept.
void QuizzesView::rejectCommunity(const QuizQuestion& question) {
    if (!dependencies_.save) return;
    toast(quizzesText(u"toast_rejecting_quiz"_s));
    afterWrite(dependencies_.save(withoutCommunity(question)), quizzesText(u"toast_rejected_quiz"_s));
}
