/*
 * Shows one report as it changes, lets the viewer vote on it and gives staff editors, deletion and
 * the voters' e-mail addresses. Two watchers feed it: one replaces shown_, the other openVotes_,
 * and both end in refresh, which redraws the read-only part from these two. The staff editors are
 * filled from the first report and then left alone, so live changes do not overwrite typing;
 * edited() lays their content over the latest report and save() sends it. The status first loaded
 * decides whether the votes are released or reset after a save. The work itself is done by
 * injected functions.
 */
#include "app/dialogs/report_issue/report_issue_preview.h"

#include "app/extensions/string_extensions.h"
#include "app/services/report_issue_service.h"
#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/tags/chip_flow_layout.h"
#include "app/widget/tags/tags_suggest.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"report_issue_dialog"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kPreviewBugGlyph = 0xe868;     // bug_report
constexpr char16_t kPreviewWandGlyph = 0xe65f;    // auto_fix_high
constexpr char16_t kPreviewBulbGlyph = 0xe0f0;    // lightbulb
constexpr char16_t kPreviewUpGlyph = 0xe5d8;      // arrow_upward
constexpr char16_t kPreviewCopyGlyph = 0xe14d;    // content_copy
constexpr char16_t kPreviewDeleteGlyph = 0xe872;  // delete
constexpr int kPreviewAttachmentHeight = 120;

QLabel* previewLabel(const QString& text, QWidget* parent, int size = 13, bool bold = false) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // report texts come from other families
    label->setText(text);
    label->setFont(bold ? KitFonts::bold(size) : KitFonts::regular(size));
    return label;
}

// Sets both text roles because labels paint with WindowText and buttons with ButtonText. Without a
// fill the background stays as it is; with one, the widget must also be told to paint it.
void previewColour(QWidget* widget, QColor text, std::optional<QColor> fill = std::nullopt) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    if (fill) {
        palette.setColor(QPalette::Window, *fill);
        palette.setColor(QPalette::Button, *fill);
        widget->setAutoFillBackground(true);
    }
    widget->setPalette(palette);
}

QColor previewKindColour(IssueType kind) {
    switch (kind) {
    case IssueType::BUG: return KitColors::kSystemError;
    case IssueType::IMPROVEMENT: return KitColors::kIssueBlue;
    case IssueType::FEATURE_REQUEST: return KitColors::kIssueOrange;
    }
    return KitColors::kIssueBlue;
}

char16_t previewKindGlyph(IssueType kind) {
    switch (kind) {
    case IssueType::BUG: return kPreviewBugGlyph;
    case IssueType::IMPROVEMENT: return kPreviewWandGlyph;
    case IssueType::FEATURE_REQUEST: return kPreviewBulbGlyph;
    }
    return kPreviewBugGlyph;
}

// The default covers a report under review and one open for voting. For the latter refresh hides
// the status label anyway.
QColor previewStatusColour(IssueStatus status) {
    switch (status) {
    case IssueStatus::RELEASED: return KitColors::kIssueGreen;
    case IssueStatus::SCHEDULED: return KitColors::kIssueOrange;
    default: return KitColors::kIssueBlue;
    }
}

// The text enumName gives is the translation key here and also what save() stores as the category.
// A change to it affects both.
QString previewKindTitle(IssueType kind) { return locText(u"issue_type"_s, enumName(kind)); }
QString previewStatusTitle(IssueStatus status) { return locText(u"issue_status"_s, enumName(status)); }

// A staff-only part, on the amber ground that marks it.
QWidget* previewStaffBox(QWidget* parent) {
    auto* box = new QWidget(parent);
    previewColour(box, KitColors::kText, KitColors::kStaffTint);
    return box;
}

// Only the test ignores surrounding spaces; a text that is not blank is returned unchanged.
QString previewOrNA(const QString& text) { return text.trimmed().isEmpty() ? u"N/A"_s : text; }

}  // namespace

// Decides what becomes of the votes when staff change the status. From open for voting to
// scheduled they are released; from released back to under review they are reset; between under
// review and open for voting they are kept.
ReportIssuePreview::VotesOnSave ReportIssuePreview::votesOnSave(IssueStatus loaded, IssueStatus saved) {
    const auto done = [](IssueStatus s) { return s == IssueStatus::RELEASED || s == IssueStatus::SCHEDULED; };
    const auto open = [](IssueStatus s) { return s == IssueStatus::UNDER_REVIEW || s == IssueStatus::OPEN_FOR_VOTING; };
    // A move between the two done states counts as well: from scheduled to released gives Release.
    // Saving without a change of status falls through to Keep.
    if (saved != loaded && done(saved)) return VotesOnSave::Release;
    if (done(loaded) && open(saved)) return VotesOnSave::Reset;
    return VotesOnSave::Keep;
}

ReportIssuePreview::ReportIssuePreview(Dependencies dependencies, QWidget* parent)
    : DialogFrame(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_report_issue_preview"_s);
    setPreferredWidth(640);
    setEscapeAction([this] { closeWith(); });
    // The widgets must exist before the watchers are set up, because a watcher may call back at
    // once and the handlers write into the widgets.
    build();
    if (dependencies_.watchIssue)
        subscriptions_.add(
            dependencies_.watchIssue([this](const std::optional<ReportIssue>& r) { setReportIssue(r); }));
    if (dependencies_.watchAccountVotes)
        subscriptions_.add(
            dependencies_.watchAccountVotes([this](const std::vector<ReportVote>& v) { setAccountVotes(v); }));
}

// The callbacks hold this, so the subscriptions are ended before the members they use are
// destroyed.
ReportIssuePreview::~ReportIssuePreview() { subscriptions_.clear(); }

// Page 0 says that the report is loading, page 1 holds the report. The staff widgets are created
// just for staff, so code that uses them must check dependencies_.staff first, as setReportIssue,
// refresh, edited and save do.
void ReportIssuePreview::build() {
    const bool staff = dependencies_.staff;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    pages_ = new QStackedWidget(this);
    column->addWidget(pages_, 1);

    // Until the report arrives.
    auto* waiting = new QWidget(pages_);
    auto* waitingColumn = new QVBoxLayout(waiting);
    auto* spinner = previewLabel(locText(u"global"_s, u"loading"_s), waiting);
    spinner->setObjectName(u"tid_report_issue_loading"_s);
    waitingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    pages_->addWidget(waiting);

    auto* page = new QWidget(pages_);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    kindIcon_ = new QLabel(page);
    kindIcon_->setFont(MaterialIcons::font(22));
    head->addWidget(kindIcon_);
    kindTitle_ = previewLabel(QString(), page, 16, true);
    kindTitle_->setObjectName(u"tid_report_issue_kind"_s);
    head->addWidget(kindTitle_, 1);
    if (staff) {
        auto* remove = new QToolButton(page);
        remove->setObjectName(u"report_issue_remove2"_s);
        remove->setFont(MaterialIcons::font(20));
        remove->setText(MaterialIcons::glyph(kPreviewDeleteGlyph));
        remove->setToolTip(locText(u"global"_s, u"delete"_s));
        remove->setAccessibleName(locText(u"global"_s, u"delete"_s));
        previewColour(remove, KitColors::kSystemError);
        connect(remove, &QToolButton::clicked, this, [this] {
            // The task runs on by itself after the handle is dropped, so the click returns at
            // once. The copy and save buttons below work in the same way.
            auto deleting = deleteReport();
            (void)deleting;
        });
        head->addWidget(remove);
    }
    head->addWidget(makeCloseButton([this] { closeWith(); }, u"report_issue_preview_close"_s));
    pageColumn->addLayout(head);
    pageColumn->addWidget(divider(page));

    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* fields = new QVBoxLayout(body);

    auto* titleLine = new QHBoxLayout;
    title_ = previewLabel(QString(), body, 18, true);
    title_->setObjectName(u"tid_report_issue_preview_title"_s);
    title_->setWordWrap(true);
    titleLine->addWidget(title_, 1);
    votes_ = new QToolButton(body);
    votes_->setObjectName(u"tid_report_issue_votes"_s);
    votes_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(votes_, &QToolButton::clicked, this, [this] { vote(); });
    titleLine->addWidget(votes_);
    if (staff) {
        auto* copyEmails = new QPushButton(
            MaterialIcons::glyph(kPreviewCopyGlyph) + u"  "_s + locText(u"global"_s, u"copy_emails"_s), body);
        copyEmails->setObjectName(u"tid_report_issue_copy_emails"_s);
        previewColour(copyEmails, KitColors::kText, KitColors::kStaffAmber);
        connect(copyEmails, &QPushButton::clicked, this, [this] {
            // The this-> is needed: inside this block the plain name means the button declared
            // above, not the method.
            auto copying = this->copyEmails();
            (void)copying;
        });
        titleLine->addWidget(copyEmails);
    }
    fields->addLayout(titleLine);
    status_ = previewLabel(QString(), body, 12, true);
    status_->setObjectName(u"tid_report_issue_status"_s);
    status_->setContentsMargins(8, 2, 8, 2);
    fields->addWidget(status_, 0, Qt::AlignLeft);
    description_ = previewLabel(QString(), body, 13);
    description_->setObjectName(u"tid_report_issue_description"_s);
    description_->setWordWrap(true);
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fields->addWidget(description_);
    attachments_ = new QWidget(body);
    attachments_->setObjectName(u"tid_report_issue_attachments"_s);
    // The layout attaches itself to the widget given as its parent. No pointer is kept; refresh
    // reaches it through attachments_->layout().
    new ChipFlowLayout(attachments_);
    fields->addWidget(attachments_);
    platforms_ = previewLabel(QString(), body, 13);
    platforms_->setObjectName(u"tid_report_issue_platforms"_s);
    platforms_->setWordWrap(true);
    fields->addWidget(platforms_);

    if (staff) {
        auto* editors = previewStaffBox(body);
        auto* form = new QVBoxLayout(editors);
        form->addWidget(previewLabel(locText(u"global"_s, u"status"_s), editors, 12));
        statusEdit_ = new QComboBox(editors);
        statusEdit_->setObjectName(u"tid_report_issue_status_edit"_s);
        // Every entry carries its enumerator as data. The editors are filled and read through that
        // data and not through the position, so the order shown is free.
        for (IssueStatus s :
             {IssueStatus::RELEASED, IssueStatus::SCHEDULED, IssueStatus::OPEN_FOR_VOTING, IssueStatus::UNDER_REVIEW})
            statusEdit_->addItem(previewStatusTitle(s), int(s));
        form->addWidget(statusEdit_);
        form->addWidget(previewLabel(locText(u"global"_s, u"title"_s), editors, 12));
        titleEdit_ = new QLineEdit(editors);
        titleEdit_->setObjectName(u"tid_title"_s);
        titleEdit_->setMaxLength(kMaxTitle + 1);  // one over: the check names the limit
        form->addWidget(titleEdit_);
        titleError_ = previewLabel(QString(), editors, 12);
        titleError_->setObjectName(u"tid_title_error"_s);
        previewColour(titleError_, KitColors::kSystemError);
        titleError_->hide();
        form->addWidget(titleError_);
        form->addWidget(previewLabel(locText(u"global"_s, u"description"_s), editors, 12));
        descriptionEdit_ = new QPlainTextEdit(editors);
        descriptionEdit_->setObjectName(u"tid_description"_s);
        descriptionEdit_->setPlaceholderText(loc(u"description"_s));
        descriptionEdit_->setMinimumHeight(descriptionEdit_->fontMetrics().lineSpacing() * 8 + 12);
        form->addWidget(descriptionEdit_);
        form->addWidget(previewLabel(loc(u"issue_type"_s), editors, 12));
        kindEdit_ = new QComboBox(editors);
        kindEdit_->setObjectName(u"tid_report_issue_kind_edit"_s);
        // The same scheme as for the status: the title is for the eye, the number is for findData
        // and currentData.
        for (IssueType k : {IssueType::BUG, IssueType::IMPROVEMENT, IssueType::FEATURE_REQUEST})
            kindEdit_->addItem(previewKindTitle(k), int(k));
        form->addWidget(kindEdit_);
        fields->addWidget(editors);
    }

    tagsRow_ = staff ? previewStaffBox(body) : new QWidget(body);
    tagsHolder_ = new QVBoxLayout(tagsRow_);
    // Stays hidden until refresh knows whether there are tags to show.
    tagsRow_->hide();
    fields->addWidget(tagsRow_);

    if (staff) {
        auto* details = previewStaffBox(body);
        auto* grid = new QVBoxLayout(details);
        // Builds one "caption: value" line, stores the value label in the member passed by
        // reference and returns the line, so that the caller can add more to it.
        const auto row = [&](const QString& label, QLabel*& value, const QString& id) {
            auto* line = new QHBoxLayout;
            line->addWidget(previewLabel(label + u':', details, 13, true));
            value = previewLabel(QString(), details, 13);
            value->setObjectName(id);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->addWidget(value, 1);
            grid->addLayout(line);
            return line;
        };
        row(locText(u"global"_s, u"created"_s), created_, u"tid_report_issue_created"_s);
        row(locText(u"global"_s, u"user"_s), user_, u"tid_report_issue_user"_s);
        auto* emailLine =
            row(locText(u"page_group_view"_s, u"email_field_name"_s), email_, u"tid_report_issue_email"_s);
        email_->setText(u"N/A"_s);
        copyEmail_ = new QToolButton(details);
        copyEmail_->setObjectName(u"tid_report_issue_copy_email"_s);
        copyEmail_->setFont(MaterialIcons::font(16));
        copyEmail_->setText(MaterialIcons::glyph(kPreviewCopyGlyph));
        copyEmail_->setToolTip(locText(u"global"_s, u"copy"_s));
        copyEmail_->setAccessibleName(locText(u"global"_s, u"copy"_s));
        // Shown once a real address has arrived. The click copies the text of the label, so while
        // it says "N/A" the button must stay hidden.
        copyEmail_->hide();
        connect(copyEmail_, &QToolButton::clicked, this, [this] {
            if (dependencies_.copy) dependencies_.copy(email_->text());
        });
        // Position 2 is right after the caption (0) and the value (1).
        emailLine->insertWidget(2, copyEmail_);
        row(locText(u"page_account_report"_s, u"account_name"_s), accountName_, u"tid_report_issue_account_name"_s);
        fields->addWidget(details);
    }
    fields->addStretch(1);
    scroll->setWidget(body);
    pageColumn->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(locText(u"global"_s, u"cancel"_s), page);
    cancel->setObjectName(u"tid_report_issue_cancel"_s);
    connect(cancel, &QPushButton::clicked, this, [this] { closeWith(); });
    buttons->addWidget(cancel);
    if (staff) {
        save_ = new QPushButton(locText(u"global"_s, u"save"_s), page);
        save_->setObjectName(u"tid_report_issue_save"_s);
        save_->setDefault(true);
        connect(save_, &QPushButton::clicked, this, [this] {
            auto saving = save();
            (void)saving;
        });
        buttons->addWidget(save_);
    }
    pageColumn->addLayout(buttons);
    pages_->addWidget(page);
    // refresh turns to page 1 when the first report is there.
    pages_->setCurrentIndex(0);
}

// Called for each change the watcher reports. What is displayed follows the newest report, while
// the steps for the editors, the address and the tag field are taken once.
void ReportIssuePreview::setReportIssue(const std::optional<ReportIssue>& report) {
    if (!report) return;  // the last one stays shown
    shown_ = report;
    // Kept for save(), which compares the new status with the one staff saw first. Later updates
    // must not replace it.
    if (!firstLoaded_) firstLoaded_ = report;
    // Runs for the first report alone. Filling the fields again on a later update, such as a new
    // vote, would wipe out what staff have typed.
    if (dependencies_.staff && !editorsFilled_) {
        editorsFilled_ = true;
        statusEdit_->setCurrentIndex(statusEdit_->findData(int(report->status)));
        titleEdit_->setText(report->title.trimmed());
        descriptionEdit_->setPlainText(report->description.trimmed());
        kindEdit_->setCurrentIndex(kindEdit_->findData(int(report->category)));
        // Must come before the tag field is built below, which takes its starting tags from
        // editedTags_ for staff.
        editedTags_ = report->tags;
        if (!emailAsked_ && dependencies_.senderEmail) {
            emailAsked_ = true;
            email_->setText(u"N/A"_s);
            guarded(this, dependencies_.senderEmail(report->loggedUserId), [this](std::optional<QString> email) {
                // A blank address counts as unknown: the label keeps "N/A" and the copy button
                // stays hidden.
                const bool known = email && !email->trimmed().isEmpty();
                email_->setText(known ? *email : u"N/A"_s);
                copyEmail_->setVisible(known);
            });
        }
    }
    // Staff get the tag field at once, even if it is empty, so that they can add tags. For others
    // it is created when a report with tags first arrives.
    if (!tags_ && (dependencies_.staff || !report->tags.isEmpty())) {
        TagsSuggest::Tags tags;
        for (const QString& tag : dependencies_.staff ? editedTags_ : report->tags) tags.append(tag);
        TagsSuggest::Options options;
        options.readOnly = !dependencies_.staff;
        options.allowAddNewOne = dependencies_.staff;
        options.id = u"tid_report_issue_tags"_s;
        options.onTagSubmitted = [](const QString& text) { return TagsSuggest::Tag(text.trimmed()); };
        // Rewrites editedTags_ from the field at each change. edited() reads this list and not the
        // widget.
        options.onChanged = [this](const TagsSuggest::Tags& changed) {
            editedTags_.clear();
            for (const auto& tag : changed) editedTags_.append(tag.toString());
        };
        tags_ =
            new TagsSuggest([](const TagsSuggest::Tag& tag) { return tag.toString(); }, {}, tags, options, tagsRow_);
        tagsHolder_->addWidget(tags_);
    }
    refresh();
}

// The votes may come before the report. They are kept, and refresh returns early until there is a
// report to draw.
void ReportIssuePreview::setAccountVotes(const std::vector<ReportVote>& votes) {
    openVotes_ = votes;
    refresh();
}

// Answers false as long as either the votes or the report has not arrived, so the button looks
// unvoted until then.
bool ReportIssuePreview::hasVoted() const {
    if (!openVotes_ || !shown_) return false;
    return std::any_of(openVotes_->begin(), openVotes_->end(),
                       [&](const ReportVote& v) { return v.issueId == dependencies_.reportId; });
}

// Nothing before the first report, and the report as shown for those who are not staff. For staff
// five fields come from the editors; the others, such as the votes and the attachments, are those
// of the latest update.
std::optional<ReportIssue> ReportIssuePreview::edited() const {
    if (!shown_) return std::nullopt;
    ReportIssue report = *shown_;
    if (!dependencies_.staff) return report;
    report.status = IssueStatus(statusEdit_->currentData().toInt());
    report.title = titleEdit_->text().trimmed();
    report.description = descriptionEdit_->toPlainText().trimmed();
    report.category = IssueType(kindEdit_->currentData().toInt());
    report.tags = editedTags_;
    return report;
}

// May run any number of times: it writes the whole read-only part anew from shown_ and openVotes_.
// The staff editors are not touched.
void ReportIssuePreview::refresh() {
    if (!shown_) return;
    pages_->setCurrentIndex(1);
    const ReportIssue& report = *shown_;
    kindIcon_->setText(MaterialIcons::glyph(previewKindGlyph(report.category)));
    previewColour(kindIcon_, previewKindColour(report.category));
    kindTitle_->setText(previewKindTitle(report.category));
    setTitle(previewKindTitle(report.category));
    title_->setText(report.title.trimmed());

    const bool open = report.status == IssueStatus::OPEN_FOR_VOTING;
    const bool voted = hasVoted();
    // Staff see the count in every status, others just while voting is open. The button can be
    // pressed in that status alone, also by staff.
    votes_->setVisible(open || dependencies_.staff);
    votes_->setEnabled(open);
    votes_->setText((open ? MaterialIcons::glyph(kPreviewUpGlyph) + u' ' : QString()) + QString::number(report.votes));
    votes_->setFont(open ? KitFonts::bold(14) : KitFonts::regular(14));
    // A vote already cast is shown by the full blue ground; otherwise the same blue is used as a
    // light tint under blue text.
    if (voted)
        previewColour(votes_, KitColors::kOnColour, KitColors::kIssueBlue);
    else
        previewColour(votes_, KitColors::kIssueBlue, KitColors::withAlpha(KitColors::kIssueBlue, 0.1));
    // The visible text is a bare number, led by an icon character while voting is open. A screen
    // reader gets words instead, in English for example "12 votes, voted".
    const QString votesName = u"%1 %2"_s.arg(report.votes).arg(locText(u"global"_s, u"votes"_s));
    votes_->setAccessibleName(voted ? votesName + u", "_s + locText(u"global"_s, u"voted"_s) : votesName);

    // While voting is open the arrow on the votes button tells the status already.
    status_->setVisible(!open);
    status_->setText(previewStatusTitle(report.status));
    previewColour(status_, KitColors::kOnColour, previewStatusColour(report.status));

    description_->setText(report.description.trimmed());

    // The views are built again only if the list of URLs differs. Otherwise each vote would throw
    // the pictures and videos away and load them once more.
    if (shownAttachments_ != report.attachedImages) {
        shownAttachments_ = report.attachedImages;
        // Direct children only: what lies deeper is deleted by its own parent, and listing it here
        // too would delete it twice.
        for (QWidget* old : attachments_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete old;
        for (const QString& url : report.attachedImages) {
            QWidget* view =
                dependencies_.media ? dependencies_.media(attachments_, url, kPreviewAttachmentHeight) : nullptr;
            // Without a media function, or if it gives no view, the URL itself is shown as plain
            // text.
            if (!view) view = previewLabel(url, attachments_, 12);
            attachments_->layout()->addWidget(view);
        }
    }
    attachments_->setVisible(!report.attachedImages.isEmpty());

    platforms_->setVisible(!report.affectedPlatforms.isEmpty());
    platforms_->setText(loc(u"affected_platforms"_s) + u": "_s + report.affectedPlatforms.join(u", "));

    tagsRow_->setVisible(dependencies_.staff || !report.tags.isEmpty());
    // For readers the tags follow the live report. For staff they are left alone, since the field
    // may hold changes not yet saved.
    if (tags_ && !dependencies_.staff) {
        TagsSuggest::Tags tags;
        for (const QString& tag : report.tags) tags.append(tag);
        tags_->setGivenTags(tags);
    }

    if (dependencies_.staff) {
        // Left blank if the report has no date or no function to format it was given.
        created_->setText(report.createdAt && dependencies_.friendlyDate ? dependencies_.friendlyDate(*report.createdAt)
                                                                         : QString());
        user_->setText(previewOrNA(report.avatarName));
        accountName_->setText(previewOrNA(report.accountName));
    }
}

void ReportIssuePreview::showToast(const QString& text, ToastKind kind) {
    if (dependencies_.toast) dependencies_.toast(this, text, kind);
}

// Casts the vote or takes it back. The status is checked again here, so a call that does not come
// from the button obeys the same rule.
void ReportIssuePreview::vote() {
    if (!shown_ || shown_->status != IssueStatus::OPEN_FOR_VOTING || !dependencies_.toggleVote) return;
    // The limit holds for new votes alone. Someone who has reached it can still take back the vote
    // on this report.
    if (!hasVoted() && openVotes() >= ReportIssueService::kMaxOpenVotes) {
        showToast(
            StringExtensions::inject(locText(u"global"_s, u"max_votes_reached"_s), ReportIssueService::kMaxOpenVotes),
            kWarningToast);
        return;
    }
    // The live streams bring the new count; a vote the back end refuses (the limit
    // reached meanwhile on another computer) is told as the limit.
    guarded(this, dependencies_.toggleVote(), [this](const platform::Expected<void>& done) {
        if (!done)
            showToast(StringExtensions::inject(locText(u"global"_s, u"max_votes_reached"_s),
                                               ReportIssueService::kMaxOpenVotes),
                      kWarningToast);
    });
}

// Reads the votes afresh when asked instead of keeping the addresses in the dialog. An address
// found on two votes appears twice in the result.
QCoro::Task<void> ReportIssuePreview::copyEmails() {
    if (!dependencies_.votesForIssue) co_return;
    const QPointer<ReportIssuePreview> self(this);
    auto reading = dependencies_.votesForIssue();
    const std::vector<ReportVote> votes = co_await std::move(reading);
    // The dialog may be closed during the read; then nothing is copied and no toast is shown.
    if (!self) co_return;
    QStringList emails;
    for (const ReportVote& vote : votes)
        if (!vote.userEmail.trimmed().isEmpty()) emails.append(vote.userEmail.trimmed());
    // With no address to give, the clipboard is left as it was and a warning says why.
    if (emails.isEmpty()) {
        showToast(locText(u"global"_s, u"no_emails_found"_s), kWarningToast);
        co_return;
    }
    if (dependencies_.copy) dependencies_.copy(emails.join(u", "_s));
    showToast(locText(u"global"_s, u"emails_copied"_s), kSuccessToast);
}

// Checks the title, stores the edited fields and then deals with the votes. Returns false without
// a message if the viewer is not staff, a save is running, no report has arrived or no update
// function is set.
QCoro::Task<bool> ReportIssuePreview::save() {
    if (!dependencies_.staff || saving_ || !shown_ || !firstLoaded_ || !dependencies_.update) co_return false;
    // edited() has a value here because shown_ was checked above. The copy is taken before the
    // waits, so what is typed later is not part of this save.
    const ReportIssue report = *edited();
    // Measured after trimming, since the trimmed title is what gets stored: spaces around it do
    // not count towards the limit.
    const QString titleText = titleEdit_->text().trimmed();
    QString titleProblem;
    if (titleText.isEmpty())
        titleProblem = locText(u"app_constants"_s, u"error_message_required"_s);
    else if (titleText.size() > kMaxTitle)
        titleProblem = StringExtensions::inject(locText(u"app_constants"_s, u"error_message_max_length"_s), kMaxTitle);
    titleError_->setText(titleProblem);
    titleError_->setVisible(!titleProblem.isEmpty());
    if (!titleProblem.isEmpty()) co_return false;

    const QPointer<ReportIssuePreview> self(this);
    // Set before the first wait, so that a second call is turned away even if it does not come
    // through the disabled button.
    saving_ = true;
    save_->setEnabled(false);
    platform::ValueList tags;
    for (const QString& tag : report.tags) tags.push_back(platform::Value(tag));
    // Holds just the five fields staff can edit. The vote count is left out, so an old number is
    // not sent along with them. Category and status go as their names, not as the numbers used in
    // the combo boxes.
    platform::ValueMap fields{{u"title"_s, platform::Value(report.title)},
                              {u"description"_s, platform::Value(report.description)},
                              {u"category"_s, platform::Value(enumName(report.category))},
                              {u"status"_s, platform::Value(enumName(report.status))},
                              {u"tags"_s, platform::Value(std::move(tags))}};
    // Compared with the first report, not with shown_: the update may come back through the
    // watcher during the wait, and the two statuses would then look equal.
    const VotesOnSave votesChange = votesOnSave(firstLoaded_->status, report.status);
    auto updating = dependencies_.update(std::move(fields));
    platform::Expected<void> done = co_await std::move(updating);
    if (!self) co_return bool(done);
    // The votes are touched only after the new status is stored. If this second step fails, the
    // dialog stays open with the fields already saved; another save repeats both steps, because
    // firstLoaded_ has not changed.
    if (done && votesChange != VotesOnSave::Keep) {
        auto changing = votesChange == VotesOnSave::Release ? dependencies_.releaseVotes() : dependencies_.resetVotes();
        done = co_await std::move(changing);
        // done lives in the coroutine and can still be returned once the dialog is gone; the
        // members below cannot be used then.
        if (!self) co_return bool(done);
    }
    // Released on success and on failure alike, so that staff can try again after an error.
    saving_ = false;
    save_->setEnabled(true);
    if (!done) {
        showToast(loc(u"update_failed"_s), kErrorToast);
        co_return false;
    }
    showToast(loc(u"issue_updated"_s), kSuccessToast);
    // Closing with true tells the opener that something changed; Cancel and Escape close without a
    // value.
    closeWith(QVariant(true));
    co_return true;
}

// Asks first and then removes. Without a way to ask, nothing is deleted.
QCoro::Task<void> ReportIssuePreview::deleteReport() {
    if (!dependencies_.staff || !shown_ || !dependencies_.remove || !dependencies_.confirmDelete) co_return;
    const QPointer<ReportIssuePreview> self(this);
    // Remembered before the waits, because the live report may change its kind meanwhile; the
    // question and the final toast then name the same one.
    const IssueType kind = shown_->category;
    auto asking = dependencies_.confirmDelete(this, kind);
    const bool confirmed = co_await std::move(asking);
    // The pointer is tested first. A declined question ends here without a message, and the dialog
    // stays open.
    if (!self || !confirmed) co_return;
    auto removing = dependencies_.remove();
    const platform::Expected<void> removed = co_await std::move(removing);
    if (!self) co_return;
    // On failure the dialog stays open with the report, so the deletion can be tried again.
    if (!removed) {
        showToast(loc(u"delete_failed"_s), kErrorToast);
        co_return;
    }
    showToast(StringExtensions::inject(loc(u"issue_deleted"_s), previewKindTitle(kind)), kSuccessToast);
    closeWith(QVariant(true));
}
