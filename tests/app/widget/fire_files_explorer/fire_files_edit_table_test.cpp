/*
 * Runs the file table against a small bucket in memory and checks browsing, recovery from a failed
 * listing and the change of a content type. FireFilesWorld hands the table its operations as
 * coroutines working on one map, and logs listings and type changes in calls. The fixture's open
 * waits for the first listing; after that each test acts on the table and waits until it is no
 * longer busy before reading it.
 */
#include "app/widget/fire_files_explorer/fire_files_edit_table.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QAbstractItemModel>
#include <QListView>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// A bucket of a few files, by path, and what the explorer asked of it.
struct FireFilesWorld {
    // Kept sorted by path, which list needs in order to meet the files of one folder one after the
    // other.
    std::map<QString, QString> files;  // path → content type
    bool failListing = false;
    std::vector<QString> calls;

    // Builds one folder level from the flat paths. For the folder docs the prefix is "docs/":
    // docs/a.txt leaves a.txt, which has no slash and is a file, while docs/sub/b.txt leaves
    // sub/b.txt and gives the folder sub with the path docs/sub. Without a folder the prefix is
    // empty and the paths are cut at their first slash.
    std::vector<FireFilesEntry> list(const std::optional<QString>& folder) const {
        const QString prefix = folder ? *folder + u'/' : QString();
        std::vector<FireFilesEntry> folders;
        std::vector<FireFilesEntry> items;
        for (const auto& [path, type] : files) {
            if (!path.startsWith(prefix)) continue;
            const QString rest = path.mid(prefix.size());
            const qsizetype slash = rest.indexOf(u'/');
            if (slash < 0) {
                items.push_back({rest, path, false, false});
                continue;
            }
            const QString name = rest.left(slash);
            // Comparing with the last folder is enough to avoid duplicates, because paths below
            // the same folder are neighbours in the sorted map.
            if (folders.empty() || folders.back().name != name) folders.push_back({name, prefix + name, true, false});
        }
        // Folders come first, then files. The tests pick entries by index and depend on this
        // order.
        folders.insert(folders.end(), items.begin(), items.end());
        return folders;
    }

    // The lambdas capture this, so the table works on the same map and log that the tests read and
    // change.
    FireFilesEditTable::Dependencies dependencies() {
        using Entries = platform::Expected<std::vector<FireFilesEntry>>;
        return {
            .listAll = [this](std::optional<QString> folder) -> QCoro::Task<Entries> {
                // Logged before the failure check, so a listing that fails is counted too. The
                // root appears as "list /".
                calls.push_back(u"list "_s + folder.value_or(u"/"_s));
                if (failListing) co_return platform::Error{u"unavailable"_s, u"The disk failed"_s};
                co_return list(folder);
            },
            .createFolder = {},
            .upload = {},
            .deleteFile = {},
            .deleteFolder = {},
            .contentType = [this](QString path) -> QCoro::Task<platform::Expected<std::optional<QString>>> {
                co_return std::optional<QString>(files.at(path));
            },
            .setContentType = [this](QString path, QString type) -> QCoro::Task<platform::Expected<void>> {
                calls.push_back(u"type "_s + path + u' ' + type);
                files[path] = type;
                co_return {};
            },
            .publicAddress = {},
            .copyToClipboard = {},
        };
    }
};

class FireFilesEditTableTest : public testing_support::ScreenTest {
protected:
    FireFilesEditTable* open() {
        auto* table = show(new FireFilesEditTable(world.dependencies()));
        // A table that has not started loading is not busy either, so the wait also asks for a
        // logged call.
        EXPECT_TRUE(waitUntil([&] { return !table->busy() && !world.calls.empty(); }));
        return table;
    }
    static QStringList names(const FireFilesEditTable& table) {
        QStringList shown;
        for (const FireFilesEntry& e : table.entries()) shown.append(e.name);
        return shown;
    }
    // Three files give two entries at the root: the folder docs and the file z.png.
    FireFilesWorld world{
        {{u"docs/a.txt"_s, u"text/plain"_s}, {u"docs/sub/b.txt"_s, u""_s}, {u"z.png"_s, u"image/png"_s}}};
};

// Goes down into docs and back up, checking the names at each stop. The way up is an entry of its
// own, "..", which takes index 0 inside a folder and moves the others back by one.
TEST_F(FireFilesEditTableTest, BrowsesFolderByFolderWithAWayUp) {
    FireFilesEditTable* table = open();
    EXPECT_EQ(names(*table), (QStringList{u"docs"_s, u"z.png"_s})) << "the root has no way up";
    checkModel(*table->list());
    EXPECT_EQ(table->list()->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(), u"full_path_docs"_s);

    table->tap(table->entries()[0]);
    ASSERT_TRUE(waitUntil([&] { return !table->busy() && table->openFolder(); }));
    EXPECT_EQ(names(*table), (QStringList{u".."_s, u"sub"_s, u"a.txt"_s}));
    EXPECT_TRUE(table->entries()[0].isProtected);

    // A file is no folder to open.
    const auto calls = world.calls.size();
    // Entry 2 is a.txt. The unchanged number of calls shows that no listing was even started,
    // which the open folder alone would not prove.
    table->openEntry(table->entries()[2]);
    testing_support::drainEvents();
    EXPECT_EQ(world.calls.size(), calls);
    EXPECT_EQ(table->openFolder()->path, u"docs"_s);

    table->tap(table->entries()[0]);  // ".." of a first-level folder: the root
    ASSERT_TRUE(waitUntil([&] { return !table->busy() && !table->openFolder(); }));
    EXPECT_EQ(names(*table), (QStringList{u"docs"_s, u"z.png"_s}));
}

TEST_F(FireFilesEditTableTest, AFailureEndsBusyWithAMessageAndTheBarWorksAgain) {
    FireFilesEditTable* table = open();
    // Set after open, so the first listing succeeds and only the refresh fails.
    world.failListing = true;
    table->refresh();
    ASSERT_TRUE(waitUntil([&] { return !table->busy(); }));
    EXPECT_FALSE(table->message().isEmpty()) << "the failure is told";
    world.failListing = false;
    click(get(u"tid_fire_files_refresh"_s));
    ASSERT_TRUE(waitUntil([&] { return !table->busy() && table->entries().size() == 2; }));
}

TEST_F(FireFilesEditTableTest, ChangesAContentTypeAndSaysSo) {
    FireFilesEditTable* table = open();
    table->setContentType(table->entries()[1], u"image/webp"_s);
    // Waits for the map as well, because not being busy could also mean that the change has not
    // begun.
    ASSERT_TRUE(waitUntil([&] { return !table->busy() && world.files.at(u"z.png"_s) == u"image/webp"; }));
    EXPECT_EQ(world.calls.back(), u"type z.png image/webp"_s);
    EXPECT_FALSE(table->message().isEmpty());
}

}  // namespace
