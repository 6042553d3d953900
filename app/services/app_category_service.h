#pragma once

#include "app/model/app_category.h"
#include "app/utils/file_helpers.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform::firestore {
class CollectionReference;
}

class FirestoreProvider;
class GlobalDataHolder;
class LogService;

// The selected account's application categories ("accounts/{id}/app_categories"),
// listed live in a fixed order, and the backup of a category's application lists to
// a JSON file and back.
class AppCategoryService {
public:
    using CategoriesCallback = std::function<void(const std::vector<AppCategory>&)>;

    // The largest backup file that is read: a category's lists are a few kilobytes.
    static constexpr qint64 kMaxBackupBytes = 1024 * 1024;

    AppCategoryService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log);

    // Categories of a default kind first, then by display name (code unit by code
    // unit). An empty handle without a selected account (logged).
    [[nodiscard]] platform::Subscription stream(CategoriesCallback onCategories);
    static void sortCategories(std::vector<AppCategory>& categories);

    // Replaces the category's document; the write's failure is logged.
    void update(const AppCategory& category);
    // The same write, awaited: the category's id (a new one for a category without id),
    // or the write's error (the access rules refuse a member who does not manage the
    // family), which is also logged.
    QCoro::Task<platform::Expected<QString>> updateAwaited(AppCategory category);
    void remove(const QString& categoryId);

    // Saves the category's backup where the user chooses: true when saved, false when
    // the user cancelled, an error when the file could not be written.
    QCoro::Task<platform::Expected<bool>> exportBackup(AppCategory category, SaveFileChooser chooser = chooseSaveFile);
    // The backup's bytes: the five application lists as one compact JSON object.
    static QByteArray encodeBackup(const AppCategory& category);
    // The file name offered for the backup.
    static QString backupFileName(const AppCategory& category);

    // Lets the user choose a ".json" file: none when nothing was chosen, else
    // `applyBackup` of its bytes (an error for a file that cannot be read).
    QCoro::Task<std::optional<platform::Expected<AppCategory>>> importBackup(AppCategory category,
                                                                             OpenFileChooser chooser = chooseOpenFile);
    // A copy of the category with the backup's five lists; every other field kept. A
    // file that is not UTF-8 JSON, not an object, holds none of the five lists, or
    // holds a list or value of the wrong kind is an error, and nothing is changed.
    static platform::Expected<AppCategory> applyBackup(const AppCategory& category, const QByteArray& bytes);

private:
    std::optional<platform::firestore::CollectionReference> categories(const QString& methodName) const;

    FirestoreProvider& firestore_;
    GlobalDataHolder& globalDataHolder_;
    LogService& log_;
};
