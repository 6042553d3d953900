/*
 * Reads page visits from JSON maps, computes the key that tells which visits belong together, and
 * folds a group of records into one row. fromJson makes a record with a single page, and merge
 * only collects pointers for mergeHeld, which does the work. mergeHeld does not compare keys: it
 * takes the identifying fields from the first record, so the caller has to group the records
 * beforehand.
 */
#include "app/model/web_history_record.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

qint64 integerOr0(const ValueMap& map, QStringView key) { return map.value(key).asInteger().value_or(0); }

QString textOrEmpty(const ValueMap& map, QStringView key) {
    const QString* text = map.value(key).asText();
    return text ? *text : QString();
}

// Empty text counts as absent, so an optional member read through here is either none or has text.
std::optional<QString> nonEmptyText(const ValueMap& map, QStringView key) {
    const QString* text = map.value(key).asText();
    if (!text || text->isEmpty()) return std::nullopt;
    return *text;
}

}  // namespace

WebHistoryPage WebHistoryPage::fromJson(const ValueMap& map) {
    return WebHistoryPage{integerOr0(map, u"start"), integerOr0(map, u"end"), textOrEmpty(map, u"url"),
                          textOrEmpty(map, u"title")};
}

WebHistoryRecord WebHistoryRecord::fromJson(const ValueMap& map) {
    WebHistoryRecord record;
    const WebHistoryPage page = WebHistoryPage::fromJson(map);
    record.start = page.start;
    record.end = page.end;
    record.pages = {page};
    record.domain = textOrEmpty(map, u"domain");
    record.userId = textOrEmpty(map, u"userId");
    record.deviceId = textOrEmpty(map, u"deviceId");
    record.modeId = textOrEmpty(map, u"modeId");
    record.avatarId = nonEmptyText(map, u"avatarId");
    record.blocked = map.value(u"blocked").asBool() == true;
    record.category = nonEmptyText(map, u"category");
    record.sessionId = nonEmptyText(map, u"sessionId");
    return record;
}

qint64 WebHistoryRecord::durationInSeconds() const {
    qint64 total = 0;
    // Truncating page by page loses the fractions: two pages of 1900 ms give 1 + 1 = 2 seconds,
    // not 3.
    for (const WebHistoryPage& page : pages) total += (page.end - page.start) / 1000;  // truncates toward zero
    return total;
}

QString WebHistoryRecord::groupKey(const QTimeZone& zone) const {
    // The zone decides the day: a start of 0 falls on 1970-1-1 in UTC but on 1969-12-31 five hours
    // to the west.
    return groupKeyOn(QDateTime::fromMSecsSinceEpoch(start, zone).date());
}

QString WebHistoryRecord::groupKeyOn(const QDate& day) const {
    const QString date = QString::number(day.year()) + u'-' + QString::number(day.month()) + u'-' +
                         QString::number(day.day());
    // An absent avatar or session leaves an empty part between its separators, so the other parts
    // keep their places.
    return QStringList{userId, avatarId.value_or(QString()), modeId, deviceId, sessionId.value_or(QString()),
                       domain, date}
        .join(u'|');
}

WebHistoryRecord WebHistoryRecord::merge(const std::vector<WebHistoryRecord>& records) {
    std::vector<const WebHistoryRecord*> held;
    held.reserve(records.size());
    for (const WebHistoryRecord& record : records) held.push_back(&record);
    return mergeHeld(held);
}

WebHistoryRecord WebHistoryRecord::mergeHeld(const std::vector<const WebHistoryRecord*>& records) {
    if (records.empty()) return WebHistoryRecord();  // the service merges only non-empty groups
    const WebHistoryRecord& first = *records.front();
    WebHistoryRecord merged;
    merged.domain = first.domain;
    merged.userId = first.userId;
    merged.deviceId = first.deviceId;
    merged.modeId = first.modeId;
    merged.avatarId = first.avatarId;
    merged.sessionId = first.sessionId;
    std::size_t pageCount = 0;
    for (const WebHistoryRecord* record : records) pageCount += record->pages.size();
    merged.pages.reserve(pageCount);
    for (const WebHistoryRecord* record : records)
        merged.pages.insert(merged.pages.end(), record->pages.begin(), record->pages.end());
    // The latest start comes first, which the choice of merged.start below depends on; the stable
    // sort keeps pages with equal starts in the order of their records.
    std::stable_sort(merged.pages.begin(), merged.pages.end(),
                     [](const WebHistoryPage& a, const WebHistoryPage& b) { return a.start > b.start; });
    if (merged.pages.empty()) {
        // Without any pages there is nothing to derive the times from, so the first record's own
        // are kept.
        merged.start = first.start;
        merged.end = first.end;
    } else {
        merged.start = merged.pages.back().start;  // latest first: the last starts first
        // The page that starts last need not end last: with pages 10–90 and 20–50 the row runs
        // from 10 to 90, so all the ends are searched.
        merged.end = std::max_element(merged.pages.begin(), merged.pages.end(), [](auto& a, auto& b) {
                         return a.end < b.end;
                     })->end;
    }
    // The category of the latest visit that has one; of visits starting together, the
    // first added.
    const WebHistoryRecord* latest = nullptr;
    // One blocked record marks the whole row. Records without a category are passed over: starts
    // 100 with "a", 300 with none and 200 with "b" give "b".
    for (const WebHistoryRecord* record : records) {
        merged.blocked = merged.blocked || record->blocked;
        if (record->category && (!latest || record->start > latest->start)) latest = record;
    }
    if (latest) merged.category = latest->category;
    return merged;
}
