// Every record's written forms for one fixed stored document, compared byte for byte
// with the forms recorded under golden/. A change to how records are read or written
// that alters a stored key, its order, a value's kind or a default shows here.
// Set KESTROVA_UPDATE_GOLDEN=1 to record the current forms instead (then review the diff).
#include "app/model/action.h"
#include "app/model/activity.h"
#include "app/model/activity_instance.h"
#include "app/model/activity_reward.h"
#include "app/model/activity_template.h"
#include "app/model/allowances.h"
#include "app/model/app_category.h"
#include "app/model/app_identifier.h"
#include "app/model/avatar.h"
#include "app/model/bonus.h"
#include "app/model/calendar/calendar.h"
#include "app/model/calendar/calendar_time_slot.h"
#include "app/model/device.h"
#include "app/model/device_parts.h"
#include "app/model/goal.h"
#include "app/model/historical_multiplier.h"
#include "app/model/image_gallery_picture.h"
#include "app/model/notification_settings.h"
#include "app/model/profile.h"
#include "app/model/quiz_question.h"
#include "app/model/reminder.h"
#include "app/model/reward.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/model/steps_reward.h"
#include "app/model/survey.h"
#include "app/model/survey_vote.h"
#include "app/model/time_slot.h"
#include "app/model/transaction.h"
#include "app/model/transaction_meta.h"
#include "app/model/unlocked_goal.h"
#include "app/model/user.h"
#include "app/services/log_service.h"
#include "platform/value/value_json.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Both Device reads, the golden one and the one in copyCases(), take this as their time argument,
// so their result does not hang on the clock of the machine running the test. Fixture times sit
// close to it on purpose of comparison: 1699999000 is 1000 seconds earlier, 1700000100 is 100
// seconds later.
const Timestamp kGoldenNow{1'700'000'000, 0};

// JSON lacks timestamps: {"$ts": [seconds, nanoseconds]} stands for one.
Value withTimestamps(const Value& value) {
    // Lists and maps are rebuilt element by element, so a marker is found at whatever depth it
    // sits, such as the date inside a map inside the excludeCalendars list of the Activity case.
    if (const ValueList* list = value.asList()) {
        ValueList out;
        for (const Value& element : *list) out.push_back(withTimestamps(element));
        return out;
    }
    const ValueMap* map = value.asMap();
    // Strings, numbers, booleans and null hold nothing to convert and come back as they were.
    if (!map) return value;
    // The size test keeps the marker unambiguous: a map holding "$ts" beside other keys is treated
    // as an ordinary map and keeps that key as plain data.
    if (map->size() == 1 && map->contains(u"$ts")) {
        // A fixture's marker has to hold a list of two integers, seconds first; the pointers are
        // dereferenced on that understanding.
        const ValueList& parts = *map->value(u"$ts").asList();
        // {"$ts": [1699999000, 5]} becomes 1699999000 seconds and 5 nanoseconds. A nanosecond part
        // stays below 1,000,000,000, so it fits the 32-bit field it is narrowed to.
        return Timestamp{*parts.at(0).asInteger(), qint32(*parts.at(1).asInteger())};
    }
    ValueMap out;
    // Keys are carried over unchanged and just the values are converted, so the record under test
    // sees the same keys as the fixture text.
    for (const auto& [key, element] : *map) out.insert(key, withTimestamps(element));
    return out;
}

// Turns fixture text into the map a record reads: parse first, then swap the timestamp markers for
// real timestamps. The text must be a JSON object at its top level, and must not itself be a lone
// "$ts" marker, because the result is dereferenced as a map.
ValueMap document(const char* json) {
    auto parsed = platform::parseJson(QByteArrayView(json));
    if (!parsed) {
        // ADD_FAILURE marks the test failed without leaving the function; gtest's ASSERT macros
        // return without a value, so they cannot be used in a function that returns one. The read
        // then goes on with an empty map.
        ADD_FAILURE() << "bad fixture: " << parsed.error().message.toStdString();
        return {};
    }
    // The map is copied into the return value before the temporary Value that owns it is
    // destroyed.
    return *withTimestamps(*parsed).asMap();
}

// Some records can refuse to be written and return an Expected, others return the map directly.
// This template and the overload below bring both to a Value, so writtenForms and storedForm need
// not know which kind they hold.
template <typename T>
Value unwrap(const platform::Expected<T>& written) {
    if (!written) {
        ADD_FAILURE() << "write refused: " << written.error().message.toStdString();
        // The failure is already recorded here; the default Value just lets the caller carry on to
        // the end of the test.
        return Value();
    }
    return Value(*written);
}
// Chosen for records whose write returns a bare map. An Expected does not match this overload
// unless it converts, and the template above is the closer fit for it.
Value unwrap(const ValueMap& written) { return Value(written); }

// One read of the fixed document, or none (and a failure) when it did not read cleanly.
template <typename R>
std::optional<R> readOnce(const platform::Expected<R>& read) {
    // The error's message goes into the test output, since the empty optional returned below no
    // longer carries it.
    if (!read) ADD_FAILURE() << "read failed: " << read.error().message.toStdString();
    return read ? std::optional<R>(*read) : std::nullopt;
}
// For reads that return an optional. An empty one carries no reason, so the failure can state just
// that the read gave nothing.
template <typename R>
std::optional<R> readOnce(const std::optional<R>& read) {
    if (!read) ADD_FAILURE() << "read failed";
    return read;
}
// Takes records returned by value. For an Expected or an optional the two overloads above are more
// specialized and win, so those are unwrapped instead of being passed through whole.
template <typename R>
std::optional<R> readOnce(const R& read) {
    // Some records report a bad document by returning a placeholder object rather than an error.
    // The requires test drops this whole check at compile time for types without isPlaceholder,
    // which therefore count as read once they are returned.
    if constexpr (requires { read.isPlaceholder(); })
        if (read.isPlaceholder()) {
            // The types that can give a placeholder do not share one name for the reason, so each
            // spelling is tried at compile time, with a plain message for a type that has neither.
            if constexpr (requires { read.parseFailure()->toStdString(); })
                ADD_FAILURE() << "read gave a placeholder: " << read.parseFailure()->toStdString();
            else if constexpr (requires { read.readFailure()->toStdString(); })
                ADD_FAILURE() << "read gave a placeholder: " << read.readFailure()->toStdString();
            else
                ADD_FAILURE() << "read gave a placeholder";
            // Giving no record stops a placeholder's own written forms from being compared with,
            // or recorded as, the golden ones.
            return std::nullopt;
        }
    return read;
}

// What equality a record promises beyond its written forms.
enum class Checks {
    All,           // two reads of one document are equal, and so is a copy with no changes
    // The Activity case passes this: its two reads are compared with each other, while the
    // comparison with an empty copy is skipped.
    ReadsOnly,     // a copy always takes the id it is given (none for a new document)
    // The Device case passes this, which skips both equality checks and leaves just the written
    // forms to be compared.
    FormsOnly,     // embedded parts compare by identity, so two reads differ
};

// The written forms of a record read from the fixed document, with the equality checks
// the record promises.
template <typename Read>
ValueMap writtenForms(Read read, Checks checks = Checks::All) {
    // The callable is run twice, and each run parses the fixture afresh, so the equality check
    // below compares two separately built records and not one record with itself.
    const auto first = readOnce(read());
    const auto second = readOnce(read());
    // readOnce has already recorded the failure, so the test is reported as failed even when it is
    // run to record forms. Look at such a failure before keeping the file it wrote, which would
    // hold an empty object.
    if (!first || !second) return {};
    // A record type without an equality operator skips both checks at compile time; its written
    // forms are still compared.
    if constexpr (requires { *first == *second; }) {
        if (checks != Checks::FormsOnly) {
            EXPECT_TRUE(*first == *second) << "two reads of one document differ";
        }
        if (checks == Checks::All) {
            // copyWith({}) asks for a copy with no changes, which should equal its source. The
            // first branch fits a result that compares with the record directly, the second one
            // that has to be dereferenced first. If neither compiles for a type, the copy check is
            // left out without a message.
            if constexpr (requires { first->copyWith({}) == *first; }) {
                EXPECT_TRUE(first->copyWith({}) == *first);
            } else if constexpr (requires { *first->copyWith({}) == *first; }) {
                EXPECT_TRUE(*first->copyWith({}) == *first);
            }
        }
    }
    ValueMap forms;
    forms.insert(u"forRequest"_s, unwrap(first->forRequest()));
    // toJson is optional. A record without it has just the forRequest key in its golden file, so
    // adding or removing the method changes that file.
    if constexpr (requires { first->toJson(); }) forms.insert(u"toJson"_s, unwrap(first->toJson()));
    return forms;
}

// One row of the golden table. The name serves as the test's name and as the golden file's name,
// so renaming a row means renaming its file. The forms are a function and not a ready map, so
// reading happens while the test runs and a failure is counted against the right case.
struct GoldenCase {
    const char* name;
    std::function<ValueMap()> forms;
};

// The one shared log service, handed to those reads that ask for a log.
LogService& log() { return LogService::instance(); }

// Used alone by the Calendar case and pasted into the Activity, ActivityTemplate, ModeRule and
// Transaction documents in place of the word CALENDAR. An edit here can therefore change five
// golden files.
const char* const kCalendar =
    R"({"id": "cal1", "title": "School", "startDate": {"$ts": [1699990000, 0]}, "endDate": {"$ts": [1709990000, 0]},
        "timeSlots": [{"id": "s1", "startTime": 28800, "endTime": 43200}], "recurrenceType": "WEEKLY",
        "recurrenceList": ["Mon", "Wed"], "repeatInterval": 2})";

// Used alone by the ActivityInstance case and pasted into the Activity and ActivityTemplate
// documents for the word INSTANCE. The two checklists hold different entries, "wash" and "dry", so
// the recorded form shows which of them a written key came from.
const char* const kInstance =
    R"({"checklist": {"wash": true}, "checklistOrdered": [{"first": "dry", "second": false}], "autoApproval": true,
        "multiply": 2, "quantity": 3, "name": "Dishes", "description": "After dinner", "localizedName": "dishes_name",
        "localizedDescription": "dishes_desc", "img": "plate.png", "requireEvidence": true, "noBonus": true})";

// In each row the outer lambda gives the written forms and the inner one does a single read, which
// writtenForms calls twice. A new row needs a golden file of the same name, recorded once, before
// its test can pass.
std::vector<GoldenCase> cases() {
    return {
        {"ActivityReward",
         [] {
             return writtenForms([] {
                 // Key spellings in these documents are stored keys, odd ones included. Tidying
                 // "bancBalance" or "poketMoney" here would hand the record a different key. The
                 // values mix an integer, fractions and a whole number written as 4.0, so the
                 // golden file fixes how each is written back.
                 return ActivityReward::fromJson(document(R"({"bancBalance": 1.25, "gems": 2, "poketMoney": 3.456, "tokens": 4.0})"));
             });
         }},
        {"ActivityBonuses",
         [] {
             return writtenForms(
                 [] { return ActivityBonuses::fromJson(document(R"({"additionalGems": 2.5, "additionalTokens": 3})")); });
         }},
        {"Day",
         [] {
             return writtenForms([] {
                 return Day::fromJson(document(R"({"limitSeconds": 3600, "maxSeconds": 7200.0, "warningSeconds": 300})"));
             });
         }},
        {"Allowances",
         [] {
             return writtenForms([] {
                 // Each day that has a value gets its own number, 1 to 7, so two days swapped in
                 // reading or writing would show. Friday has two fields, Saturday a warning
                 // without a limit, and Sunday is an empty map.
                 return Allowances::fromJson(document(
                     R"({"mon": {"limitSeconds": 1}, "tue": {"limitSeconds": 2}, "wed": {"limitSeconds": 3},
                         "thu": {"limitSeconds": 4}, "fri": {"limitSeconds": 5, "maxSeconds": 6},
                         "sat": {"warningSeconds": 7}, "sun": {}})"));
             });
         }},
        {"TimeSlot",
         [] {
             return writtenForms([] {
                 // This slot holds its times as text with hours, minutes and seconds, unlike the
                 // calendar slot below, which holds integers. The end time has 30 seconds in it,
                 // so dropping the seconds would show in the golden file.
                 return TimeSlot::fromJson(document(
                     R"({"days": ["Mon", "Sun"], "startTime": "08:30:00", "endTime": "17:45:30", "name": "Day"})"));
             });
         }},
        {"CalendarTimeSlot",
         [] {
             return writtenForms([] {
                 return CalendarTimeSlot::fromDocumentSnapshot(
                     document(R"({"id": "s1", "startTime": 3600, "endTime": 7200})"), log());
             });
         }},
        {"Calendar",
         [] { return writtenForms([] { return Calendar::fromDocumentSnapshot(document(kCalendar), log()); }); }},
        {"Reminder",
         [] {
             return writtenForms(
                 [] { return Reminder::fromDocumentSnapshot(document(R"({"title": "Soon", "value": 15})"), log()); });
         }},
        {"ImageGalleryPicture",
         [] {
             return writtenForms([] {
                 // The id is an argument of its own here and the document has no id key, whereas
                 // the Calendar and CalendarTimeSlot documents above carry theirs inside the map.
                 return ImageGalleryPicture::fromDocumentSnapshot(
                     u"pic1"_s,
                     document(R"({"url": "https://pictures.test/car.svg", "stems": ["car", "wash"],
                                 "lastUsedAt": {"$ts": [1699999000, 0]}})"),
                     log());
             });
         }},
        {"QuizQuestion",
         [] {
             return writtenForms([] {
                 // mediaFile is present but null, which is not the same as a missing key; the
                 // golden file fixes what becomes of it. The "random" map has digit strings as
                 // keys, not list positions.
                 return QuizQuestion::fromDocumentSnapshot(
                     u"q1"_s,
                     document(R"({"publishedTo": ["PUBLIC", "COMMUNITY"], "questionText": "2 + 2?",
                                 "questionType": "SELECT_ONE", "answersOptions": ["3", "4"], "correctAnswers": ["4"],
                                 "kidAge": [7, 8], "difficulty": "HARD", "mediaFile": null,
                                 "createdAt": {"$ts": [1699999000, 0]},
                                 "random": {"0": "AAAAAAAAAAAAAAAAAAAA", "1": "BBBBBBBBBBBBBBBBBBBB"}})"));
             });
         }},
        {"StepsReward",
         [] {
             return writtenForms([] {
                 // The update time carries 5 nanoseconds, so a form that kept whole seconds alone
                 // would no longer match.
                 return StepsReward::fromJson(document(
                     R"({"totalSteps": 12000, "convertedSteps": 10000, "tokens": 20, "updatedAt": {"$ts": [1699999000, 5]}})"));
             });
         }},
        {"ActivityInstance",
         [] { return writtenForms([] { return ActivityInstance::fromJson(document(kInstance)); }); }},
        {"TransactionMeta",
         [] {
             return writtenForms([] {
                 // The read takes the address of a Value, so the map needs a named variable that
                 // stays alive through the call.
                 const Value meta(document(R"({"recurrentTransactionId": "rt1", "activityId": "a1", "activityName": "Walk"})"));
                 return TransactionMeta::fromDocumentSnapshot(&meta);
             });
         }},
        {"HistoricalMultiplier",
         [] {
             return writtenForms([] {
                 // The multiplier arrives as the text "1.5" while startTime is a number, so this
                 // case also covers a number stored as a string.
                 return HistoricalMultiplier::fromDocumentSnapshot(
                     document(R"({"startTime": 120, "multiplier": "1.5", "note": "bonus", "createdAt": {"$ts": [1699999100, 0]}})"),
                     log());
             });
         }},
        {"Action",
         [] {
             return writtenForms([] {
                 // The payload is a nested map that mixes text and a number, so the golden file
                 // also shows how inner values come through.
                 return Action::fromDocumentSnapshot(
                     u"act1"_s,
                     document(R"({"failureReason": "none", "messageId": "m1", "parentId": "p1", "intentKey": "k1",
                                  "targetDeviceId": "d2", "doneAt": {"$ts": [1699999200, 0]}, "failedAt": {"$ts": [1699999300, 0]},
                                  "ttl": {"$ts": [1700999300, 0]}, "payload": {"mode": "lock", "seconds": 30},
                                  "action": "lock-device", "createdAt": {"$ts": [1699999000, 0]}, "deviceId": "d1",
                                  "reason": "bedtime", "targetUserId": "u2", "userId": "u1"})"));
             });
         }},
        {"Activity",
         [] {
             return writtenForms([] {
                 // INSTANCE and CALENDAR are not valid JSON by themselves, so one left unreplaced
                 // makes the parse fail and is reported by document(). The replacement is
                 // case-sensitive and hits each occurrence: "excludeCalendars" is left alone, but
                 // the capital words must not be used elsewhere in the text. The times for
                 // completed, approved and rejected are 1000 seconds apart, so mixing up two of
                 // those fields would show.
                 const QString json =
                     uR"({"applyBonuses": {"b1": true}, "avatarMap": {"av1": "Ann"}, "initialAvatarMap": {"av1": "Ann"},
                         "belongSmartIds": ["avat_av1"], "bonuses": {"additionalGems": 1, "additionalTokens": 2},
                         "createdAt": {"$ts": [1699990000, 0]}, "expireAt": {"$ts": [1700090000, 0]},
                         "lastModifyAt": {"$ts": [1699990500, 0]}, "completedAt": {"$ts": [1699991000, 0]},
                         "approvedAt": {"$ts": [1699992000, 0]}, "rejectedAt": {"$ts": [1699993000, 0]},
                         "instance": INSTANCE, "reward": {"gems": 2, "tokens": 5}, "rewardId": "r1", "rewardName": "Gold",
                         "createdBy": "u1", "parentScheduleId": "ps1", "parentActivityTemplate": "tpl1",
                         "consequencesModeRuleId": "mr1", "evidencePhotoUrl": "https://x/y.png", "status": "approved",
                         "tags": ["home", "daily"], "steps": {"totalSteps": 100, "convertedSteps": 50, "tokens": 1},
                         "copyFromActivityTemplate": true, "calendars": [CALENDAR],
                         "timeSlot": {"id": "ts", "startTime": 60, "endTime": 120},
                         "reminders": [{"title": "Soon", "value": 5}],
                         "excludeCalendars": [{"avatarId": "av1", "date": {"$ts": [1699995000, 0]}, "dateString": "2023-11-14"}],
                         "consequencesNoRewards": true, "completedNoRewards": false})"_s
                         .replace(u"INSTANCE"_s, QString::fromUtf8(kInstance))
                         .replace(u"CALENDAR"_s, QString::fromUtf8(kCalendar));
                 // The temporary byte array lives until the end of this full expression, so the
                 // pointer stays valid while document() parses it.
                 return Activity::fromDocumentSnapshot(u"act1"_s, document(json.toUtf8().constData()), log());
             }, Checks::ReadsOnly);
         }},
        {"ActivityTemplate",
         [] {
             return writtenForms([] {
                 // The shared instance text goes under the key "template" here and under
                 // "instance" in the Activity document. This case keeps the default checks, so an
                 // empty copy must equal its source.
                 const QString json = uR"({"bonuses": {"additionalGems": 1, "additionalTokens": 2}, "duration": 900,
                         "linkedSmartIds": ["avat_av1"], "reward": {"gems": 1, "tokens": 2, "poketMoney": 0.5},
                         "rewardId": "r1", "rewardName": "Gold", "template": INSTANCE, "tags": ["a", "b"],
                         "calendars": [CALENDAR]})"_s
                                          .replace(u"INSTANCE"_s, QString::fromUtf8(kInstance))
                                          .replace(u"CALENDAR"_s, QString::fromUtf8(kCalendar));
                 return ActivityTemplate::fromDocumentSnapshot(u"tpl1"_s, document(json.toUtf8().constData()), log());
             });
         }},
        {"AppIdentifier",
         [] {
             return writtenForms([] {
                 return AppIdentifier::fromDocumentSnapshot(
                     document(R"({"identifier": "org.game", "name": "Game", "deviceId": "d1"})"));
             });
         }},
        {"ManualApp",
         [] {
             return writtenForms([] {
                 return ManualApp::fromDocumentSnapshot(
                     document(R"({"identifier": "chess", "name": "Chess", "platform": "darwin"})"));
             });
         }},
        {"AppCategory",
         [] {
             return writtenForms([] {
                 // windowsApps is an empty list while the other app lists have one entry, so the
                 // golden file fixes whether an empty list is written or dropped. The entries
                 // differ in which optional keys they carry beside the identifier.
                 return AppCategory::fromDocumentSnapshot(
                     u"cat1"_s,
                     document(R"({"name": "Games", "defaultAppCategory": "games", "iosApps": [{"identifier": "i1"}],
                                  "androidApps": [{"identifier": "a1", "name": "A"}],
                                  "macOSApps": [{"identifier": "m1", "deviceId": "d1"}], "windowsApps": [],
                                  "manualApps": [{"identifier": "x", "platform": "linux"}], "icon": 57344,
                                  "localizedName": "games_name", "private": true})"));
             });
         }},
        {"Avatar",
         [] {
             return writtenForms([] {
                 // bgColor 4279729224 is above 2147483647, the largest signed 32-bit integer, so a
                 // read through a plain 32-bit int would not keep it. The multiplier is text and
                 // illegalMultiplier a number; the Profile case has them the other way round.
                 return Avatar::fromDocumentSnapshot(
                     u"av1"_s,
                     document(R"({"allowances": {"mon": {"limitSeconds": 60}, "tue": {}, "wed": {}, "thu": {}, "fri": {},
                                                 "sat": {}, "sun": {"maxSeconds": 600}},
                                  "debitMoney": 3, "debitTokens": 4, "groupId": "g1", "img": "https://pic", "bgColor": 4279729224,
                                  "multiplier": "1.5", "name": "Ann", "avatarInitial": "a",
                                  "pointsObj": {"bancBalance": 1, "gems": 2, "poketMoney": 3.5, "tokens": 4},
                                  "timezoneOffsetHours": 2, "trustLevel": 7, "userId": "u1", "illegalMultiplier": 0.5,
                                  "userType": "TRUSTED_CHILD", "tokenTimeRate": 6.0, "autoLockOnDevice": true,
                                  "autoLockTimeoutSeconds": 120, "allowCreateCustomActivities": false})"));
             });
         }},
        {"Bonus",
         [] {
             return writtenForms([] {
                 return Bonus::fromDocumentSnapshot(
                     u"b1"_s, document(R"({"automatic": false, "description": "Weekend", "duration": 3600, "hidden": true,
                                           "multiplierGems": 2, "multiplierTokens": 3, "name": "Double",
                                           "startAt": {"$ts": [1699999000, 0]}, "img": "b.png",
                                           "localizedName": "double_name", "localizedDescription": "double_desc"})"));
             });
         }},
        {"DesktopData",
         [] {
             return writtenForms([] {
                 // The timeout is given as the text "600", so its recorded form shows whether it
                 // is written back as text or as a number.
                 return DesktopData::fromJson(document(R"({"lastRunningAt": {"$ts": [1699999000, 0]}, "shared": true,
                                                           "logoutTimeoutSeconds": "600", "vantorelInstalled": true})"));
             });
         }},
        {"MobileData",
         [] {
             return writtenForms([] {
                 // The permission flags are a mix of true and false, so a flag fixed to one value,
                 // or taken from a neighbour with the other value, tends to show. The heartbeat,
                 // next check and lock times also differ, by 60 seconds and by 1 second.
                 return MobileData::fromJson(document(
                     R"({"checkIntervalSeconds": 30.0, "ip": "10.0.0.2", "lastHeartBeatAt": {"$ts": [1699999000, 0]},
                         "lastHeartBeatId": "hb1", "manufacturer": "Acme", "nextCheckAt": {"$ts": [1699999060, 0]},
                         "payload": {"inputUnplugged": true}, "shared": false, "subscribedTopic": "t", "fcmToken": "tok",
                         "timeForLogout": 30, "isDeviceLocked": true, "deviceLockedStateUpdated": {"$ts": [1699999001, 0]},
                         "iosLocationPermission": true, "androidLocationPermission": false,
                         "iosNotificationPermission": true, "androidBatteryOptimization": false, "androidAdminGranted": true,
                         "androidGrantedDrawOnTop": false, "androidUsageStatsGranted": true,
                         "androidAccessibilityGranted": false, "androidNotificationPermission": true,
                         "androidBlockUninstall": false, "androidBlockAccessToSettings": false, "batteryLevel": 55,
                         "iosFamilyControl": true, "iosIndividualScreenTimePermission": false, "iosBiometricOn": true,
                         "vantorelInstalled": false})"));
             });
         }},
        {"DeviceLocationData",
         [] {
             return writtenForms([] {
                 // The second coordinate's key is "lan", as in the Device document below. Its
                 // negative value checks that the sign is kept.
                 return DeviceLocationData::fromJson(document(
                     R"({"ipAddressExternal": "1.2.3.4", "ipAddressInternal": "10.0.0.2", "lat": 51.5, "lan": -0.12})"));
             });
         }},
        {"DeviceSessionInfo",
         [] {
             return writtenForms([] {
                 return device_session_info::SessionInfo::fromJson(
                     document(R"({"finished": true, "illegally": false, "updatedAt": {"$ts": [1699999000, 0]}})"));
             });
         }},
        {"Device",
         [] {
             return writtenForms([] {
                 // The platform is given as " Darwin ", with spaces and a capital, so the golden
                 // file shows the exact text that is written for it. Against kGoldenNow, the
                 // logging time lies 100 seconds ahead, the last session's update 500 seconds back
                 // and the device's own update 400 seconds back.
                 return Device::fromDocumentSnapshot(
                     u"dev1"_s,
                     document(R"({"mobileData": {"batteryLevel": 40, "ip": "10.0.0.3"},
                                  "desktopData": {"shared": true, "lastRunningAt": {"$ts": [1699999000, 0]}},
                                  "deviceUsageType": "MIXED", "accountIds": ["acc1"], "lastAppVersion": "3.2.1",
                                  "lastSignedAccountId": "acc1", "lastSignedAvatarId": "av1", "lastSignedUserId": "u1",
                                  "logging": {"network": {"$ts": [1700000100, 0]}},
                                  "locationData": {"lat": 1.5, "lan": 2.5}, "name": "Desk", "model": "MacBook",
                                  "screenSize": "1440x900", "pairingCode": "PAIR", "platform": " Darwin ",
                                  "platformVersion": "14.1", "unlockPin": "1234", "usersBlackList": ["u9"],
                                  "pushStartTime": "08:00", "pushEndTime": "20:00", "uploadLog": true,
                                  "lastSessionInfo": {"finished": false, "illegally": true, "updatedAt": {"$ts": [1699999500, 0]}},
                                  "childDevice": false, "updatedAt": {"$ts": [1699999600, 0]}, "ignoreMisconfiguration": true,
                                  "legacyId": "old1", "enableTimeTracking": true, "enableAppBlocking": false,
                                  "backupBlockDelayMinutes": 5, "locationAccuracyTier": "LOW_POWER",
                                  "enableInAppNotification": true, "timeOffset": -3, "timezone": "Europe/Paris",
                                  "customTimeZone": true, "systemTimezone": "Europe/Berlin",
                                  "systemTimezoneUpdatedAt": {"$ts": [1699999700, 0]},
                                  "acceptedSystemTimezone": "Europe/Berlin"})"),
                     kGoldenNow);
             }, Checks::FormsOnly);
         }},
        {"Goal",
         [] {
             return writtenForms([] {
                 return Goal::fromDocumentSnapshot(
                     u"g1"_s, document(R"({"cost": 12, "maxRedemptions": 3, "name": "Cinema", "description": "Film night",
                                           "localizedName": "cinema_name", "localizedDescription": "cinema_desc",
                                           "linkedAvatars": ["av1", "av2"], "img": "c.png"})"));
             });
         }},
        {"NotificationSettings",
         [] {
             return writtenForms([] {
                 return NotificationSettings::fromJson(
                     document(R"({"illegalUsageNotify": true, "deviceOfflineNotify": true, "tamperingDetectNotify": true,
                                  "suppressNotificationsUntil": {"$ts": [1700001000, 0]},
                                  "deviceOfflineNotificationDelay": 1800})"));
             });
         }},
        {"SessionNotificationsSettings",
         [] {
             return writtenForms([] {
                 return SessionNotificationsSettings::fromJson(
                     document(R"({"sessionStartNotify": false, "startUsingTokensNotify": false})"));
             });
         }},
        {"EmailNotificationSettings",
         [] {
             return writtenForms([] {
                 return EmailNotificationSettings::fromJson(
                     document(R"({"dailySummary": false, "unhealthyDevices": false, "systemActivities": false})"));
             });
         }},
        {"AppRatingData",
         [] {
             return writtenForms([] {
                 // followUpPromptDate is plain text and stays so, since withTimestamps converts
                 // nothing but the one-key marker map.
                 return AppRatingData::fromJson(document(R"({"leftAppStoreReview": true, "approvedActivities": 4,
                                                             "initialPromptRating": 5, "followUpPromptDate": "2024-01-01"})"));
             });
         }},
        {"Profile",
         [] {
             return writtenForms([] {
                 // bgColor 4294901760 is 65536 below the limit of an unsigned 32-bit integer, so
                 // it needs the full unsigned range or a wider type. Six of the days are empty
                 // maps and just Sunday has a limit.
                 return Profile::fromDocumentSnapshot(
                     u"p1"_s,
                     document(R"({"allowConcurrency": false,
                                  "allowances": {"mon": {}, "tue": {}, "wed": {}, "thu": {}, "fri": {}, "sat": {},
                                                 "sun": {"limitSeconds": 30}},
                                  "blocked": true, "linkedSmartIds": ["avat_av1"], "multiplier": 2,
                                  "illegalMultiplier": "0.5", "name": "School",
                                  "timeSlots": [{"days": ["Mon"], "startTime": "08:00:00", "endTime": "12:00:00", "name": "AM"}],
                                  "icon": 58000, "bgColor": 4294901760, "restrictApps": true, "blockedCategories": ["games"],
                                  "allowApps": true, "allowedCategories": ["edu"], "simpleRestrictApps": true,
                                  "simpleAllowApps": true, "localizedName": "school_name", "webBlockedDomains": ["x.com"],
                                  "webAllowedDomains": ["wiki.org"], "webBlockedCategories": ["gambling"],
                                  "webAllowedCategories": ["news"], "webManageMode": "ALL_WEBSITES_ALLOWED"})"));
             });
         }},
        {"Reward",
         [] {
             return writtenForms([] {
                 return Reward::fromDocumentSnapshot(
                     u"r1"_s, document(R"({"gems": 3, "name": "Gold", "tokens": 7, "localizedName": "gold_name"})"));
             });
         }},
        {"Survey",
         [] {
             return writtenForms([] {
                 return Survey::read(u"sv1"_s, document(R"({"mapKey": "surveys::q1", "enabled": true,
                                  "createdAt": {"$ts": [1699999000, 0]}, "createdBy": "staff@service.test"})"));
             });
         }},
        {"SurveyVote",
         [] {
             return writtenForms([] {
                 // In this fixture the id joins the document's surveyId and avatarId with an
                 // underscore: sv1 and av1 give sv1_av1.
                 return SurveyVote::read(u"sv1_av1"_s, document(R"({"surveyId": "sv1", "avatarId": "av1",
                                  "accountId": "acc1", "optionIndex": 2, "userEmail": "ann@family.test",
                                  "createdAt": {"$ts": [1699999000, 0]}})"));
             });
         }},
        {"ModeRule",
         [] {
             return writtenForms([] {
                 // Numbers come in three shapes: "30" as text, 60.0 as a double and 2 as an
                 // integer. Of the two excluded days one has just the date text and the other just
                 // the timestamp, while the Activity document gives both for one entry.
                 const QString json = uR"({"enabled": false, "name": "Night", "ruleType": "RESTRICTED", "priority": 7,
                         "modes": ["p1"], "avatars": ["av1"], "devices": ["d1"], "calendars": [CALENDAR],
                         "userBaseTime": "30", "maxAllowedTime": 60.0, "multiplier": 2, "illegalMultiplier": "1.5",
                         "minutesPerToken": 10, "warning": 5, "allowConcurrency": false,
                         "ttl": {"$ts": [1701000000, 0]},
                         "excludeCalendars": [{"avatarId": "av1", "dateString": "2023-11-14"},
                                              {"avatarId": "av2", "date": {"$ts": [1699999000, 0]}}]})"_s
                                          .replace(u"CALENDAR"_s, QString::fromUtf8(kCalendar));
                 return ModeRule::fromDocumentSnapshot(u"mr1"_s, document(json.toUtf8().constData()), log());
             });
         }},
        {"Session",
         [] {
             return writtenForms([] {
                 // Three counters arrive as 3.0, "4" and 5, which covers a double, a text and an
                 // integer in one document. illegallyReason is the number 42 here, although the
                 // copy test sets it as text.
                 return Session::fromDocumentSnapshot(
                     u"s1"_s,
                     document(R"({"avatarId": "av1", "createdAt": {"$ts": [1699999000, 0]}, "deviceId": "d1",
                                  "discountedSeconds": 12, "finished": true, "illegally": true, "illegallyReason": 42,
                                  "info": {"profileMplr": 1.5, "concurrencyMplr": 1, "illegalTimeMplr": 2, "note": "n"},
                                  "profileId": "p1", "secondsOffline": 3.0, "secondsOnPoints": "4", "secondsOnline": 5,
                                  "timeInTokens": 6, "updatedAt": {"$ts": [1699999900, 0]}, "userId": "u1", "paid": true,
                                  "historicalMultipliers": [{"startTime": 0, "multiplier": 1, "note": "start",
                                                             "createdAt": {"$ts": [1699999000, 0]}}]})"),
                     log());
             });
         }},
        {"Transaction",
         [] {
             return writtenForms([] {
                 // The result points include a negative amount, -30 tokens, beside a positive one.
                 // The document also gives success, which the copy cases below expect to have no
                 // effect on the forRequest form.
                 const QString json = uR"({"avatarMap": {"av1": true}, "accountId": "acc1", "action": "tokens-to-gems",
                         "avatarId": "av1", "createdAt": {"$ts": [1699999000, 0]}, "description": "Swap",
                         "doneAt": {"$ts": [1699999100, 0]}, "given": {"tokens": 30},
                         "result": "ok", "resultPoints": {"tokens": -30, "gems": 10}, "success": true,
                         "recurringCalendars": [CALENDAR], "createdByAvatarId": "av0", "linkedSessionId": "s1",
                         "meta": {"recurrentTransactionId": "rt1", "activityId": "a1", "activityName": "Walk"},
                         "concreteTypes": ["GEMS", "TOKENS"]})"_s
                                          .replace(u"CALENDAR"_s, QString::fromUtf8(kCalendar));
                 return Transaction::fromDocumentSnapshot(u"t1"_s, document(json.toUtf8().constData()), log());
             });
         }},
        {"UnlockedGoal",
         [] {
             return writtenForms([] {
                 // The last argument is a fixed zero time, so the read gets the same input on each
                 // run. The five stored times step by 1000 seconds from 1699990000 to 1699994000,
                 // so no two fields can be exchanged unnoticed.
                 return UnlockedGoal::fromDocumentSnapshot(
                     u"ug1"_s, document(R"({"cost": 12, "status": "received", "name": "Cinema", "description": "Film",
                                  "avatarId": "av1", "goalId": "g1", "transactionId": "t1", "img": "c.png",
                                  "createdAt": {"$ts": [1699990000, 0]}, "updatedAt": {"$ts": [1699991000, 0]},
                                  "approvedAt": {"$ts": [1699992000, 0]}, "receivedAt": {"$ts": [1699993000, 0]},
                                  "rejectedAt": {"$ts": [1699994000, 0]}})"),
                     platform::Timestamp{});
             });
         }},
        {"User",
         [] {
             return writtenForms([] {
                 // The nested settings maps give a single key each, so their other values come
                 // from what the read fills in, and a changed default can surface here as well as
                 // in the settings' own cases. timezoneOffsetHours is text here and a number in
                 // the Avatar case.
                 return User::fromDocumentSnapshot(
                     u"u1"_s,
                     document(R"({"sessionNotificationsSettings": {"sessionStartNotify": false},
                                  "notificationsToReceive": {"illegalUsageNotify": true},
                                  "notificationsToGenerate": {"deviceOfflineNotify": true},
                                  "accountsMap": {"acc1": "owner"}, "avatarsMap": {"av1": "Ann"}, "email": "a@b.c",
                                  "googleId": "g-1", "metadata": {"source": "web"}, "name": "Ann", "pin": "MTIzNA==",
                                  "timezoneOffsetHours": "2", "notificationsIntervalSeconds": 60,
                                  "emailNotificationSettings": {"dailySummary": false},
                                  "stepsPerToken": 400,
                                  "appRatingData": {"leftAppStoreReview": true, "approvedActivities": 2}})"));
             });
         }},
    };
}

// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as the
// struct. Without it gtest would print the struct's raw bytes, which include pointers.
void PrintTo(const GoldenCase& golden, std::ostream* out) { *out << golden.name; }

class RecordGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(RecordGolden, WritesTheRecordedForm) {
    // The trailing newline is part of the recorded file and of the comparison, so an editor that
    // strips it from a golden file makes the test fail.
    const QByteArray written = platform::toJson(Value(GetParam().forms()), platform::JsonStyle::Indented) + '\n';
    // The source directory is joined to the path when compiling, so the macro must be defined as a
    // string literal. Files are read from and written to the source tree, whatever directory the
    // test runs in.
    const QString path = QStringLiteral(KESTROVA_SOURCE_DIR "/tests/app/model/golden/") +
                         QString::fromUtf8(GetParam().name) + u".json"_s;
    QFile file(path);
    // Just the presence of the variable counts, not its value: setting it to 0 records the forms
    // as well.
    if (qEnvironmentVariableIsSet("KESTROVA_UPDATE_GOLDEN")) {
        // Opened without text mode here and for reading below, so line ends are not translated and
        // the bytes are the same on each platform.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(written);
        // Nothing is compared when recording. The file is flushed and closed as it goes out of
        // scope.
        return;
    }
    // The test stops here if the file is missing, as it is for a new case whose form has not been
    // recorded yet.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no recorded form at " << path.toStdString();
    // Compared as std::string so that gtest can print readable text and a line-by-line diff on a
    // mismatch.
    EXPECT_EQ(written.toStdString(), file.readAll().toStdString());
}

// The case name becomes the end of the test name, as in
// Records/RecordGolden.WritesTheRecordedForm/Avatar, which can be used in a test filter. gtest
// accepts just letters, digits and underscores there and refuses duplicates.
INSTANTIATE_TEST_SUITE_P(Records, RecordGolden, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy with one change: which stored keys it changes, and whether it still compares
// equal (a field left out of equality, such as a transaction's schedule, does).
struct CopyCase {
    const char* name;
    // Gives the stored form of the original and of its changed copy, in that order. Like the
    // golden cases, it does its reading when called, inside the test.
    std::function<std::pair<ValueMap, ValueMap>()> formsBeforeAndAfter;
    std::function<bool()> copyEqualsOriginal;
    // The order matters, because the test compares it with the list from changedKeys: added or
    // altered keys first, then removed ones.
    QStringList changedKeys;
    bool equal;
};

// Lists the keys that differ between two stored forms. With before {a: 1, b: 2} and after {b: 3,
// c: 4} the result is b, c, a: b altered, c added, and a, which is gone, at the end. No key is
// listed twice, as the second loop takes just those missing from the first.
QStringList changedKeys(const ValueMap& before, const ValueMap& after) {
    QStringList keys;
    // contains is asked first, so a key that was absent before counts as changed whatever its new
    // value is, null included.
    for (const auto& [key, value] : after)
        if (!before.contains(key) || !before.value(key).identicalTo(value)) keys.append(key);
    for (const auto& [key, value] : before)
        if (!after.contains(key)) keys.append(key);
    return keys;
}

void PrintTo(const CopyCase& copy, std::ostream* out) { *out << copy.name; }

// Takes the forRequest form alone, so a copy case says nothing about toJson. A refused write has
// been recorded as a failure by unwrap and gives an empty map here.
template <typename R>
ValueMap storedForm(const R& record) {
    // Kept in a variable because asMap returns a pointer into it.
    const Value written = unwrap(record.forRequest());
    return written.asMap() ? *written.asMap() : ValueMap();
}

// R has to be named by the caller, since it cannot be deduced from the nested Changes type. Naming
// it lets a case write its change as a braced list of named fields.
template <typename R, typename Read>
CopyCase copyCase(const char* name, Read read, typename R::Changes changes, QStringList keys, bool equal) {
    // Captured by value, because the returned functions run long after copyCase and its parameters
    // are gone.
    auto copy = [read, changes] {
        // value() throws if the read failed, which ends the test after readOnce has recorded the
        // reason.
        const R original = readOnce(read()).value();
        return std::pair{original, original.copyWith(changes)};
    };
    return {name,
            [copy] {
                const auto [original, changed] = copy();
                return std::pair{storedForm(original), storedForm(changed)};
            },
            [copy] {
                // Both records come from one read, so parts that compare by identity are the same
                // object unless the change replaces them. Comparing records from two reads would
                // make the Device cases unequal for the wrong reason.
                const auto [original, changed] = copy();
                return original == changed;
            },
            std::move(keys), equal};
}

std::vector<CopyCase> copyCases() {
    // A small document with few fields beyond the keys these cases touch; the golden Avatar case
    // covers the rest. All seven days are present, though empty.
    const auto avatar = [] {
        return Avatar::fromDocumentSnapshot(u"av1"_s, document(R"({"allowances": {"mon": {}, "tue": {}, "wed": {},
            "thu": {}, "fri": {}, "sat": {}, "sun": {}}, "groupId": "g", "img": "pic", "name": "Ann",
            "pointsObj": {}, "userId": "u"})"));
    };
    // locationData is present from the start, so the case that replaces it alters an existing key
    // instead of adding one.
    const auto device = [] {
        return Device::fromDocumentSnapshot(u"d1"_s, document(R"({"accountIds": [], "name": "Desk",
            "locationData": {"lat": 1.0, "lan": 2.0}, "legacyId": "old"})"), kGoldenNow);
    };
    // Neither secondsOnline nor illegallyReason is in the document, so the two session cases set
    // fields that were not given.
    const auto session = [] {
        return Session::fromDocumentSnapshot(u"s1"_s, document(R"({"avatarId": "a", "createdAt": {"$ts": [1, 0]},
            "deviceId": "d", "finished": false, "info": {}, "profileId": "p", "updatedAt": {"$ts": [2, 0]},
            "userId": "u"})"), log());
    };
    const auto transaction = [] {
        return Transaction::fromDocumentSnapshot(u"t1"_s, document(R"({"avatarMap": {"a": true}, "accountId": "acc",
            "action": "tokens-add", "createdAt": {"$ts": [1, 0]}, "given": {"tokens": 3}})"), log());
    };
    // An explicitly empty optional for img means clear the picture; leaving the field out means
    // keep it. Stored form and equality are independent: a new avatar id changes neither, a new
    // legacyId changes the form but not equality, and a transaction's success changes equality but
    // not the form. The location part is a newly made object with default values, so it differs
    // from the original's in content and identity.
    return {
        copyCase<Avatar>("AvatarClearsThePicture", avatar, {.img = std::optional<QString>()}, {u"img"_s}, false),
        copyCase<Avatar>("AvatarIdIsNotCompared", avatar, {.id = u"av2"_s}, {}, true),
        copyCase<Device>("DeviceTakesASharedPart", device,
                         {.locationData = std::make_shared<const DeviceLocationData>()}, {u"locationData"_s}, false),
        copyCase<Device>("DeviceLegacyIdIsNotCompared", device, {.legacyId = u"new"_s}, {u"legacyId"_s}, true),
        copyCase<Session>("SessionReasonIsNotCompared", session, {.illegallyReason = u"why"_s},
                          {u"illegallyReason"_s}, true),
        copyCase<Session>("SessionCounter", session, {.secondsOnline = 12.5}, {u"secondsOnline"_s}, false),
        copyCase<Transaction>("TransactionScheduleIsNotCompared", transaction,
                              {.recurringCalendars = std::vector{Calendar::instanceDaily(Timestamp{1000, 0})}},
                              {u"recurringCalendars"_s}, true),
        copyCase<Transaction>("TransactionResultIsNeverWritten", transaction,
                              {.success = std::optional<bool>(true)}, {}, false),
    };
}

class RecordCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(RecordCopy, ChangesOnlyTheGivenField) {
    const auto [before, after] = GetParam().formsBeforeAndAfter();
    // An exact match works both ways: it catches a change that did not reach the stored form and
    // one that spilled over into another key.
    EXPECT_EQ(changedKeys(before, after), GetParam().changedKeys);
    // Compared with the expected flag and not simply asserted true, because several cases exist to
    // show that a changed field takes no part in equality.
    EXPECT_EQ(GetParam().copyEqualsOriginal(), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(Records, RecordCopy, ::testing::ValuesIn(copyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
