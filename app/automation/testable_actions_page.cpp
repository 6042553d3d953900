/*
 * Builds a page for one test element and turns what is typed there into step JSON on the
 * clipboard. The constructor reads the element's value and error from AutomationRegistry once,
 * then makes a card for each registered step kind of the Element form, with a line edit per
 * argument. The edits are kept in arguments_ by kind and key, and stepJson reads them when a copy
 * button is pressed, so the copied step follows the text of that moment. Both copy actions report
 * in the same status line.
 */
#include "app/automation/testable_actions_page.h"

#include "app/automation/automation_app_bar.h"
#include "app/automation/test_step_registry.h"
#include "app/widget/testable/automation_registry.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "platform/value/value_json.h"

#include <QClipboard>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kTestableActionsId = u"testableId"_s;
// The element's own time-out is left to the test's author.
const QString kTestableActionsTimeout = u"timeout"_s;

// Plain text format shows ids, values and errors that contain angle brackets as they stand,
// instead of reading them as rich text.
QLabel* testableActionsText(const QString& text, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setFont(bold ? KitFonts::bold(14) : KitFonts::regular(13));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// The value and the error are a snapshot: later changes of the element do not reach an open page.
// The registry is read only during construction and no pointer to its entries is kept.
TestableActionsPage::TestableActionsPage(QString testableId, const TestStepRegistry& registry, QWidget* parent)
    : QWidget(parent), testableId_(std::move(testableId)) {
    setObjectName(u"tid_testable_actions_page"_s);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, KitColors::kSurface);
    setPalette(colours);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new AutomationAppBar(u"Test actions"_s, this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll, 1);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(16, 16, 16, 16);

    auto* idRow = new QHBoxLayout();
    auto* id = testableActionsText(testableId_, body, true);
    id->setObjectName(u"tid_testable_actions_id"_s);
    idRow->addWidget(id, 1);
    auto* copyId = new QPushButton(u"Copy id"_s, body);
    copyId->setObjectName(u"tid_testable_actions_copy_id"_s);
    connect(copyId, &QPushButton::clicked, this, [this] { TestableActionsPage::copyId(); });
    idRow->addWidget(copyId);
    rows->addLayout(idRow);
    auto* value = testableActionsText(u"Value: "_s + AutomationRegistry::value(testableId_), body);
    value->setObjectName(u"tid_testable_actions_value"_s);
    rows->addWidget(value);
    const QString error = AutomationRegistry::error(testableId_);
    // An empty error makes no row, so the presence of tid_testable_actions_error tells that there
    // was one when the page was built.
    if (!error.isEmpty()) {
        auto* shown = testableActionsText(u"Error: "_s + error, body);
        shown->setObjectName(u"tid_testable_actions_error"_s);
        rows->addWidget(shown);
    }

    for (const QString& kind : registry.ids()) {
        const TestStepRegistry::Entry* entry = registry.find(kind);
        if (!entry || entry->form != TestStepRegistry::Form::Element) continue;
        auto* card = new QFrame(body);
        card->setObjectName(u"tid_testable_action_"_s + kind);
        card->setFrameShape(QFrame::StyledPanel);
        auto* inside = new QVBoxLayout(card);
        inside->addWidget(testableActionsText(entry->title, card, true));
        inside->addWidget(testableActionsText(entry->help, card));
        auto* form = new QFormLayout();
        for (const QString& key : entry->keys) {
            // stepJson adds the element's id itself, and a time-out does not get into the copied
            // step. Of the keys testableId, text and timeout, only text gets a field.
            if (key == kTestableActionsId || key == kTestableActionsTimeout) continue;
            auto* field = new QLineEdit(card);
            field->setObjectName(u"tid_testable_action_"_s + kind + u"_"_s + key);
            field->setAccessibleName(key);
            // What the element holds now is where a set value usually starts.
            field->setText(AutomationRegistry::value(testableId_));
            form->addRow(key, field);
            // The card owns the edit; the map only borrows it. A kind whose keys are all skipped
            // gets no entry here, which stepJson allows for.
            arguments_[kind][key] = field;
        }
        inside->addLayout(form);
        auto* copy = new QPushButton(u"Copy step"_s, card);
        copy->setObjectName(u"tid_testable_action_copy_"_s + kind);
        copy->setAccessibleName(u"Copy the "_s + entry->title + u" step"_s);
        // kind is captured by value: the loop's reference is gone by the time of a click.
        connect(copy, &QPushButton::clicked, this, [this, kind] { copyStep(kind); });
        inside->addWidget(copy, 0, Qt::AlignRight);
        rows->addWidget(card);
    }
    status_ = testableActionsText(QString(), body);
    status_->setObjectName(u"tid_testable_actions_status"_s);
    rows->addWidget(status_);
    rows->addStretch(1);
}

// Each field goes in as text, so a typed 5 becomes "5", and an empty field is still written as an
// empty text. A kind without fields gives the element's id alone: for kind "tap" and element
// "save", the values hold just testableId = "save".
platform::ValueMap TestableActionsPage::stepJson(const QString& kind) const {
    platform::ValueMap values{{kTestableActionsId, testableId_}};
    const auto typed = arguments_.find(kind);
    if (typed != arguments_.end())
        for (const auto& [key, field] : typed->second) values.insert(key, field->text());
    return platform::ValueMap{{u"id"_s, kind}, {u"values"_s, platform::Value(std::move(values))}};
}

void TestableActionsPage::copyStep(const QString& kind) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(platform::toJson(platform::Value(stepJson(kind)))));
    status_->setText(u"The step is on the clipboard."_s);
}

void TestableActionsPage::copyId() {
    QGuiApplication::clipboard()->setText(testableId_);
    status_->setText(u"The id is on the clipboard."_s);
}
