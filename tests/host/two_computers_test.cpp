// Two computers of one family sharing the family's server, as people run them: one
// `kestrova-server` over its own data folder on loopback, and two `kestrova` programs
// (Mia's computer and Ann's) each over its own data folder, started with `--server`.
// Their sessions reach the server, and a server killed outright and started again is
// reached again by both without losing a charged second.
//
// Three processes run on the system clock (no fake clock crosses a process); the waits
// are in real time and as long as one tracking tick and one reconnection need.

#include "app/model/action.h"
#include "app/model/allowances.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/time_slot.h"
#include "app/services/family_server_setting.h"
#include "host/apps/device_identity.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/core/clock.h"
#include "platform/embedding/device_preferences.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/write_batch.h"
#include "platform/postgres/pg_database.h"
#include "platform/postgres/pg_shared_stores.h"
#include "platform/preferences/async_preferences.h"
#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_connection.h"
#include "platform/remote/remote_documents.h"
#include "tests/app/services/family_records.h"
#include "tests/host/support/program_run.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

const QString kTwoComputersAccount = u"fam-two"_s;

struct TwoComputersMember {
    QString uid;       // the sign-in, also the id of the member's users/… document
    QString userId;    // the same: the rules know a member's avatar by it
    QString avatarId;  // accounts/…/avatars/…
    QString email;
    QString password;
};

const TwoComputersMember kTwoComputersMia{u"u-mia"_s, u"u-mia"_s, u"av-mia"_s, u"mia@family.test"_s, u"Mias-pass-1"_s};
const TwoComputersMember kTwoComputersAnn{u"u-ann"_s, u"u-ann"_s, u"av-ann"_s, u"ann@family.test"_s, u"Anns-pass-1"_s};

// Runs the event loop (which reads the processes' output) until `done` or the time is up.
template <typename Done>
bool twoComputersWait(Done done, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

quint16 twoComputersFreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

class TwoComputers : public ::testing::Test {
protected:
    void SetUp() override {
        computerId = DeviceIdentity::readPlatformUuid();
        if (!computerId) GTEST_SKIP() << "this machine has no /etc/machine-id";
        ASSERT_TRUE(serverHome.isValid() && mia.ready() && ann.ready());
        seedTheServer(serverData());
        if (HasFatalFailure()) return;
        startServer(0);
        if (HasFatalFailure()) return;
        port = quint16(address->url.port());
        prepareComputer(mia, kTwoComputersMia);
        if (HasFatalFailure()) return;
        prepareComputer(ann, kTwoComputersAnn);
    }
    void TearDown() override {
        mia.end();
        ann.end();
        observer.reset();
        stopServer();
    }

    // Starts the server program over `data` on `onPort` (0: a free one) and reads the
    // address it names.
    void launchServer(std::unique_ptr<QProcess>& process, const QString& data, quint16 onPort,
                      std::optional<platform::remote::ServerAddress>& named) {
        process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::SeparateChannels);
        // A line per request, counted per path (requestsPerPath).
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_LOGGING_RULES"_s, u"kestrova.server.requests.debug=true"_s);
        process->setProcessEnvironment(environment);
        if (!serverClock.isValid()) serverClock.start();
        process->start(QStringLiteral(KESTROVA_SERVER_PROGRAM),
                       QStringList{u"--data"_s, data, u"--port"_s, QString::number(onPort),
                                   // The next port may be taken when a restart names this one.
                                   u"--pages-port"_s, u"0"_s} +
                           engineArguments);
        ASSERT_TRUE(process->waitForStarted(10000));
        QString line;
        ASSERT_TRUE(twoComputersWait(
            [&] {
                if (process->canReadLine()) line = QString::fromUtf8(process->readLine()).trimmed();
                return !line.isEmpty() || process->state() == QProcess::NotRunning;
            },
            90000))
            << process->readAllStandardError().toStdString();
        const auto match =
            QRegularExpression(u"^kestrova-server listening on (wss://\\S+) certificate SHA-256 ([0-9a-f]{64})$"_s)
                .match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString() << process->readAllStandardError().toStdString();
        auto parsed = platform::remote::ServerAddress::parse(match.captured(1) + u"#sha256="_s + match.captured(2));
        ASSERT_TRUE(parsed);
        if (named) EXPECT_EQ(parsed->toString(), named->toString()) << "the restarted server moved";
        named = *parsed;
    }

    QString serverData() const { return QDir(serverHome.path()).filePath(u"server"_s); }
    static QString computerData(const ProgramRun& program) { return QDir(program.home()).filePath(u"family"_s); }

    // The family as the server holds it: Ann (a parent) and Mia (a child) with two hours
    // a day, a mode open all day to both, and this computer (whose id both programs read:
    // they run on one machine) used by both.
    void seedTheServer(const QString& data) {
        platform::EmbeddedBackend backend(data, platform::Clock::system());
        backend.setAuthOptions(testing_support::cheapAuthOptions());
        if (sharedStores) {
            auto stores = sharedStores();
            ASSERT_TRUE(stores) << stores.error().message.toStdString();
            backend.useSharedStores(std::move(*stores));
        }
        if (documentOpener) backend.setDocumentOpener(documentOpener);
        ASSERT_TRUE(backend.open());
        for (const TwoComputersMember* member : {&kTwoComputersMia, &kTwoComputersAnn}) {
            ASSERT_TRUE(testing_support::run(
                backend.authStore().setEmailAndPassword(member->uid, member->email, member->password)));
            ASSERT_TRUE(
                backend.authStore().setCustomClaims(member->uid, ValueMap{{u"account_id"_s, kTwoComputersAccount}}));
        }
        const QString account = u"accounts/"_s + kTwoComputersAccount;
        std::vector<std::pair<QString, ValueMap>> documents;
        documents.emplace_back(
            account,
            ValueMap{{u"accountManagers"_s, Value(ValueList{Value(kTwoComputersAnn.uid)})},
                     {u"activityTemplatesMap"_s, Value(ValueMap{})},
                     {u"featuresEnabled"_s, Value(ValueList{})},
                     {u"googleIds"_s, Value(ValueList{})},
                     {u"groupsMap"_s, Value(ValueMap{})},
                     {u"name"_s, u"Berg"_s},
                     {u"rateOptions"_s, Value(ValueMap{{u"gemsIntoOneMoney"_s, 3}, {u"tokensIntoOneGem"_s, 10}})},
                     {u"releaseGroup"_s, Value(ValueList{})},
                     {u"verified"_s, true},
                     {u"autoGenerated"_s, false}});
        const Day twoHours(7200, 10800, 900);
        for (const auto& [member, type] :
             {std::pair{&kTwoComputersMia, UserType::CHILD}, std::pair{&kTwoComputersAnn, UserType::ACCOUNT_MANAGER}}) {
            AvatarFields fields;
            fields.name = member->uid;
            fields.userId = member->userId;
            fields.userType = type;
            fields.pointsObj = ActivityReward(0, 0, 0, 50);
            fields.allowances = Allowances(twoHours, twoHours, twoHours, twoHours, twoHours, twoHours, twoHours);
            documents.emplace_back(account + u"/avatars/"_s + member->avatarId, *Avatar(fields).forRequest());
            documents.emplace_back(u"users/"_s + member->userId,
                                   family_records::user(kTwoComputersAccount, member->uid, member->avatarId));
        }
        ProfileFields school;
        school.name = u"School"_s;
        school.linkedSmartIds = {u"avat_"_s + kTwoComputersMia.avatarId, u"avat_"_s + kTwoComputersAnn.avatarId};
        const Day allDay(86400, 86400, 900);
        school.allowances = Allowances(allDay, allDay, allDay, allDay, allDay, allDay, allDay);
        school.timeSlots = {TimeSlot(TimeSlot::weekdayKeys(), u"00:00:00"_s, u"00:00:00"_s, u"all day"_s)};
        documents.emplace_back(account + u"/profiles/m-school"_s, *Profile(school).forRequest());
        ProfileFields home = school;
        home.name = u"Home"_s;
        home.linkedSmartIds = {u"avat_"_s + kTwoComputersMia.avatarId};
        documents.emplace_back(account + u"/profiles/m-home"_s, *Profile(home).forRequest());
        DeviceFields device;
        device.name = u"Family laptop"_s;
        device.platform = u"darwin"_s;
        device.platformVersion = u"Linux"_s;
        device.accountIds = {kTwoComputersAccount};
        device.deviceUsageType = DeviceUsageType::MIXED;
        device.enableTimeTracking = true;
        device.unlockPin = u"4321"_s;
        documents.emplace_back(u"devices/"_s + *computerId, *Device(device).forRequest());
        auto batch = backend.serverFirestore()->batch();
        for (const auto& [path, data] : documents) batch.set(backend.serverFirestore()->doc(path), data);
        ASSERT_TRUE(testing_support::run(batch.commit()));
    }

    // Starts the server program on `onPort` (0: a free one) and reads the address it names.
    void startServer(quint16 onPort) {
        serverSaid();
        launchServer(server, serverData(), onPort, address);
    }
    QString serverSaid() {
        if (server) serverOutput += QString::fromUtf8(server->readAllStandardError());
        return serverOutput;
    }
    // How often the server was asked for each operation and path so far, most first.
    std::vector<std::pair<int, QString>> requestsPerPath() {
        QHash<QString, int> counts;
        static const QRegularExpression kRequestLine(u"request (\\S+) (\\S+)"_s);
        for (auto match = kRequestLine.globalMatch(serverSaid()); match.hasNext();) {
            const auto found = match.next();
            ++counts[found.captured(1) + u' ' + found.captured(2)];
        }
        // The test's own reads of what was charged are not the programs'.
        const QString observed = u"query accounts/"_s + kTwoComputersAccount + u"/sessions"_s;
        counts[observed] = std::max(0, counts.value(observed) - observerSessionQueries);
        std::vector<std::pair<int, QString>> sorted;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) sorted.emplace_back(it.value(), it.key());
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        return sorted;
    }
    // No request runs away: a computer that repeats one (a loop of thousands a minute was
    // once seen behind a refusing server) asks more often than once a second on average,
    // beyond what a start reads.
    ::testing::AssertionResult noRequestRunsAway() {
        const auto counts = requestsPerPath();
        const double minutes = double(serverClock.elapsed()) / 60000.0;
        const int limit = 60 + int(60.0 * minutes);
        QString most;
        for (size_t i = 0; i < std::min<size_t>(5, counts.size()); ++i)
            most += u"\n  %1 × %2"_s.arg(counts[i].first).arg(counts[i].second);
        std::printf("Requests per path in %.1f min, most asked:%s\n", minutes, qPrintable(most));
        if (counts.empty()) return ::testing::AssertionFailure() << "the server logged no request";
        if (counts.front().first > limit)
            return ::testing::AssertionFailure()
                   << "more than " << limit << " requests of one path:" << most.toStdString();
        return ::testing::AssertionSuccess();
    }
    void stopServer() {
        if (!server || server->state() == QProcess::NotRunning) return;
        server->terminate();
        if (!server->waitForFinished(30000)) {
            server->kill();
            server->waitForFinished(10000);
        }
    }

    // A computer's data folder as the person left it: signed in to the server (the
    // session file the program's sign-in keeps), and the member, the mode and this
    // computer chosen in its preferences.
    void prepareComputer(ProgramRun& program, const TwoComputersMember& member) {
        prepareComputer(program, member, *address);
    }
    void prepareComputer(ProgramRun& program, const TwoComputersMember& member,
                         const platform::remote::ServerAddress& at) {
        const QString data = computerData(program);
        platform::EmbeddedBackend local(data, platform::Clock::system());
        ASSERT_TRUE(local.open());
        const std::pair<QString, QString> chosen[] = {
            {u"account_id"_s, kTwoComputersAccount}, {u"logged_account_id"_s, kTwoComputersAccount},
            {u"user_id"_s, member.userId},           {u"avatar_id"_s, member.avatarId},
            {u"profile_id"_s, u"m-school"_s},        {u"device_id"_s, *computerId}};
        for (const auto& [key, value] : chosen)
            ASSERT_TRUE(testing_support::run(local.clients().preferences->async().set(key, Value(value))));
        platform::remote::RemoteConnection connection(at);
        platform::remote::RemoteAuth auth(connection, platform::Clock::system(),
                                          QDir(data).filePath(u"auth/server_session.json"_s));
        auto signedIn = testing_support::run(auth.signInWithEmailAndPassword(member.email, member.password));
        ASSERT_TRUE(signedIn) << signedIn.error().message.toStdString();
    }

    void startComputer(ProgramRun& program) { startComputer(program, *address); }
    void startComputer(ProgramRun& program, const platform::remote::ServerAddress& at) {
        program.environment().insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        program.start({u"--data-dir"_s, computerData(program), u"--http-port"_s,
                       QString::number(twoComputersFreePort()), u"--server"_s, at.toString()});
    }

    // Ann, signed in from the test as a third computer would, reading what the family's
    // computers wrote.
    void observe() { observe(*address); }
    void observe(const platform::remote::ServerAddress& at) {
        observer = std::make_unique<Observer>(at);
        auto signedIn = testing_support::run(
            observer->auth.signInWithEmailAndPassword(kTwoComputersAnn.email, kTwoComputersAnn.password));
        ASSERT_TRUE(signedIn) << signedIn.error().message.toStdString();
    }
    // The seconds charged so far to the open session of `avatarId` (absent: none, or the
    // server did not answer).
    std::optional<double> chargedTo(const QString& avatarId) {
        ++observerSessionQueries;
        auto read =
            testing_support::run(observer->documents->collection(u"accounts/"_s + kTwoComputersAccount + u"/sessions"_s)
                                     .where(u"avatarId"_s, u"=="_s, Value(avatarId))
                                     .get());
        if (!read) return std::nullopt;
        std::optional<double> charged;
        for (const auto& document : read->docs()) {
            const ValueMap data = document.data();
            if (data.value(u"finished"_s) == Value(true)) continue;
            const double seconds = data.value(u"secondsOnline"_s).asNumber().value_or(0) +
                                   data.value(u"secondsOffline"_s).asNumber().value_or(0);
            charged = std::max(charged.value_or(0.0), seconds);
        }
        return charged;
    }
    ::testing::AssertionResult chargedAtLeast(const QString& avatarId, double seconds, int withinMs) {
        std::optional<double> last;
        if (twoComputersWait(
                [&] {
                    last = chargedTo(avatarId);
                    return last && *last >= seconds;
                },
                withinMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << avatarId.toStdString() << " has " << (last ? std::to_string(*last) : std::string("no open session"))
               << " s charged, not " << seconds
               << "; Mia's computer said: " << mia.standardError().right(3000).toStdString()
               << "\nthe server said: " << serverSaid().right(3000).toStdString();
    }

    struct Observer {
        explicit Observer(platform::remote::ServerAddress server)
            : connection(std::move(server)),
              auth(connection, platform::Clock::system()),
              documents(platform::remote::RemoteDocuments::open(connection)) {}
        platform::remote::RemoteConnection connection;
        platform::remote::RemoteAuth auth;
        std::unique_ptr<platform::firestore::Firestore> documents;
    };

    std::optional<QString> computerId;
    // The servers' document engine (their data folder's file unless set), and how the
    // test seeds documents where the servers keep them.
    QStringList engineArguments;
    platform::EmbeddedBackend::DocumentOpener documentOpener;
    // The accounts and stored files of a database the server processes share.
    std::function<platform::Expected<platform::EmbeddedBackend::SharedStores>()> sharedStores;
    QTemporaryDir serverHome;
    std::unique_ptr<QProcess> server;
    QString serverOutput;
    QElapsedTimer serverClock;  // since the server first started
    int observerSessionQueries = 0;
    std::optional<platform::remote::ServerAddress> address;
    quint16 port = 0;
    ProgramRun mia;
    ProgramRun ann;
    std::unique_ptr<Observer> observer;
};

// Each computer starts behind the server, opens its member's main page and session, and
// the sessions reach the server, where the other computer's member reads them. The
// server is then killed outright for longer than a tracking tick and started again on
// its port: both programs reconnect and charge the time that passed meanwhile, so the
// charged seconds only grow, by at least the time the server was away.
TEST_F(TwoComputers, SessionsReachTheServerAndSurviveItsKill) {
    startComputer(mia);
    startComputer(ann);
    observe();
    if (HasFatalFailure()) return;
    // The first tick charges from the session's start: a second is enough to show it.
    ASSERT_TRUE(chargedAtLeast(kTwoComputersMia.avatarId, 0, 90000));
    ASSERT_TRUE(chargedAtLeast(kTwoComputersAnn.avatarId, 0, 90000));
    // Wait for a tick that charged something, so the kill falls between two writes (a
    // loaded machine may start the programs late).
    ASSERT_TRUE(chargedAtLeast(kTwoComputersMia.avatarId, 1, 120000));
    const double miaBefore = *chargedTo(kTwoComputersMia.avatarId);
    const double annBefore = *chargedTo(kTwoComputersAnn.avatarId);

    QElapsedTimer away;
    away.start();
    server->kill();
    ASSERT_TRUE(server->waitForFinished(10000));
    // Longer than a tick (20 s): at least one tick's write finds the server away.
    twoComputersWait([] { return false; }, 25000);
    EXPECT_EQ(mia.process().state(), QProcess::Running) << mia.standardError().right(3000).toStdString();
    EXPECT_EQ(ann.process().state(), QProcess::Running) << ann.standardError().right(3000).toStdString();
    const double awaySeconds = double(away.elapsed()) / 1000.0;
    startServer(port);
    if (HasFatalFailure()) return;

    // Both reconnect (their back-off is at most 30 s) and the next tick writes the
    // session with the time the server was away.
    EXPECT_TRUE(chargedAtLeast(kTwoComputersMia.avatarId, miaBefore + awaySeconds - 1, 90000));
    EXPECT_TRUE(chargedAtLeast(kTwoComputersAnn.avatarId, annBefore + awaySeconds - 1, 90000));
    EXPECT_EQ(mia.process().state(), QProcess::Running);
    EXPECT_EQ(ann.process().state(), QProcess::Running);
    EXPECT_TRUE(noRequestRunsAway());
}

// A parent changes the child's mode: the command the parent's program writes (here the
// test writes it as Ann, the way her program does) reaches the child's program through
// the server, which carries it out, marks it done and tracks the child in the new mode.
// How long each step took is printed (the goal is a second, measured here on a real clock
// between processes; the wait allows for a loaded machine).
// Each long case is a suite of its own, so the runner starts them side by side.
class TwoComputersModes : public TwoComputers {};

TEST_F(TwoComputersModes, AModeChangeReachesTheChildsTracking) {
    startComputer(mia);
    observe();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(chargedAtLeast(kTwoComputersMia.avatarId, 0, 90000));

    const QString account = u"accounts/"_s + kTwoComputersAccount;
    std::optional<qint64> trackedInNewMode;
    QElapsedTimer sinceChange;
    auto sessions =
        observer->documents->collection(account + u"/sessions"_s)
            .where(u"avatarId"_s, u"=="_s, Value(kTwoComputersMia.avatarId))
            .snapshots([&](const platform::Expected<platform::firestore::QuerySnapshot>& snapshot) {
                if (!snapshot || trackedInNewMode || !sinceChange.isValid()) return;
                for (const auto& document : snapshot->docs()) {
                    const ValueMap data = document.data();
                    if (data.value(u"profileId"_s) == Value(u"m-home"_s) && data.value(u"finished"_s) != Value(true))
                        trackedInNewMode = sinceChange.elapsed();
                }
            });
    std::optional<qint64> carriedOut;
    const ValueMap payload{{u"targetUserId"_s, Value(kTwoComputersMia.userId)},
                           {u"targetAvatarId"_s, Value(kTwoComputersMia.avatarId)},
                           {u"targetModeId"_s, Value(u"m-home"_s)}};
    const Action command(u"Change mode request"_s,
                         platform::Timestamp::fromMillisecondsSinceEpoch(QDateTime::currentMSecsSinceEpoch()),
                         *computerId, u"The Ann changed mode to Home for Mia"_s, kTwoComputersMia.userId,
                         kTwoComputersAnn.userId, {.payload = Value(payload), .targetDeviceId = *computerId});
    const auto commandDocument = observer->documents->doc(account + u"/actions/change-1"_s);
    auto done =
        commandDocument.snapshots([&](const platform::Expected<platform::firestore::DocumentSnapshot>& snapshot) {
            if (!snapshot || !snapshot->exists() || carriedOut || !sinceChange.isValid()) return;
            const ValueMap data = snapshot->data();
            if (const Value* doneAt = data.find(u"doneAt"_s); doneAt && !doneAt->isNull())
                carriedOut = sinceChange.elapsed();
        });
    sinceChange.start();
    auto written = testing_support::run(commandDocument.set(command.forRequest()));
    ASSERT_TRUE(written) << written.error().message.toStdString();
    const qint64 writeMs = sinceChange.elapsed();
    EXPECT_TRUE(twoComputersWait([&] { return carriedOut && trackedInNewMode; }, 60000))
        << "Mia's computer said: " << mia.standardError().right(4000).toStdString();
    std::printf(
        "Mode change: written %lld ms, carried out %s ms, tracked in the new mode %s ms after the parent's write\n",
        qint64(writeMs), carriedOut ? std::to_string(*carriedOut).c_str() : "-",
        trackedInNewMode ? std::to_string(*trackedInNewMode).c_str() : "-");
    RecordProperty("modeChangeTrackedMs", trackedInNewMode ? int(*trackedInNewMode) : -1);
    EXPECT_EQ(mia.process().state(), QProcess::Running);
    EXPECT_TRUE(noRequestRunsAway());
}

// A computer whose parent named the family's server on its sign-in page, by pasting the
// text of another computer's pairing QR code, starts without --server: the start reads
// the kept choice, signs in again on the server with the sign-in kept there, and the
// member's session reaches the server.
class TwoComputersSignInChoice : public TwoComputers {};

TEST_F(TwoComputersSignInChoice, AServerNamedOnTheSignInPageIsUsedByTheNextStart) {
    const QString data = computerData(mia);
    FamilyServerSetting& setting = FamilyServerSetting::current();
    setting.configure(data, QString(), false);
    auto chosen = setting.chooseServer(u"?code=K3XQ7&server="_s +
                                       QString::fromLatin1(QUrl::toPercentEncoding(address->toString())));
    ASSERT_TRUE(chosen) << chosen.error().message.toStdString();
    EXPECT_EQ(*chosen, u"127.0.0.1:"_s + QString::number(port));
    mia.environment().insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    mia.start({u"--data-dir"_s, data, u"--http-port"_s, QString::number(twoComputersFreePort())});
    observe();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(chargedAtLeast(kTwoComputersMia.avatarId, 1, 120000));
    EXPECT_EQ(mia.process().state(), QProcess::Running) << mia.standardError().right(3000).toStdString();
}

// Two server processes over one PostgreSQL (documents and accounts in the database),
// each with its own data folder, and each computer on a different process: what Mia's computer
// writes through the first, Ann reads through the second.
class TwoComputersOverPostgres : public TwoComputers {
protected:
    void SetUp() override {
        computerId = DeviceIdentity::readPlatformUuid();
        if (!computerId) GTEST_SKIP() << "this machine has no /etc/machine-id";
        ASSERT_TRUE(serverHome.isValid() && mia.ready() && ann.ready());
        QString dsn;
        KESTROVA_REQUIRE_POSTGRES(dsn);
        const QString connectionFile = QDir(serverHome.path()).filePath(u"postgres.conn"_s);
        QFile file(connectionFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dsn.toUtf8());
        file.close();
        ASSERT_TRUE(QFile::setPermissions(connectionFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        engineArguments = {u"--document-engine"_s, u"postgresql"_s, u"--postgres-connection-file"_s, connectionFile};
        documentOpener = [dsn](platform::firestore::Firestore::Options options) {
            return platform::postgres::openFirestore(dsn, std::move(options));
        };
        ASSERT_TRUE(platform::postgres::prepareDatabase(dsn));
        sharedStores = [dsn] {
            return platform::postgres::openSharedStores(dsn, platform::postgres::BlobPlace::Database, {});
        };
        seedTheServer(serverData());
        if (HasFatalFailure()) return;
        startServer(0);
        if (HasFatalFailure()) return;
        launchServer(secondServer, secondServerData(), 0, secondAddress);
        if (HasFatalFailure()) return;
        prepareComputer(mia, kTwoComputersMia, *address);
        if (HasFatalFailure()) return;
        prepareComputer(ann, kTwoComputersAnn, *secondAddress);
    }
    void TearDown() override {
        TwoComputers::TearDown();
        if (secondServer && secondServer->state() != QProcess::NotRunning) {
            secondServer->terminate();
            if (!secondServer->waitForFinished(30000)) secondServer->kill();
        }
    }
    QString secondServerData() const { return QDir(serverHome.path()).filePath(u"server2"_s); }

    std::unique_ptr<QProcess> secondServer;
    std::optional<platform::remote::ServerAddress> secondAddress;
};

TEST_F(TwoComputersOverPostgres, EachComputerOnItsOwnServerProcessSharesTheFamily) {
    startComputer(mia, *address);
    startComputer(ann, *secondAddress);
    observe(*secondAddress);
    if (HasFatalFailure()) return;
    // Mia's sessions reach the database through the first process and are read through
    // the second; Ann's go through the second.
    ASSERT_TRUE(chargedAtLeast(kTwoComputersMia.avatarId, 1, 120000));
    ASSERT_TRUE(chargedAtLeast(kTwoComputersAnn.avatarId, 0, 90000));
    EXPECT_EQ(mia.process().state(), QProcess::Running);
    EXPECT_EQ(ann.process().state(), QProcess::Running);
    EXPECT_EQ(secondServer->state(), QProcess::Running) << secondServer->readAllStandardError().toStdString();
}

}  // namespace
