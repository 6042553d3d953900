/*
 * Lists, writes and removes the categories stored under the selected account, and moves a
 * category's application lists to and from a backup file. Each access to the store first looks up
 * the account selected at that moment, so a missing account is logged and ends the call before the
 * store is touched. Export encodes the lists and hands the bytes to a save dialog. Import reads a
 * chosen file under a size limit and returns a changed copy, which the caller still has to store
 * with one of the update calls.
 */
#include "app/services/app_category_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kAppCategoryServiceClass = u"AppCategoryService"_s;

// The backup's keys, in their written order.
const QStringList kBackupLists{u"iosApps"_s, u"androidApps"_s, u"macOSApps"_s, u"windowsApps"_s, u"manualApps"_s};

// Needs nothing of an item but a forRequest() that gives a value, so one template serves all the
// list types. The order is kept, and an empty vector gives an empty list.
template <typename Item>
ValueList listOf(const std::vector<Item>& items) {
    ValueList list;
    for (const Item& item : items) list.push_back(item.forRequest());
    return list;
}

// All backup failures share this one code, so only the message tells them apart.
Error backupError(const QString& message) { return Error{platform::errc::kInvalidArgument, message}; }

}  // namespace

AppCategoryService::AppCategoryService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log)
    : firestore_(firestore), globalDataHolder_(globalDataHolder), log_(log) {}

std::optional<platform::firestore::CollectionReference> AppCategoryService::categories(const QString& methodName) const {
    const auto& accountId = globalDataHolder_.accountId.currentValue();
    // The id becomes part of the path below, so one that cannot be a document id is treated like
    // no account at all.
    if (!accountId || !service_reads::isDocumentId(*accountId)) {
        log_.error(kAppCategoryServiceClass + u'.' + methodName + u": no account is selected", origin(kAppCategoryServiceClass, methodName));
        return std::nullopt;
    }
    return firestore_.instance().collection(u"accounts/"_s + *accountId + u"/app_categories"_s);
}

void AppCategoryService::sortCategories(std::vector<AppCategory>& categories) {
    // Entries equal in kind and name keep the order they came in. A default category "b" with the
    // plain ones "a" and "Z" gives b, Z, a.
    std::stable_sort(categories.begin(), categories.end(), [](const AppCategory& a, const AppCategory& b) {
        const bool aDefault = a.defaultAppCategory.has_value();
        const bool bDefault = b.defaultAppCategory.has_value();
        if (aDefault != bDefault) return aDefault;
        // QString compares UTF-16 code units: upper case before lower case.
        return a.displayName() < b.displayName();
    });
}

platform::Subscription AppCategoryService::stream(CategoriesCallback onCategories) {
    const auto collection = categories(u"stream"_s);
    if (!collection) return {};
    return service_reads::listenList<AppCategory>(
        *collection, kAppCategoryServiceClass + u".stream", AppCategory::fromDocumentSnapshot, log_, origin(kAppCategoryServiceClass, u"stream"_s),
        [onCategories = std::move(onCategories)](const std::vector<AppCategory>& list) {
            // The list arrives const and the sort works in place, so a copy is sorted.
            std::vector<AppCategory> sorted = list;
            sortCategories(sorted);
            onCategories(sorted);
        });
}

void AppCategoryService::update(const AppCategory& category) {
    if (const auto collection = categories(u"update"_s))
        startLogged(collection->doc(category.id).set(category.forRequest()), log_, kAppCategoryServiceClass + u".update",
                    origin(kAppCategoryServiceClass, u"update"_s));
}

QCoro::Task<Expected<QString>> AppCategoryService::updateAwaited(AppCategory category) {
    const auto collection = categories(u"update"_s);
    if (!collection) co_return Error{platform::errc::kFailedPrecondition, u"No account is selected"_s};
    // Without an id, doc() makes a reference with a new one on the client, so the id to return is
    // known before the write starts.
    auto document = category.id.isEmpty() ? collection->doc() : collection->doc(category.id);
    const QString id = document.id();
    auto writing = document.set(category.forRequest());
    const auto written = co_await std::move(writing);
    if (!written) {
        log_.error(kAppCategoryServiceClass + u".update: "_s + written.error().message,
                   origin(kAppCategoryServiceClass, u"update"_s));
        co_return written.error();
    }
    co_return id;
}

void AppCategoryService::remove(const QString& categoryId) {
    if (const auto collection = categories(u"delete"_s))
        startLogged(collection->doc(categoryId).remove(), log_, kAppCategoryServiceClass + u".delete", origin(kAppCategoryServiceClass, u"delete"_s));
}

QByteArray AppCategoryService::encodeBackup(const AppCategory& category) {
    // The keys are taken by position, so the order of kBackupLists and of the fields here must
    // stay matched; applyBackup looks the lists up by the same names.
    const ValueMap backup{{kBackupLists[0], listOf(category.iosApps)},
                          {kBackupLists[1], listOf(category.androidApps)},
                          {kBackupLists[2], listOf(category.macOSApps)},
                          {kBackupLists[3], listOf(category.windowsApps)},
                          {kBackupLists[4], listOf(category.manualApps)}};
    return platform::toJson(Value(backup));
}

QString AppCategoryService::backupFileName(const AppCategory& category) {
    const QString name = category.displayName();
    // The extension is added before the cleaning, so cleanFileName sees the whole name. A category
    // shown as Games is passed on as Games.json.
    return cleanFileName((name.isEmpty() ? u"app_category"_s : name) + u".json"_s);
}

QCoro::Task<Expected<bool>> AppCategoryService::exportBackup(AppCategory category, SaveFileChooser chooser) {
    auto saving = saveJsonBytes(encodeBackup(category), backupFileName(category), std::move(chooser));
    co_return co_await std::move(saving);
}

QCoro::Task<std::optional<Expected<AppCategory>>> AppCategoryService::importBackup(AppCategory category,
                                                                                   OpenFileChooser chooser) {
    const auto path = chooser(u"JSON (*.json)"_s);
    if (!path) co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        co_return Expected<AppCategory>(backupError(u"The backup file cannot be opened: "_s + file.errorString()));
    // The limit is 1,048,576 bytes: a file of exactly that size passes, and one byte more is
    // refused before anything is read.
    if (file.size() > kMaxBackupBytes)
        co_return Expected<AppCategory>(
            backupError(u"The backup file is larger than %1 bytes"_s.arg(kMaxBackupBytes)));
    // Read at most the limit, should the file grow meanwhile.
    const QByteArray bytes = file.read(kMaxBackupBytes + 1);
    // Getting 1,048,577 bytes proves that the file holds more than the limit, so it is refused
    // instead of being parsed cut short.
    if (bytes.size() > kMaxBackupBytes)
        co_return Expected<AppCategory>(
            backupError(u"The backup file is larger than %1 bytes"_s.arg(kMaxBackupBytes)));
    co_return applyBackup(category, bytes);
}

Expected<AppCategory> AppCategoryService::applyBackup(const AppCategory& category, const QByteArray& bytes) {
    // Stateless makes a character cut off at the end of the bytes count as an error instead of
    // being held back for a next call. The error state is known only after decode has run.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) return backupError(u"The backup is not valid UTF-8"_s);
    // The parser's message may quote the file; say what was wrong in our own words.
    auto json = platform::parseJson(QStringView(text));
    if (!json) return backupError(u"The backup is not valid JSON"_s);
    const ValueMap* object = json->asMap();
    if (!object) return backupError(u"Expected JSON object"_s);
    // Only the five known keys are passed on, so anything else in the file, such as a name, cannot
    // reach the category.
    ValueMap lists;
    for (const QString& key : kBackupLists)
        if (const Value* list = object->find(key)) lists.insert(key, *list);
    // A key with an empty list still counts as present, so the backup of a category without
    // applications is accepted, while an object with none of the keys is refused.
    if (lists.isEmpty()) return backupError(u"The file is not an application category backup: it holds no application lists"_s);
    // The lists go through the same reader as stored documents, so a backup is held to the same
    // rules as a document from the store.
    auto read = AppCategory::fromDocumentSnapshot(category.id, lists);
    if (!read) return backupError(u"The backup's application lists cannot be read: "_s + read.error().message);
    return category.copyWith({.iosApps = read->iosApps,
                              .androidApps = read->androidApps,
                              .macOSApps = read->macOSApps,
                              .windowsApps = read->windowsApps,
                              .manualApps = read->manualApps});
}
