/*
 * Shows a notice to everyone but staff, and to staff a scrolled column of sample rows. The staff
 * source drives it: a first true starts the load of the quiz questions, a second call may swap
 * their media address, and the result goes to rebuild(). That empties the column and fills it
 * again from the row methods, whose parentless widgets drawItem() takes over. The quiz player
 * alone can outlive a redraw, so rebuild() must take it out of its old row before that row is
 * deleted.
 */
#include "app/ui/super_admin/demo_widgets_list.h"

#include "app/model/avatar.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/radio_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/fields/time_field.h"
#include "app/widget/guarded.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/panels/collapse_widget.h"
#include "app/widget/panels/rounded_box.h"
#include "app/widget/tags/tags_suggest.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shared by the input, time, duration and tag rows. Five input fields with four gaps of 10 make a
// row 1040 px wide.
constexpr int kDemoFieldWidth = 200;

// A line one pixel high, coloured through the palette. The Window colour is painted only because
// the background is filled automatically; without that call the line would not show.
QFrame* demoDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, KitColors::kBorder);
    line->setPalette(palette);
    return line;
}

// The layout makes the row the parent of the children, so they are deleted with it. The stretch at
// the end takes the spare width and keeps them packed to the left, and the top alignment leaves
// each at its own height.
QWidget* demoRow(const std::vector<QWidget*>& children, QWidget* parent, int spacing = 10) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    for (QWidget* child : children) line->addWidget(child, 0, Qt::AlignTop);
    line->addStretch(1);
    return row;
}

// Hands the same pointer back, so a widget can be created, sized and put in a list in one
// expression.
QWidget* demoSized(QWidget* child, int width) {
    child->setFixedWidth(width);
    return child;
}

// Draws each word independently, so repeats are normal: three words may come out as "a **how** a".
// The asterisks are Markdown, which lets the expandable row show the same string both raw and
// formatted. Zero words give an empty string.
QString demoRandomText(int words) {
    static const QStringList kDemoWords{u"a"_s, u"**how**"_s, u"about"_s, u"**am**"_s, u"run"_s};
    QStringList picked;
    for (int i = 0; i < words; ++i)
        picked.append(kDemoWords[QRandomGenerator::global()->bounded(int(kDemoWords.size()))]);
    return picked.join(u' ');
}

// Tells the user that the check has begun, waits a second and then answers with the fixed
// `allowed`. The parameters are taken by value, so they live in the coroutine's own frame during
// the wait. Without a wait function the answer comes at once.
QCoro::Task<bool> demoSwitchValidation(std::function<void(const QString&)> toast,
                                       std::function<QCoro::Task<void>(std::chrono::milliseconds)> wait, bool allowed) {
    if (toast) toast(u"1 sec validation"_s);
    if (wait) {
        auto waiting = wait(std::chrono::seconds(1));
        co_await std::move(waiting);
    }
    co_return allowed;
}

// Identifies a list by its question ids in order: q1 and q2 give "qq_[q1, q2]", an empty list
// gives "qq_[]". Nothing but the ids counts, so a question that differs only in its media has the
// same key.
QString demoQuestionsKey(const std::vector<QuizQuestion>& questions) {
    QStringList ids;
    for (const QuizQuestion& question : questions) ids.append(question.id);
    return u"qq_["_s + ids.join(u", "_s) + u']';
}

}  // namespace

// Creates both faces of the page, the notice and the panel, with the panel hidden. The rows are
// not built here but by rebuild(), once staff status and the questions are known.
DemoWidgetsList::DemoWidgetsList(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_demo_widgets_list"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    // Visible from the start, so until the staff source reports, the page looks as it does to
    // someone who is not staff.
    notStaff_ = new QLabel(locText(u"global"_s, u"staff_only"_s), this);
    notStaff_->setObjectName(u"tid_demo_widgets_staff_only"_s);
    outer->addWidget(notStaff_, 0, Qt::AlignCenter);

    panel_ = new RoundedBox(this, KitColors::kSurface, KitColors::kBorder, 24);
    panel_->setObjectName(u"tid_demo_widgets_panel"_s);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(24, 24, 24, 24);
    auto* intro = new QLabel(
        u"This page is for developing/demo new widgets, so we can code review new widgets and not breaking old UI, "
        "edit file 'app/ui/super_admin/demo_widgets_list.cpp' to add new widgets to add your brand new widget here."_s,
        panel_);
    intro->setObjectName(u"tid_demo_widgets_intro"_s);
    intro->setWordWrap(true);
    intro->setContentsMargins(10, 10, 0, 0);
    column->addWidget(intro);
    column->addWidget(demoDivider(panel_));
    // The list inside follows the width of the viewport because the scroll area is resizable. Its
    // layout is kept in items_, which rebuild() empties and refills while the scroll area itself
    // stays.
    auto* scroll = new QScrollArea(panel_);
    scroll->setObjectName(u"tid_demo_widgets_scroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    items_ = new QVBoxLayout(list);
    items_->setContentsMargins(0, 10, 0, 0);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    outer->addWidget(panel_, 1);
    panel_->hide();

    // Subscribed last, since the handler uses the notice, the panel and items_, which must exist
    // if the source reports straight away. An unknown status counts as not staff, and without a
    // source the notice simply stays.
    if (dependencies_.isStaff)
        subscriptions_.add(
            dependencies_.isStaff([this](const std::optional<bool>& staff) { staffChanged(staff.value_or(false)); }));
}

// Keeps the notice and the panel opposite to each other on each report. The two flags stop a
// repeated true from starting a second load, either while the first is running or after it has
// finished.
void DemoWidgetsList::staffChanged(bool staff) {
    staff_ = staff;
    notStaff_->setVisible(!staff_);
    panel_->setVisible(staff_);
    if (staff_ && !initialised_ && !loading_) postInit();
}

// Fetches the questions and ends in rebuild() on every path. With no loader it draws at once; a
// failed load counts as an empty list, and the page is then drawn without questions.
void DemoWidgetsList::postInit() {
    loading_ = true;
    if (!dependencies_.loadPublicQuestion) {
        initialised_ = true;
        rebuild();
        return;
    }
    guarded(this, dependencies_.loadPublicQuestion(),
            [this](const platform::Expected<std::vector<QuizQuestion>>& loaded) {
                std::vector<QuizQuestion> questions = loaded ? *loaded : std::vector<QuizQuestion>{};
                // With no question there is nothing to give an address to, and with no address
                // source the questions keep their own media, so both cases skip the second call.
                if (questions.empty() || !dependencies_.demoMediaAddress) {
                    questions_ = std::move(questions);
                    initialised_ = true;
                    rebuild();
                    return;
                }
                // The callback holds its own copy of the list and is mutable, so it can change the
                // questions and then move them into the member. An absent address is assigned as
                // well, so the question's own media goes in either case.
                guarded(this, dependencies_.demoMediaAddress(),
                        [this, questions](const std::optional<QString>& address) mutable {
                            // The question's own media is replaced by the back end's demo picture.
                            for (QuizQuestion& question : questions) question.mediaFile = address;
                            questions_ = std::move(questions);
                            initialised_ = true;
                            rebuild();
                        });
            });
}

// Does nothing for someone who is not staff. Otherwise the order matters: first the player is
// saved or deleted, then the old rows go, and only then are new ones made.
void DemoWidgetsList::rebuild() {
    if (!staff_) return;
    // The player is kept across redraws while its list is the same.
    const QString key = demoQuestionsKey(questions_);
    // The player is a child of its row, and deleting the row would delete it too, so a player
    // worth keeping is detached first. Otherwise it is deleted here, which clears the QPointer and
    // makes quizPlayer() build another. On the first draw the pointer is null and the delete has
    // no effect.
    if (player_ && key == playerKey_)
        player_->setParent(nullptr);
    else
        delete player_.data();
    // Taking an item out of a layout does not delete its widget, so both are deleted here. The
    // stretch at the end has no widget, and deleting null is harmless.
    while (QLayoutItem* item = items_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* list = items_->parentWidget();
    // quizEditor() reads the first question, so its row is left out when there is none.
    if (!questions_.empty()) items_->addWidget(drawItem(u"Quiz editor"_s, quizEditor()));
    items_->addWidget(drawItem(u"Quiz player"_s, quizPlayer()));
    // Stored after quizPlayer() has run, so the key describes the list the present player was
    // built from.
    playerKey_ = key;
    items_->addWidget(drawItem(u"Switch field"_s, switchRows()));
    items_->addWidget(drawItem(u"Expandable widget"_s, expandable()));
    items_->addWidget(drawItem(u"Input field"_s, inputFields()));
    items_->addWidget(drawItem(u"Time field"_s, timeFields()));
    items_->addWidget(drawItem(u"Duration field"_s, durationFields()));
    items_->addWidget(drawItem(u"Switcher/Checkbox/Radio"_s, toggles()));
    items_->addWidget(drawItem(u"Buttons"_s, buttons()));
    items_->addWidget(
        drawItem(u"      This is tags suggestions element that can be used for multiple select\n"
                 "      Features:\n"
                 "      - work with dynamic types\n"
                 "      - select multiple items\n"
                 "      - autocomplete\n"
                 "    "_s,
                 tags()));
    // Takes the height left over so that short content stays at the top. The next rebuild removes
    // it with the rows.
    items_->addStretch(1);
    (void)list;
}

// Puts the description beside the content at 2 to 8, so about 200 and 800 px of 1000, with a
// divider below. The returned item owns the content.
QWidget* DemoWidgetsList::drawItem(const QString& description, QWidget* content) {
    auto* item = new QWidget(items_->parentWidget());
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 8, 0, 0);
    auto* row = new QHBoxLayout();
    auto* text = new QLabel(description, item);
    text->setWordWrap(true);
    row->addWidget(text, 2, Qt::AlignTop);
    content->setParent(item);
    row->addWidget(content, 8);
    column->addLayout(row);
    column->addWidget(demoDivider(item));
    return item;
}

// Needs at least one question, because front() on an empty vector is undefined; rebuild() checks
// that. Without a maker a blank widget fills the row.
QWidget* DemoWidgetsList::quizEditor() {
    if (dependencies_.makeQuizEditor) return dependencies_.makeQuizEditor(questions_.front(), nullptr);
    return new QWidget();
}

// Returns the player that rebuild() kept, or makes one when the pointer is null. A blank widget
// used in its place is stored as well, so it is kept or deleted by the same rule as a real player.
QWidget* DemoWidgetsList::quizPlayer() {
    if (!player_ && dependencies_.makeQuizPlayer)
        player_ = dependencies_.makeQuizPlayer(questions_, kQuizPauseMs, nullptr);
    if (!player_) player_ = new QWidget();
    return player_;
}

// Three switches that start on and differ only in their guard: one accepts after the wait, one
// refuses, and the last has no guard at all.
QWidget* DemoWidgetsList::switchRows() {
    auto* rows = new QWidget();
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    auto addRow = [this, rows, column](const QString& label, std::optional<bool> answer) {
        SwitchField::Options options;
        options.value = true;
        options.onChanged = [this](bool value) {
            if (dependencies_.showToast) dependencies_.showToast(value ? u"true"_s : u"false"_s);
        };
        if (answer) {
            // After a second's wait the first validator lets the change through, the other
            // refuses it. What it needs is copied into the coroutine: the field that holds
            // this function may go during the wait.
            options.guard = [toast = dependencies_.showToast, wait = dependencies_.wait, allowed = *answer] {
                return demoSwitchValidation(toast, wait, allowed);
            };
        }
        auto* field = new SwitchField(std::move(options), rows);
        field->setObjectName(u"tid_demo_switch_"_s + label);
        column->addWidget(demoRow({new QLabel(label, rows), field}, rows));
    };
    addRow(u"asyncValidation=true"_s, true);
    addRow(u"asyncValidation=false"_s, false);
    addRow(u"asyncValidation=null"_s, std::nullopt);
    return rows;
}

// Draws one random text and keeps it in the member, so the plain and the Markdown version below
// show the same words and expandableText() reports them.
QWidget* DemoWidgetsList::expandable() {
    expandableText_ = demoRandomText(kExpandableWords);
    auto* content = new QWidget();
    AvatarFields member;
    member.id = u"demo"_s;
    member.name = u"Demo"_s;
    member.bgColor = KitColors::kPurple;
    auto* picture = new AvatarImageWidgetNew({.avatar = Avatar(member), .size = 120});
    auto* plain = new QLabel(expandableText_);
    plain->setObjectName(u"tid_demo_expandable_text"_s);
    plain->setWordWrap(true);
    MarkdownText::Options markdown;
    markdown.textStyle.fontFamily = KitFonts::kRegular;
    markdown.textStyle.fontSize = 14;
    markdown.textStyle.color = KitColors::kTextMuted;
    auto* rich = new MarkdownText(expandableText_, markdown);
    // The fixed widths are what make a hundred words wrap over many lines; left free, the labels
    // could spread across the row.
    auto* row = demoRow({demoSized(CollapsableWrapper::wrapCollapsable(picture), 100),
                         demoSized(CollapsableWrapper::wrapCollapsable(plain), 200),
                         demoSized(CollapsableWrapper::wrapCollapsable(rich), 200)},
                        content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(row);
    return content;
}

// Two rows that differ only in their hint. Along a row the variants are: bare, label, label again,
// label with tooltip, and label with an icon but no tooltip.
QWidget* DemoWidgetsList::inputFields() {
    auto* content = new QWidget();
    std::vector<QWidget*> rows;
    for (const QString& hint : {u"Desktop"_s, u"Mobile"_s}) {
        std::vector<QWidget*> fields;
        for (int i = 0; i < 5; ++i) {
            InputField::Options options;
            options.hint = hint;
            if (i > 0) options.label = u"Field name"_s;
            if (i == 3) options.tooltip = u"Tooltip"_s;
            if (i == 4) options.suffix = InputField::makeIcon(0xe8b6, 20, KitColors::kTextMuted);  // search_rounded
            fields.push_back(demoSized(new InputField(std::move(options)), kDemoFieldWidth));
        }
        rows.push_back(demoRow(fields, content));
    }
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    for (QWidget* row : rows) column->addWidget(row);
    return content;
}

// Two identical rows of four, all starting at midnight with the icon on: the first is bare, the
// next two have a label, and the last a label and a tooltip.
QWidget* DemoWidgetsList::timeFields() {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    for (int row = 0; row < 2; ++row) {
        std::vector<QWidget*> fields;
        for (int i = 0; i < 4; ++i) {
            TimeField::Options options;
            options.value = u"00:00:00"_s;
            options.showIcon = true;
            if (i > 0) options.label = u"Field name"_s;
            if (i == 3) options.tooltip = u"Tooltip"_s;
            fields.push_back(demoSized(new TimeField(dependencies_.fields, std::move(options)), kDemoFieldWidth));
        }
        column->addWidget(demoRow(fields, content));
    }
    return content;
}

// Follows the same four steps as timeFields(), but the start value is a number of seconds, not a
// text.
QWidget* DemoWidgetsList::durationFields() {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    for (int row = 0; row < 2; ++row) {
        std::vector<QWidget*> fields;
        for (int i = 0; i < 4; ++i) {
            DurationField::Options options;
            options.seconds = 0;
            if (i > 0) options.label = u"Field name"_s;
            if (i == 3) options.tooltip = u"Tooltip"_s;
            fields.push_back(demoSized(new DurationField(std::move(options)), kDemoFieldWidth));
        }
        column->addWidget(demoRow(fields, content));
    }
    return content;
}

// Shows each of the three controls on and then off. The minimum of 50 by 50 px gives them equal
// cells, so six cells with five gaps need at least 350 px.
QWidget* DemoWidgetsList::toggles() {
    auto* content = new QWidget();
    auto box = [](QWidget* child) {
        child->setMinimumSize(50, 50);
        return child;
    };
    CheckboxField::Options ticked{
        .value = true, .activeColor = KitColors::kPrimary, .checkColor = KitColors::kOnColour};
    // Copied from the ticked options, so the two boxes share their colours and differ in the value
    // alone.
    CheckboxField::Options unticked = ticked;
    unticked.value = false;
    auto* row = demoRow(
        {box(new SwitchField({.value = true})), box(new SwitchField({.value = false})), box(new CheckboxField(ticked)),
         box(new CheckboxField(unticked)), box(new RadioField({.value = true, .fillColor = KitColors::kPrimary})),
         box(new RadioField({.value = false, .fillColor = KitColors::kPrimary}))},
        content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(row);
    return content;
}

// Nine rows of three buttons: each style is drawn in each state, and each row shows the three
// sizes.
QWidget* DemoWidgetsList::buttons() {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const std::vector<std::pair<QString, const ButtonStyle*>> styles{{u"PRIMARY"_s, &ButtonStyles::PRIMARY()},
                                                                     {u"SECONDARY"_s, &ButtonStyles::SECONDARY()},
                                                                     {u"DANGER"_s, &ButtonStyles::DANGER()}};
    const std::vector<std::pair<int, int>> sizes{{46, 200}, {36, 150}, {28, 130}};
    for (const auto& [name, style] : styles) {
        for (int state = 0; state < 3; ++state) {  // active, busy, disabled
            std::vector<QWidget*> row;
            for (const auto& [height, width] : sizes) {
                ProgressButton::Options options;
                options.style = *style;
                options.text = name;
                options.height = height;
                options.width = width;
                options.busy = state == 1;
                // A button without a handler is how the disabled state is made, so the other two
                // states need one even though it does nothing.
                if (state != 2) options.onPressed = [] {};
                row.push_back(demoSized(new ProgressButton(std::move(options)), width));
            }
            column->addWidget(demoRow(row, content));
        }
    }
    return content;
}

// Three editors over the same tags, where 1 and 2 of the four are already chosen: one open to
// edits, one read-only with a removal handler, and one read-only without. A tag of 3 is labelled
// "item 3".
QWidget* DemoWidgetsList::tags() {
    auto* content = new QWidget();
    const TagsSuggest::Tags suggestions{1, 2, 3, 4};
    const TagsSuggest::Tags chosen{1, 2};
    auto label = [](const TagsSuggest::Tag& tag) -> QString { return u"item "_s + QString::number(tag.toInt()); };
    std::vector<QWidget*> editors;
    TagsSuggest::Options editable;
    editors.push_back(new TagsSuggest(label, suggestions, chosen, editable));
    TagsSuggest::Options removable;
    removable.readOnly = true;
    removable.onTagRemoved = [](const TagsSuggest::Tag&, const TagsSuggest::Tags&) {};
    editors.push_back(new TagsSuggest(label, suggestions, chosen, removable));
    TagsSuggest::Options readOnly;
    readOnly.readOnly = true;
    editors.push_back(new TagsSuggest(label, suggestions, chosen, readOnly));
    // Goes by reference to the pointers, so each entry is replaced by its padded wrapper and
    // demoRow() receives the wrappers. The margin of 10 adds to the row's gap of 10, which leaves
    // 20 px between editors.
    for (QWidget*& editor : editors) {
        auto* padded = new QWidget();
        auto* line = new QHBoxLayout(padded);
        line->setContentsMargins(0, 0, 10, 0);
        editor->setFixedWidth(kDemoFieldWidth);
        line->addWidget(editor);
        editor = padded;
    }
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(demoRow(editors, content));
    return content;
}
