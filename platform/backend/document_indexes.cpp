/*
 * Keeps the document store's index definitions as JSON text built into the program, and turns them
 * into typed definitions when asked. The text has two lists: the composite indexes, which span
 * several fields of one collection, and the overrides, which name single fields. One function
 * hands the whole text to the parser and returns the parser's result as it is, so an error in the
 * text reaches the caller as a failed Expected. The compiler sees only a string, so a slip in the
 * JSON does not stop the build and shows up when the function runs.
 */
#include "platform/backend/document_indexes.h"

namespace platform {

namespace {

// Field order within a composite entry matters: fields compared for equality come first and the
// ordering fields last, so the matches lie together, already sorted. With avatarId ascending then
// updatedAt descending, a query for one avatarId reads a single run, latest updatedAt first. For
// activities of one status ordered by lastModifyAt and createdAt, both descending, the entry
// starting with status is chosen over the one holding just the two orders. An array field uses
// "arrayConfig" in place of "order", to match documents whose array contains a value. The text
// must stay strict JSON, without comments or trailing commas.
constexpr char kDefinitions[] = R"json({
  "indexes": [
    {"collectionGroup": "sessions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "avatarId", "order": "ASCENDING"},
      {"fieldPath": "updatedAt", "order": "DESCENDING"}]},
    {"collectionGroup": "sessions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "avatarId", "order": "ASCENDING"},
      {"fieldPath": "createdAt", "order": "ASCENDING"}]},
    {"collectionGroup": "sessions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "avatarId", "order": "ASCENDING"},
      {"fieldPath": "createdAt", "order": "DESCENDING"}]},
    {"collectionGroup": "sessions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "deviceId", "order": "ASCENDING"},
      {"fieldPath": "createdAt", "order": "ASCENDING"}]},
    {"collectionGroup": "sessions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "deviceId", "order": "ASCENDING"},
      {"fieldPath": "createdAt", "order": "DESCENDING"}]},
    {"collectionGroup": "actions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "doneAt", "order": "ASCENDING"},
      {"fieldPath": "failedAt", "order": "ASCENDING"},
      {"fieldPath": "createdAt", "order": "DESCENDING"}]},
    {"collectionGroup": "device_healthcheck", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "deviceId", "order": "ASCENDING"},
      {"fieldPath": "lastHeartBeatAt", "order": "DESCENDING"}]},
    {"collectionGroup": "device_healthcheck", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "accountId", "order": "ASCENDING"},
      {"fieldPath": "avatarId", "order": "ASCENDING"},
      {"fieldPath": "lastHeartBeatAt", "order": "DESCENDING"}]},
    {"collectionGroup": "device_healthcheck", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "avatarId", "order": "ASCENDING"},
      {"fieldPath": "lastHeartBeatAt", "order": "DESCENDING"}]},
    {"collectionGroup": "avatar_location_breadcrumbs", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "avatarId", "order": "ASCENDING"},
      {"fieldPath": "lastRecordedAt", "order": "DESCENDING"}]},
    {"collectionGroup": "avatar_location_breadcrumbs", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "avatarId", "order": "ASCENDING"},
      {"fieldPath": "startAt", "order": "DESCENDING"}]},
    {"collectionGroup": "activities", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "createdBy", "order": "ASCENDING"},
      {"fieldPath": "createdAt", "order": "ASCENDING"}]},
    {"collectionGroup": "activities", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "status", "order": "ASCENDING"},
      {"fieldPath": "lastModifyAt", "order": "DESCENDING"},
      {"fieldPath": "createdAt", "order": "DESCENDING"}]},
    {"collectionGroup": "activities", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "lastModifyAt", "order": "DESCENDING"},
      {"fieldPath": "createdAt", "order": "DESCENDING"}]},
    {"collectionGroup": "activities", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "parentScheduleId", "order": "ASCENDING"},
      {"fieldPath": "createdAt", "order": "ASCENDING"}]},
    {"collectionGroup": "activities", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "status", "order": "ASCENDING"},
      {"fieldPath": "lastModifyAt", "order": "DESCENDING"}]},
    {"collectionGroup": "activities", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "belongSmartIds", "arrayConfig": "CONTAINS"},
      {"fieldPath": "status", "order": "ASCENDING"},
      {"fieldPath": "lastModifyAt", "order": "DESCENDING"}]},
    {"collectionGroup": "activities", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "belongSmartIds", "arrayConfig": "CONTAINS"},
      {"fieldPath": "lastModifyAt", "order": "DESCENDING"}]},
    {"collectionGroup": "transactions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "avatarId", "order": "ASCENDING"},
      {"fieldPath": "recurringCalendars", "order": "ASCENDING"},
      {"fieldPath": "createdAt", "order": "DESCENDING"}]},
    {"collectionGroup": "transactions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "recurringCalendars", "order": "ASCENDING"},
      {"fieldPath": "createdAt", "order": "DESCENDING"}]},
    {"collectionGroup": "transactions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "concreteTypes", "arrayConfig": "CONTAINS"},
      {"fieldPath": "recurringCalendars", "order": "ASCENDING"},
      {"fieldPath": "createdAt", "order": "DESCENDING"}]},
    {"collectionGroup": "transactions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "avatarId", "order": "ASCENDING"},
      {"fieldPath": "concreteTypes", "arrayConfig": "CONTAINS"},
      {"fieldPath": "recurringCalendars", "order": "ASCENDING"},
      {"fieldPath": "createdAt", "order": "DESCENDING"}]},
    {"collectionGroup": "transactions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "avatarId", "order": "ASCENDING"},
      {"fieldPath": "recurringCalendars", "order": "ASCENDING"}]},
    {"collectionGroup": "transactions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "doneAt", "order": "ASCENDING"},
      {"fieldPath": "recurringCalendars", "order": "ASCENDING"}]},
    {"collectionGroup": "transactions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "avatarId", "order": "ASCENDING"},
      {"fieldPath": "doneAt", "order": "ASCENDING"},
      {"fieldPath": "recurringCalendars", "order": "ASCENDING"}]},
    {"collectionGroup": "quizzes_questions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "publishedTo", "order": "ASCENDING"},
      {"fieldPath": "random.0", "order": "ASCENDING"}]},
    {"collectionGroup": "quizzes_questions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "publishedTo", "order": "ASCENDING"},
      {"fieldPath": "random.0", "order": "DESCENDING"}]},
    {"collectionGroup": "quizzes_questions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "publishedTo", "order": "ASCENDING"},
      {"fieldPath": "random.1", "order": "ASCENDING"}]},
    {"collectionGroup": "quizzes_questions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "publishedTo", "order": "ASCENDING"},
      {"fieldPath": "random.1", "order": "DESCENDING"}]},
    {"collectionGroup": "quizzes_questions", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "publishedTo", "order": "ASCENDING"},
      {"fieldPath": "createdAt", "order": "DESCENDING"}]},
    {"collectionGroup": "release_notes", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "platformId", "order": "ASCENDING"},
      {"fieldPath": "version", "order": "ASCENDING"},
      {"fieldPath": "build", "order": "ASCENDING"}]},
    {"collectionGroup": "report_votes", "queryScope": "COLLECTION", "fields": [
      {"fieldPath": "accountId", "order": "ASCENDING"},
      {"fieldPath": "released", "order": "ASCENDING"}]}
  ],
  "fieldOverrides": [
    {"collectionGroup": "sessions", "fieldPath": "createdAt", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "sessions", "fieldPath": "paid", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "activities", "fieldPath": "createdAt", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "activities", "fieldPath": "lastModifyAt", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "activities", "fieldPath": "status", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "activities", "fieldPath": "completedAt", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "transactions", "fieldPath": "doneAt", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "transactions", "fieldPath": "recurringCalendars", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "dailysummary", "fieldPath": "date", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "notifications", "fieldPath": "status", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "devices", "fieldPath": "unlockPin", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "devices", "fieldPath": "accountIds", "indexes": [{"arrayConfig": "CONTAINS"}]},
    {"collectionGroup": "survey_votes", "fieldPath": "surveyId", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "survey_votes", "fieldPath": "avatarId", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "accounts", "fieldPath": "suspendedAt", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "account_reports", "fieldPath": "createdAt", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "release_notification", "fieldPath": "platformId", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "report_votes", "fieldPath": "issueId", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "report_votes", "fieldPath": "released", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "report_issue", "fieldPath": "status", "indexes": [{"order": "ASCENDING"}]},
    {"collectionGroup": "report_issue", "fieldPath": "accountId", "indexes": [{"order": "ASCENDING"}]}
  ]
})json";

}  // namespace

// The text is parsed anew on each call and nothing is cached here, so a caller that needs the
// definitions repeatedly should keep the result. The Expected has to be checked before its vector
// is used, since a parse failure comes back through it. A new index needs no change to this
// function: a composite one goes into "indexes" with its fields in order, a single field into
// "fieldOverrides" with its one order or array setting.
Expected<std::vector<firestore::IndexDefinition>> documentIndexes() {
    // The length is passed explicitly, less one for the terminating zero that sizeof counts: a
    // text of two characters such as {} has a sizeof of 3 and gives a view of 2 bytes. Without the
    // subtraction the parser would be handed a zero byte after the closing brace. This holds only
    // while kDefinitions is declared as an array; as a pointer, sizeof would give the pointer's
    // size, and on a 64-bit platform the view would end after 7 bytes. The view copies nothing,
    // which is fine here because the array lives as long as the program.
    return firestore::parseIndexDefinitions(QByteArrayView(kDefinitions, qsizetype(sizeof(kDefinitions) - 1)));
}

}  // namespace platform
