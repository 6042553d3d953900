/*
 * Starts the program over real data folders in temporary directories and checks what the user
 * would see: the window, the dialogs, the exit code and the documents left in the store. Most
 * tests build a StartupRun on a folder, call start() and turn the event loop with
 * processEventsUntil until a signal has set a flag or a dialog has appeared. Dialogs are found by
 * object name with topLevel and answered by clicking their buttons. Folders that need a history
 * are prepared first, by helpers that close the store again before the start-up under test opens
 * it.
 */
#include "host/startup.h"
#include "host/lock/lock_screen_service.h"
#include "host/main_window.h"
#include "host/raise_channel.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/local_store.h"
#include "platform/firestore/value_codec.h"
#include "tests/support/full_disk.h"
#include "tests/support/manual_clock.h"
#include "tests/support/store_damage.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace platform;
using testing_support::run;

namespace {

// Runs the event loop until `condition` holds; the back end opens on a worker thread,
// so this waits for its events rather than counting turns.
bool processEventsUntil(const std::function<bool()>& condition) {
    // The limit turns a start that hangs into a false result after 30 seconds. The condition is
    // tested before the deadline, so one that already holds returns true without turning the loop.
    QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        // The 50 ms bound one turn, so the condition and the deadline are looked at again even
        // while new events keep coming in.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    return true;
}

// Hidden widgets are passed over, so a dialog that was closed but not yet deleted does not count
// as showing. Null means that no visible window has that name, which several tests use to prove
// that no error appeared.
QWidget* topLevel(const QString& objectName) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == objectName && widget->isVisible()) return widget;
    return nullptr;
}

// Saves what a dialog looks like, for a person to look at.
void screenshot(QWidget* widget, const QString& name) {
    // The pictures go to the system's temporary folder because a test's own QTemporaryDir is
    // removed when the test ends. A later run writes over the picture of the same name.
    const QString folder = QDir::temp().filePath(u"kestrova-screenshots"_s);
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + u".png"_s));
}

// One run of the program, with what its signals reported. The order of members matters: `window`
// is built before `startup`, which is given it, and is destroyed after it. The lambdas hold
// `this`, so a run has to stay where it was built.
struct StartupRun {
    explicit StartupRun(const QString& folder)
        : startup(window, folder, [this](EmbeddedBackend&) -> Expected<void> {
              // Counting instead of setting a flag lets a test tell one call from two. The empty
              // Expected reports success, so the start carries on as if real services had been
              // made.
              ++servicesStarted;
              return {};
          }) {
        QObject::connect(&startup, &Startup::started, [this] { started = true; });
        QObject::connect(&startup, &Startup::failed, [this](int code) { exitCode = code; });
    }
    MainWindow window;
    Startup startup;
    int servicesStarted = 0;
    bool started = false;
    // Empty while the program has not asked to end. A plain int could not tell that from a quiet
    // end, whose code is 0.
    std::optional<int> exitCode;
};

TEST(StartupTest, TheWindowShowsBeforeTheBackEndHasOpenedAndServicesStartOnceItHas) {
    QTemporaryDir dir;
    StartupRun program(dir.path());
    program.startup.start();
    EXPECT_TRUE(program.window.isVisible());
    // The event loop has not turned since start() returned, so the worker thread's result cannot
    // have been taken in yet. The same holds for the service count below.
    EXPECT_EQ(program.startup.backend(), nullptr);
    EXPECT_EQ(program.servicesStarted, 0);

    ASSERT_TRUE(processEventsUntil([&] { return program.started; }));
    ASSERT_NE(program.startup.backend(), nullptr);
    EXPECT_NE(program.startup.backend()->firestore(), nullptr);
    EXPECT_EQ(program.servicesStarted, 1);
    EXPECT_EQ(program.startup.openDialog(), nullptr);
}

// A folder claimed by another running program (its lock file names the process and its
// name, as a real owner's does).
class SecondStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lock has to name a process that is alive and really is called "sleep", so a real one
        // is started and its id is written into the file.
        owner.start(u"sleep"_s, {u"30"_s});
        ASSERT_TRUE(owner.waitForStarted());
        QFile lock(QDir(dir.path()).filePath(u"data-folder.lock"_s));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // With process 4242 on a machine called "box" the file reads "4242", "sleep" and "box",
        // one to a line. The file object closes when SetUp returns, so the text is on disk before
        // the test body starts the program.
        lock.write(u"%1\nsleep\n%2\n"_s.arg(owner.processId()).arg(QSysInfo::machineHostName()).toUtf8());
    }
    void TearDown() override {
        // Waiting after the kill lets the process be reaped before its QProcess is destroyed.
        owner.kill();
        owner.waitForFinished();
    }
    QTemporaryDir dir;
    QProcess owner;
};

TEST_F(SecondStartTest, AsksTheOwnerToRaiseItsWindowAndEndsWithoutAnError) {
    RaiseListener listener;
    // The test itself plays the owner's window here, since the sleeping process cannot answer. The
    // listener must be up before the second start sends its request; both find each other through
    // a name made from the folder. They share this thread, so one event loop serves both ends.
    ASSERT_TRUE(listener.listen(RaiseListener::socketName(dir.path())));
    int raised = 0;
    QObject::connect(&listener, &RaiseListener::raiseRequested, [&] { ++raised; });

    StartupRun second(dir.path());
    second.startup.start();
    // The running copy came forward: that is all the user asked for, not a failure.
    ASSERT_TRUE(processEventsUntil([&] { return second.exitCode.has_value(); }));
    EXPECT_EQ(*second.exitCode, 0);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(second.startup.openDialog(), nullptr);
    EXPECT_EQ(topLevel(u"tid_startupError"_s), nullptr);
    EXPECT_FALSE(second.window.isVisible());
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(u"documents.sqlite"_s)));  // nothing touched
}

TEST_F(SecondStartTest, AnAutomaticStartEndsQuietlyWithoutRaisingTheOwner) {
    // The log-in entry and the relaunch unit both start the program, and the unit tries
    // again every little while; a dialog or a raised window each time would pester
    // whoever uses the computer.
    RaiseListener listener;
    ASSERT_TRUE(listener.listen(RaiseListener::socketName(dir.path())));
    int raised = 0;
    QObject::connect(&listener, &RaiseListener::raiseRequested, [&] { ++raised; });

    StartupRun second(dir.path());
    // Has to be set before start(), which is where the folder is found to be taken.
    second.startup.setQuietSecondStart(true);
    second.startup.start();
    ASSERT_TRUE(processEventsUntil([&] { return second.exitCode.has_value(); }));
    EXPECT_EQ(*second.exitCode, 0);
    // One more turn gives a raise request that is still queued the chance to reach the listener,
    // so that a count of zero means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(second.startup.openDialog(), nullptr);
    EXPECT_EQ(topLevel(u"tid_startupError"_s), nullptr);
    EXPECT_FALSE(second.window.isVisible());
}

TEST_F(SecondStartTest, AnOwnerThatDoesNotAnswerStillGivesTheMessage) {
    // No RaiseListener is opened in this test, so the request to the owner finds nobody and the
    // start falls back to the dialog.
    StartupRun second(dir.path());
    second.startup.start();
    ASSERT_TRUE(processEventsUntil([&] { return topLevel(u"tid_startupError"_s) != nullptr; }));
    const QString message = topLevel(u"tid_startupError"_s)->findChild<QLabel*>(u"tid_startupErrorMessage"_s)->text();
    EXPECT_TRUE(message.contains(u"already running"_s)) << message.toStdString();
    // The process id comes from the lock file written in SetUp; it tells the user which program
    // holds the folder.
    EXPECT_TRUE(message.contains(QString::number(owner.processId()))) << message.toStdString();
    // The window was not raised, so the text must not say that it was. Nor may salvage be offered
    // below: the store is in use, not damaged.
    EXPECT_FALSE(message.contains(u"brought to the front"_s));
    EXPECT_EQ(topLevel(u"tid_startupError"_s)->findChild<QAbstractButton*>(u"tid_startupErrorSalvage"_s), nullptr);
    screenshot(topLevel(u"tid_startupError"_s), u"second-start"_s);
}

// The window's state when a second start asks the owner to raise it, and the state it
// must have then: a minimised window comes back; the lock's full screen stays, so a child
// starting the program again from a menu cannot bring it back to a normal window.
struct RaiseCase {
    // Becomes the last part of the test's name, so it may hold only letters and digits.
    const char* name;
    Qt::WindowState before;
    // Compared after masking with the minimised and full-screen flags. A raised window may also
    // carry the active flag, which must not fail the case: active alone masks to WindowNoState.
    Qt::WindowStates after;
};

class RaiseTest : public testing::TestWithParam<RaiseCase> {};

TEST_P(RaiseTest, TheOwnerRaisesItsWindowWhenASecondStartAsks) {
    QTemporaryDir dir;
    StartupRun owner(dir.path());
    owner.startup.start();
    ASSERT_TRUE(processEventsUntil([&] { return owner.started; }));
    owner.window.setWindowState(GetParam().before);
    owner.window.show();
    // Stops the test if the window did not take the state; the raise would otherwise be tried from
    // the wrong starting point.
    ASSERT_EQ(owner.window.windowState(), GetParam().before);

    std::optional<bool> answered;
    QObject context;
    requestRaise(
        RaiseListener::socketName(dir.path()), 5000, [&](bool raised) { answered = raised; }, &context);
    // The answer comes by callback while the loop turns, and the same loop runs the owner's side,
    // so this wait serves both the asking and the raising.
    ASSERT_TRUE(processEventsUntil([&] { return answered.has_value(); }));
    EXPECT_TRUE(*answered);
    EXPECT_EQ(owner.window.windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen), GetParam().after);
    EXPECT_TRUE(owner.window.isVisible());
}

// The lambda names the cases, giving
// States/RaiseTest.TheOwnerRaisesItsWindowWhenASecondStartAsks/Minimised where gtest would
// otherwise put the index 0.
INSTANTIATE_TEST_SUITE_P(States, RaiseTest,
                         testing::Values(RaiseCase{"Minimised", Qt::WindowMinimized, Qt::WindowNoState},
                                         RaiseCase{"LockedFullScreen", Qt::WindowFullScreen, Qt::WindowFullScreen}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RaiseListenerTest, TheSocketNameIsTheSameForEverySpellingOfTheFolder) {
    QTemporaryDir dir;
    // "/tmp/x" and "/tmp/x/./" are one folder, and a second start given the other spelling must
    // still reach the owner. Different folders must differ, or a start would raise the window of
    // an unrelated copy.
    EXPECT_EQ(RaiseListener::socketName(dir.path()), RaiseListener::socketName(dir.path() + u"/./"_s));
    QTemporaryDir other;
    EXPECT_NE(RaiseListener::socketName(dir.path()), RaiseListener::socketName(other.path()));
}

// A closed store of 300 documents of 400 bytes (stored as UTF-8), so one damaged page
// loses few documents, left as a crash leaves it.
void writeUncleanStore(const QString& folder) {
    {
        EmbeddedBackend backend(folder);
        ASSERT_TRUE(backend.open());
        for (int i = 0; i < 300; ++i) {
            // The number is padded to three digits, so 7 gives "children/c007", and the letter
            // goes round the alphabet: document 27 holds 400 times "b". Waiting for each write
            // means that all 300 are stored before the block closes the back end.
            auto written = run(backend.firestore()
                                   ->doc(u"children/c%1"_s.arg(i, 3, 10, QChar(u'0')))
                                   .set({{u"note"_s, QString(400, QChar(u'a' + i % 26))}}));
            ASSERT_TRUE(written);
        }
    }
    // Comes after the block because closing the back end marks the store as cleanly closed, which
    // would undo a mark set earlier.
    ASSERT_TRUE(testing_support::markUncleanlyClosed(QDir(folder).filePath(u"documents.sqlite"_s)));
}

// The App's first page, as it appears in the window once the services have started.
void paintFirstPage(StartupRun& program) {
    // The area owns the label. A child added to a window that is already visible stays hidden
    // until show() is called.
    auto* page = new QLabel(u"first page"_s, program.window.appArea());
    page->show();
}

// A data folder written by an earlier version, whose store has the former layout
// (documents by path): `count` documents of "items".
void writeFormerLayoutStore(const QString& folder, int count) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QDir(folder).filePath(u"documents.sqlite"_s).toUtf8().constData(), &db), SQLITE_OK);
    // The journal mode is set first, since SQLite cannot switch to WAL inside a transaction. The
    // closing BEGIN leaves a transaction open, so the thousands of inserts below are committed
    // once instead of one by one.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL;"
                     "CREATE TABLE documents (path TEXT PRIMARY KEY NOT NULL, parent TEXT NOT NULL,"
                     " collection_id TEXT NOT NULL, data BLOB NOT NULL, version INTEGER NOT NULL,"
                     " ttl_seconds INTEGER) WITHOUT ROWID;"
                     "CREATE INDEX documents_by_parent ON documents(parent);"
                     "CREATE TABLE index_scopes (id INTEGER PRIMARY KEY, parent TEXT NOT NULL, name TEXT NOT NULL,"
                     " UNIQUE (parent, name));"
                     "CREATE TABLE index_entries (scope INTEGER NOT NULL, value BLOB NOT NULL, doc_id TEXT NOT NULL,"
                     " PRIMARY KEY (scope, value, doc_id)) WITHOUT ROWID;"
                     "CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value);"
                     "INSERT INTO meta VALUES ('last_version', 1), ('open', 0);"
                     "BEGIN",
                     nullptr, nullptr, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_stmt* insert = nullptr;
    // Only the path and the encoded fields differ between rows; for i = 7 they are "items/d7" and
    // a document whose n is 7.
    sqlite3_prepare_v2(db, "INSERT INTO documents VALUES (?1, 'items', 'items', ?2, 1, NULL)", -1, &insert, nullptr);
    for (int i = 0; i < count; ++i) {
        const QByteArray path = "items/d" + QByteArray::number(i);
        const QByteArray blob = firestore::encodeDocument(ValueMap{{u"n"_s, i}});
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The bindings survive sqlite3_reset and so
        // outlive the two arrays, which end with each turn of the loop.
        sqlite3_bind_text(insert, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    // An unfinalized statement would make sqlite3_close refuse with SQLITE_BUSY and leave the file
    // open.
    sqlite3_finalize(insert);
    // The version number is written in the same transaction as the rows, so the file gets both or
    // neither.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=2; COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The store of an earlier version is converted once while the window says how far it
// has come; the program then starts over it with every document.
TEST(StartupTest, AStoreOfAnEarlierVersionIsConvertedWhileTheWindowSaysSo) {
    QTemporaryDir dir;
    constexpr int kDocuments = 3000;
    writeFormerLayoutStore(dir.path(), kDocuments);
    StartupRun program(dir.path());
    // What the window's area showed meanwhile, as each child was shown.
    QStringList shown;
    // Notes labels as they appear in the watched area. It keeps a reference to the list, which is
    // declared before it and so outlives it.
    struct Watch : QObject {
        QStringList& shown;
        explicit Watch(QStringList& s) : shown(s) {}
        bool eventFilter(QObject*, QEvent* event) override {
            // ChildAdded would be too early: it is sent while the child is still being
            // constructed, when the cast to QLabel fails. By ChildPolished the label has its
            // class, name and text.
            if (event->type() == QEvent::ChildPolished)
                if (auto* label = qobject_cast<QLabel*>(static_cast<QChildEvent*>(event)->child()))
                    shown.append(label->objectName() + u": "_s + label->text());
            // False lets the event go on to the area, which is watched and not altered.
            return false;
        }
    } watch(shown);
    // Installed before start(), so that a label shown early in the start is not missed.
    program.window.appArea()->installEventFilter(&watch);
    program.startup.start();
    ASSERT_TRUE(processEventsUntil([&] { return program.started; }));
    program.window.appArea()->removeEventFilter(&watch);
    // One entry for 3000 documents means that progress did not put up a new label at every step.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().startsWith(u"tid_store_conversion: "_s)) << shown.front().toStdString();
    EXPECT_TRUE(shown.front().contains(u"%"_s));
    EXPECT_EQ(program.window.appArea()->findChild<QLabel*>(u"tid_store_conversion"_s), nullptr)
        << "gone once the store is open";
    // The last document inserted, "items/d2999" with n = 2999, shows that the conversion did not
    // stop part of the way.
    auto last = run(program.startup.backend()->firestore()->doc(u"items/d%1"_s.arg(kDocuments - 1)).get());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->data().value(u"n"), Value(kDocuments - 1));
}

TEST(StartupTest, AfterAnUncleanEndTheWholeFileIsCheckedAfterTheFirstPageAndTheNextCloseIsClean) {
    QTemporaryDir dir;
    writeUncleanStore(dir.path());
    {
        // The block ends this run and closes its store, so that the file can be opened below and
        // asked how it was left.
        StartupRun program(dir.path());
        program.startup.start();
        ASSERT_TRUE(processEventsUntil([&] { return program.started; }));
        paintFirstPage(program);
        // Passed: nothing is shown, and the store will be marked closed cleanly.
        ASSERT_TRUE(processEventsUntil([&] { return program.startup.storeCheckDone(); }));
        EXPECT_EQ(program.startup.openDialog(), nullptr);
    }
    auto store = firestore::LocalStore::open(QDir(dir.path()).filePath(u"documents.sqlite"_s));
    ASSERT_TRUE(store);
    // Opening a store that was not closed cleanly leads to a check, so false here shows that the
    // run above left the mark of a clean close.
    EXPECT_FALSE((*store)->wasChecked());
}

TEST(StartupTest, ADamageFoundAfterTheFirstPageOffersTheSalvageWhichTheNextStartRunsAndOpensWhatCouldBeRead) {
    QTemporaryDir dir;
    writeUncleanStore(dir.path());
    const QString store = QDir(dir.path()).filePath(u"documents.sqlite"_s);
    ASSERT_TRUE(testing_support::damageOneDocumentPage(store));  // a page no first read reaches

    {
        // The start does not wait for the whole file: the App runs, then hears of the damage.
        StartupRun program(dir.path());
        bool restartAsked = false;
        // The program is already working on the open store, so choosing salvage at this point asks
        // for a restart and leaves the repair to the next start.
        QObject::connect(&program.startup, &Startup::restartForSalvage, [&] { restartAsked = true; });
        program.startup.start();
        ASSERT_TRUE(processEventsUntil([&] { return program.started; }));
        EXPECT_EQ(program.startup.openDialog(), nullptr);
        paintFirstPage(program);
        ASSERT_TRUE(processEventsUntil([&] { return topLevel(u"tid_startupError"_s) != nullptr; }));
        QWidget* dialog = topLevel(u"tid_startupError"_s);
        EXPECT_TRUE(dialog->findChild<QLabel*>(u"tid_startupErrorMessage"_s)->text().contains(u"data-loss"_s));
        screenshot(dialog, u"damaged-store-after-start"_s);
        auto* salvage = dialog->findChild<QAbstractButton*>(u"tid_startupErrorSalvage"_s);
        ASSERT_NE(salvage, nullptr);
        salvage->click();
        ASSERT_TRUE(processEventsUntil([&] { return restartAsked; }));
        // A restart is announced by its own signal; `failed` must stay silent, or the program
        // would end with an exit code instead.
        EXPECT_FALSE(program.exitCode.has_value());
    }

    // The program started again: the store is known damaged before it opens.
    StartupRun program(dir.path());
    program.startup.start();
    ASSERT_TRUE(processEventsUntil([&] { return topLevel(u"tid_startupError"_s) != nullptr; }));
    QWidget* dialog = topLevel(u"tid_startupError"_s);
    EXPECT_TRUE(dialog->findChild<QLabel*>(u"tid_startupErrorMessage"_s)->text().contains(u"data-loss"_s));
    auto* salvage = dialog->findChild<QAbstractButton*>(u"tid_startupErrorSalvage"_s);
    ASSERT_NE(salvage, nullptr);
    screenshot(dialog, u"damaged-store"_s);

    salvage->click();
    ASSERT_TRUE(processEventsUntil([&] { return topLevel(u"tid_salvageDone"_s) != nullptr; }));
    QWidget* done = topLevel(u"tid_salvageDone"_s);
    // "qt_msgbox_label" is the name Qt itself gives to the text label of a QMessageBox.
    const QString outcome = done->findChild<QLabel*>(u"qt_msgbox_label"_s)->text();
    EXPECT_TRUE(outcome.contains(u"could not be read"_s)) << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(u"documents.damaged-"_s)) << outcome.toStdString();
    screenshot(done, u"salvage-done"_s);
    // Without a name findChild returns the first button it meets, which is enough as long as the
    // box has just one.
    done->findChild<QAbstractButton*>()->click();

    ASSERT_TRUE(processEventsUntil([&] { return program.started; }));
    EXPECT_EQ(program.servicesStarted, 1);
    auto children = run(program.startup.backend()->firestore()->collection(u"children"_s).get());
    ASSERT_TRUE(children);
    // How many documents are lost depends on how they fall on the pages, so only bounds are
    // tested: fewer than 300 shows that the damage was real, more than 150 that it stayed local.
    EXPECT_GT(children->size(), 150);
    EXPECT_LT(children->size(), 300);
    EXPECT_FALSE(program.exitCode.has_value());
}

// The dialog must exist and hold the message label, as neither is tested for null. Callers first
// make sure that the dialog is showing.
QString startupDialogText(QWidget* dialog) { return dialog->findChild<QLabel*>(u"tid_startupErrorMessage"_s)->text(); }

TEST(StartupTest, ADataFolderThatCannotBeMadeIsNamedWithWhatStandsInTheWay) {
    QTemporaryDir dir;
    const QString blocker = QDir(dir.path()).filePath(u"kestrova"_s);
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
    }
    // The data folder would be "kestrova/data", but "kestrova" is a plain file, so the folder
    // cannot be created. The message has to name that file, the thing the user can move, and not
    // just the path that failed.
    StartupRun program(QDir(blocker).filePath(u"data"_s));
    program.startup.start();
    ASSERT_TRUE(processEventsUntil([&] { return topLevel(u"tid_startupError"_s) != nullptr; }));
    const QString text = startupDialogText(topLevel(u"tid_startupError"_s));
    EXPECT_TRUE(text.contains(blocker + u" is a file, not a folder"_s)) << text.toStdString();
    topLevel(u"tid_startupError"_s)->findChild<QAbstractButton*>(u"tid_startupErrorQuit"_s)->click();
    ASSERT_TRUE(processEventsUntil([&] { return program.exitCode.has_value(); }));
    EXPECT_EQ(*program.exitCode, 1);
    EXPECT_EQ(program.servicesStarted, 0);
}

TEST(StartupTest, AFullDiskAtTheStartIsSaidSoAndLosesNothing) {
    QTemporaryDir dir;
    {
        // Written and closed while there is still room, so that there is a document to lose.
        EmbeddedBackend backend(dir.path());
        ASSERT_TRUE(backend.open());
        ASSERT_TRUE(run(backend.firestore()->doc(u"children/c1"_s).set({{u"name"_s, u"Lotta"_s}})));
    }
    std::optional<QString> text;
    {
        // Declared before the program and therefore destroyed after it: the disk stays full while
        // the program shuts down, too.
        testing_support::FullDisk full;
        StartupRun program(dir.path());
        program.startup.start();
        const bool shown = processEventsUntil([&] { return topLevel(u"tid_startupError"_s) != nullptr; });
        // Copied out because the dialog goes with this block, while the checks on its text follow
        // once the full disk is over.
        if (shown) text = startupDialogText(topLevel(u"tid_startupError"_s));
        EXPECT_EQ(program.servicesStarted, 0);
    }
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(dir.path())) << text->toStdString();
    EXPECT_TRUE(text->contains(u"The disk holding the data folder is full"_s)) << text->toStdString();

    // Opening the folder again with room on the disk shows that the failed start left the earlier
    // document in place.
    EmbeddedBackend reopened(dir.path());
    ASSERT_TRUE(reopened.open());
    auto child = run(reopened.firestore()->doc(u"children/c1"_s).get());
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->exists());
}

TEST(StartupTest, AStepOfTheAppThatFailsAfterTheStartIsShownAndEndsTheProgram) {
    QTemporaryDir dir;
    StartupRun program(dir.path());
    // Wired as the program wires it: the App had locked the screens.
    testing_support::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc())};
    // Declared after `program` and so destroyed first, while the window it covers still exists.
    LockScreenService lockScreen(program.window, clock);
    QObject::connect(&program.startup, &Startup::failing, &lockScreen, &LockScreenService::standDown);
    program.startup.start();
    ASSERT_TRUE(processEventsUntil([&] { return program.started; }));
    lockScreen.setLocked(true);
    lockScreen.lock();
    // Without this the later checks that nothing is full screen could pass although the lock had
    // never covered anything.
    ASSERT_TRUE(lockScreen.isFullScreen());
    program.startup.failAfterStart(
        u"Kestrova could not start the connectivity service. Cannot make the service "
        u"FirestoreProvider (row 5): the back end gave no document store"_s);
    // Only the first failure is shown.
    program.startup.failAfterStart(u"a later one"_s);
    // The loop is not turned in between, so the dialog must be up by the time failAfterStart
    // returns. It must still carry the first message after the second call.
    QWidget* dialog = topLevel(u"tid_startupError"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(startupDialogText(dialog).contains(u"FirestoreProvider (row 5)"_s));
    // Nothing covers the dialog or holds the input it needs.
    EXPECT_FALSE(lockScreen.isFullScreen());
    EXPECT_FALSE(program.window.windowState().testFlag(Qt::WindowFullScreen));
    dialog->findChild<QAbstractButton*>(u"tid_startupErrorQuit"_s)->click();
    ASSERT_TRUE(processEventsUntil([&] { return program.exitCode.has_value(); }));
    EXPECT_EQ(*program.exitCode, 1);
}

TEST(StartupTest, ANoticeOfTheStartIsShownBesideTheRunningProgram) {
    QTemporaryDir dir;
    StartupRun program(dir.path());
    program.startup.start();
    ASSERT_TRUE(processEventsUntil([&] { return program.started; }));
    program.startup.showNotice(u"The preferences file was damaged; it was kept as preferences.damaged-1.json"_s);
    QWidget* notice = topLevel(u"tid_startupNotice"_s);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->findChild<QLabel*>(u"qt_msgbox_label"_s)->text().contains(u"preferences.damaged-1.json"_s));
    notice->findChild<QAbstractButton*>()->click();
    // Closing a notice leaves the program running, whereas the Quit button of the error dialog
    // ends it with code 1.
    EXPECT_FALSE(program.exitCode.has_value());
}

}  // namespace
