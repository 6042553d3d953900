#pragma once

#include "app/enum/issue_type.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// One report of the ideas and issues board ("report_issue"), with who sent it from where.
// Its `votes` count is kept by the back end from the vote documents.
class ReportIssue {
public:
    QString id;
    QString title;
    IssueType category = IssueType::BUG;
    QString accountName;
    QString accountId;
    QString loggedUserName;
    QString loggedUserId;
    QString avatarName;
    QString avatarId;
    QString deviceId;
    QString deviceOS;
    QString description;
    QStringList affectedPlatforms;
    QStringList attachedImages;  // download addresses of pictures and videos
    std::optional<platform::Timestamp> createdAt;
    QStringList tags;
    qint64 votes = 0;
    IssueStatus status = IssueStatus::UNDER_REVIEW;

    static constexpr int kDerivedTitleLength = 30;

    // Missing kind: BUG; missing status: UNDER_REVIEW; missing votes: 0; missing title:
    // the description's first 30 characters. A value of another kind is an Error.
    static platform::Expected<ReportIssue> read(const QString& id, const platform::ValueMap& data);
    // The stored fields without `votes`, which only the back end writes.
    platform::ValueMap forRequest() const;
    // "ReportIssue{id: …, title: …, …}", for logs.
    QString toString() const;

    friend bool operator==(const ReportIssue&, const ReportIssue&) = default;
};

// One account's vote for a report ("report_votes", id = issue id "_" account id).
class ReportVote {
public:
    QString id;
    QString issueId;
    QString accountId;
    QString userEmail;
    bool released = false;
    std::optional<platform::Timestamp> createdAt;

    static QString documentId(const QString& issueId, const QString& accountId) { return issueId + u'_' + accountId; }
    static platform::Expected<ReportVote> read(const QString& id, const platform::ValueMap& data);
    platform::ValueMap forRequest() const;
    // "ReportVote{id: …, issueId: …, accountId: …, released: …, userEmail: …}", for logs.
    QString toString() const;

    friend bool operator==(const ReportVote&, const ReportVote&) = default;
};
