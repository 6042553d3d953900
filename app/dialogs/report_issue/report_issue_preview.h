#pragma once

#include "app/model/report_issue.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/subscription_bag.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TagsSuggest;

// One report of the ideas and issues board, live: its kind, title, votes, status,
// description, attachments, platforms and tags. Anyone votes while it is open for voting,
// within the open votes an account may hold; staff also edit it, see who sent it, copy
// the voters' addresses and delete it. A new value of the report moves only the count
// and what is shown read-only: the staff's unsaved edits stay.
class ReportIssuePreview : public DialogFrame {
    Q_OBJECT
public:
    using IssueCallback = std::function<void(const std::optional<ReportIssue>&)>;
    using VotesCallback = std::function<void(const std::vector<ReportVote>&)>;
    struct Dependencies {
        QString reportId;
        bool staff = false;
        std::function<platform::Subscription(IssueCallback)> watchIssue;
        // The account's open votes.
        std::function<platform::Subscription(VotesCallback)> watchAccountVotes;
        // The account's vote for this report withdrawn when it holds one, else cast.
        std::function<QCoro::Task<platform::Expected<void>>()> toggleVote;
        std::function<QCoro::Task<std::vector<ReportVote>>()> votesForIssue;
        std::function<QCoro::Task<platform::Expected<void>>(platform::ValueMap fields)> update;
        std::function<QCoro::Task<platform::Expected<void>>()> releaseVotes;
        std::function<QCoro::Task<platform::Expected<void>>()> resetVotes;
        // The report and then its votes.
        std::function<QCoro::Task<platform::Expected<void>>()> remove;
        // The sender's e-mail address (their user document), read once; none when unknown.
        std::function<QCoro::Task<std::optional<QString>>(QString userId)> senderEmail;
        // Asks before deleting: true when the report may go.
        std::function<QCoro::Task<bool>(QWidget* from, IssueType kind)> confirmDelete;
        // A picture or video by address, made in `parent`; none shows the address.
        std::function<QWidget*(QWidget* parent, const QString& url, int height)> media;
        std::function<void(const QString& text)> copy;
        // A toast over the window: success, warning or error.
        std::function<void(QWidget* from, const QString& text, int kind)> toast;
        std::function<QString(const platform::Timestamp&)> friendlyDate;
    };
    enum ToastKind { kSuccessToast, kWarningToast, kErrorToast };
    // What a save does to the report's votes, from the status it was loaded with to the
    // one saved.
    enum class VotesOnSave { Keep, Release, Reset };
    static VotesOnSave votesOnSave(IssueStatus loaded, IssueStatus saved);

    static constexpr int kMaxTitle = 100;

    ReportIssuePreview(Dependencies dependencies, QWidget* parent = nullptr);
    ~ReportIssuePreview() override;

    // The report as the live stream last gave it (none before the first), with the
    // staff's edits for what is edited.
    const std::optional<ReportIssue>& shown() const { return shown_; }
    std::optional<ReportIssue> edited() const;
    bool hasVoted() const;
    int openVotes() const { return int(openVotes_ ? openVotes_->size() : 0); }

    void setReportIssue(const std::optional<ReportIssue>& report);
    void setAccountVotes(const std::vector<ReportVote>& votes);

    // A tap on the votes chip.
    void vote();
    QCoro::Task<void> copyEmails();
    // True once stored; false when the form is not valid or a write failed.
    QCoro::Task<bool> save();
    QCoro::Task<void> deleteReport();

private:
    void build();
    void refresh();
    void showToast(const QString& text, ToastKind kind);

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    std::optional<ReportIssue> shown_;
    std::optional<ReportIssue> firstLoaded_;
    std::optional<std::vector<ReportVote>> openVotes_;
    bool saving_ = false;

    QStackedWidget* pages_ = nullptr;
    QLabel* kindIcon_ = nullptr;
    QLabel* kindTitle_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* votes_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* description_ = nullptr;
    QWidget* attachments_ = nullptr;
    QStringList shownAttachments_;
    QLabel* platforms_ = nullptr;
    QPointer<TagsSuggest> tags_;
    QWidget* tagsRow_ = nullptr;
    QVBoxLayout* tagsHolder_ = nullptr;
    QStringList editedTags_;
    QComboBox* statusEdit_ = nullptr;
    QLineEdit* titleEdit_ = nullptr;
    QLabel* titleError_ = nullptr;
    QPlainTextEdit* descriptionEdit_ = nullptr;
    QComboBox* kindEdit_ = nullptr;
    QLabel* created_ = nullptr;
    QLabel* user_ = nullptr;
    QLabel* email_ = nullptr;
    QToolButton* copyEmail_ = nullptr;
    QLabel* accountName_ = nullptr;
    QPushButton* save_ = nullptr;
    bool editorsFilled_ = false;
    bool emailAsked_ = false;
};
