/*
 * Maps board reports and the votes for them between stored documents and records, and prints both
 * for logs. Each read runs inside guarded, which turns a field of the wrong kind into an Error,
 * while missing fields and unknown enum names fall back to defaults. Writing does not mirror
 * reading: the id stays outside the map, a report's vote count is read but not written, and an
 * unset creation time leaves its key out.
 */
#include "app/model/report_issue.h"

#include "app/extensions/timestamp_extensions.h"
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
    // The record does not remember that a fallback was used, so writing it back stores the
    // fallback's name in place of an unknown one.
    const std::optional<QString> name = optionalText(data, key);
    if (!name) return fallback;
    // Names are read case-blind: "feature_request" is FEATURE_REQUEST.
    return parseEnumByName<E>(*name, Qt::CaseInsensitive).value_or(fallback);
}

}  // namespace

platform::Expected<ReportIssue> ReportIssue::read(const QString& id, const ValueMap& data) {
    return guarded([&] {
        ReportIssue report;
        report.id = id;
        report.description = textOr(data, u"description", QString());
        // The description has to be read first, because a missing title is cut from it: a
        // 45-character description gives its first 30 characters, and a shorter one is used whole.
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
        // A set: a tag stored twice is one tag.
        report.tags = textListOr(data, u"tags", {});
        // The first of equal tags keeps its place: ["ui", "sound", "ui"] becomes ["ui", "sound"].
        // The other lists keep their repeats.
        report.tags.removeDuplicates();
        // A negative stored count is raised to the floor, so -2 reads as 0.
        report.votes = std::max<qint64>(0, lenientInt(data, u"votes", 0));
        report.status = reportIssueEnumOr(data, u"status", IssueStatus::UNDER_REVIEW);
        return report;
    });
}

// Including the vote count here would let a client's older number overwrite the one the back end
// keeps from the vote documents.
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

// Each field has a default, so an empty map still reads as a vote that carries only its id.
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

QString ReportIssue::toString() const {
    const auto list = [](const QStringList& values) -> QString { return u"["_s + values.join(u", "_s) + u"]"_s; };
    // The optional time has to become text before the table below, whose rows hold plain strings;
    // a missing one prints as null.
    const QString created =
        createdAt ? TimestampExtensions::toDateTime(*createdAt).toString(Qt::ISODateWithMs) : u"null"_s;
    const std::pair<const char16_t*, QString> fields[] = {
        {u"id", id},
        {u"title", title},
        {u"category", enumToString(category)},
        {u"accountName", accountName},
        {u"accountId", accountId},
        {u"loggedUserName", loggedUserName},
        {u"loggedUserId", loggedUserId},
        {u"avatarName", avatarName},
        {u"avatarId", avatarId},
        {u"deviceId", deviceId},
        {u"deviceOS", deviceOS},
        {u"description", description},
        {u"affectedPlatforms", list(affectedPlatforms)},
        {u"attachedImages", list(attachedImages)},
        {u"tags", list(tags)},
        {u"votes", QString::number(votes)},
        {u"status", enumToString(status)},
        {u"createdAt", created},
    };
    QStringList parts;
    // Rows print in table order. Values are appended rather than put through arg, so a "%1" inside
    // a description comes out unchanged.
    for (const auto& [name, value] : fields) parts.append(QString::fromUtf16(name) + u": "_s + value);
    return u"ReportIssue{"_s + parts.join(u", "_s) + u"}"_s;
}

QString ReportVote::toString() const {
    // One arg call with all five values fills the places in a single pass, so a "%5" inside a
    // stored id stays as it is. Chained calls would substitute into text already inserted. The
    // creation time is not printed.
    return u"ReportVote{id: %1, issueId: %2, accountId: %3, released: %4, userEmail: %5}"_s.arg(
        id, issueId, accountId, released ? u"true"_s : u"false"_s, userEmail);
}
