#include "app/model/report_issue.h"

#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

namespace {

// A stored name that is not a member reads as the fallback: a newer App's kind or status
// must not make the report unreadable.
template <typename E>
E reportIssueEnumOr(const ValueMap& data, QStringView key, E fallback) {
    const std::optional<QString> name = optionalText(data, key);
    if (!name) return fallback;
    return parseEnumByName<E>(*name, Qt::CaseSensitive).value_or(fallback);
}

}  // namespace

platform::Expected<ReportIssue> ReportIssue::read(const QString& id, const ValueMap& data) {
    return guarded([&] {
        ReportIssue report;
        report.id = id;
        report.description = textOr(data, u"description", QString());
        report.title = optionalText(data, u"title").value_or(report.description.left(kDerivedTitleLength));
        report.category = reportIssueEnumOr(data, u"category", IssueType::BUG);
        report.accountName = textOr(data, u"accountName", QString());
        report.accountId = textOr(data, u"accountId", QString());
        report.loggedUserName = textOr(data, u"loggedUserName", QString());
        report.loggedUserId = textOr(data, u"loggedUserId", QString());
        report.avatarName = textOr(data, u"avatarName", QString());
        report.avatarId = textOr(data, u"avatarId", QString());
        report.deviceId = textOr(data, u"deviceId", QString());
        report.deviceOS = textOr(data, u"deviceOS", QString());
        report.affectedPlatforms = textListOr(data, u"affectedPlatforms", {});
        report.attachedImages = textListOr(data, u"attachedImages", {});
        report.createdAt = optionalTimestamp(data, u"createdAt");
        report.tags = textListOr(data, u"tags", {});
        report.votes = std::max<qint64>(0, lenientInt(data, u"votes", 0));
        report.status = reportIssueEnumOr(data, u"status", IssueStatus::UNDER_REVIEW);
        return report;
    });
}

ValueMap ReportIssue::forRequest() const {
    ValueMap data;
    data.insert(u"title"_s, Value(title));
    data.insert(u"category"_s, Value(enumName(category)));
    data.insert(u"accountName"_s, Value(accountName));
    data.insert(u"accountId"_s, Value(accountId));
    data.insert(u"loggedUserName"_s, Value(loggedUserName));
    data.insert(u"loggedUserId"_s, Value(loggedUserId));
    data.insert(u"avatarName"_s, Value(avatarName));
    data.insert(u"avatarId"_s, Value(avatarId));
    data.insert(u"deviceId"_s, Value(deviceId));
    data.insert(u"deviceOS"_s, Value(deviceOS));
    data.insert(u"description"_s, Value(description));
    data.insert(u"affectedPlatforms"_s, Value(toValueList(affectedPlatforms)));
    data.insert(u"attachedImages"_s, Value(toValueList(attachedImages)));
    if (createdAt) data.insert(u"createdAt"_s, Value(*createdAt));
    data.insert(u"tags"_s, Value(toValueList(tags)));
    data.insert(u"status"_s, Value(enumName(status)));
    return data;
}

platform::Expected<ReportVote> ReportVote::read(const QString& id, const ValueMap& data) {
    return guarded([&] {
        ReportVote vote;
        vote.id = id;
        vote.issueId = textOr(data, u"issueId", QString());
        vote.accountId = textOr(data, u"accountId", QString());
        vote.userEmail = textOr(data, u"userEmail", QString());
        vote.released = boolOr(data, u"released", false);
        vote.createdAt = optionalTimestamp(data, u"createdAt");
        return vote;
    });
}

ValueMap ReportVote::forRequest() const {
    ValueMap data;
    data.insert(u"issueId"_s, Value(issueId));
    data.insert(u"accountId"_s, Value(accountId));
    data.insert(u"userEmail"_s, Value(userEmail));
    data.insert(u"released"_s, Value(released));
    if (createdAt) data.insert(u"createdAt"_s, Value(*createdAt));
    return data;
}
