#include "app/main.h"

#include "app/constants/generated_environment.h"
#include "app/desktop/desktop_service.h"
#include "app/main/error_reporting.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/family_server_setting.h"
#include "app/services/firestore_startup_guard.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "app/utils/device_clock.h"
#include "app/utils/process_state.h"
#include "app/utils/secure_platform.h"
#include "platform/core/clock.h"
#include "platform/embedding/device_preferences.h"
#include "platform/firestore/firestore.h"
#include "platform/sinks/crash_reporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPixmapCache>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <time.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

KestrovaApplication::KestrovaApplication(const platform::AppEmbedding& embedding, DesktopService& desktop,
                                         QObject* parent)
    : QObject(parent), embedding_(embedding), desktop_(desktop) {}

namespace {
const platform::ValueMap kStartLogInfo{{u"methodName"_s, u"kestrova_app_start"_s}};

// Tells the host what went wrong at the start (or what was set right on the way); the
// App's log has it too.
void tellStartProblem(const platform::AppEmbedding& embedding, const QString& message, bool fatal) {
    if (fatal)
        LogService::instance().error(message, kStartLogInfo);
    else
        LogService::instance().warnN(message, kStartLogInfo);
    if (embedding.startProblem) embedding.startProblem(message, fatal);
}

// Milliseconds since this process started, as the system counts it; none where it
// cannot be read.
std::optional<qint64> millisecondsSinceProcessStart() {
    QFile stat(u"/proc/self/stat"_s);
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = stat.readAll();
    // The fields after the program's name (which may hold blanks) start after its ")".
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr qsizetype kStartTimeField = 19;  // field 22 of the whole line
    if (fields.size() <= kStartTimeField) return std::nullopt;
    bool ok = false;
    const qint64 startTicks = fields[kStartTimeField].toLongLong(&ok);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    timespec boot{};
    if (!ok || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return std::nullopt;
    const qint64 nowMs = qint64(boot.tv_sec) * 1000 + boot.tv_nsec / 1'000'000;
    return std::max<qint64>(0, nowMs - startTicks * 1000 / ticksPerSecond);
}

// Logs, once, when the first page has been painted, how long the process took to get
// there; and then when the start has led to its first page of substance (sign-in, the
// family's page, the computer's set-up), which is what a user waits for. Every paint
// below the root counts: the root itself is covered by its page and may not be painted
// again once the page is up.
class FirstPageWatch : public QObject {
public:
    FirstPageWatch(QWidget& root, NavigationService& navigation)
        : QObject(&root), root_(root), navigation_(navigation) {
        if (auto* application = QCoreApplication::instance()) application->installEventFilter(this);
    }
    ~FirstPageWatch() override {
        if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || pending_ || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != &root_ && !root_.isAncestorOf(widget)) return false;
        // Told after this paint has finished, with the route that was painted.
        pending_ = true;
        QMetaObject::invokeMethod(
            this, [this, route = navigation_.getCurrentRoute()] { painted(route); }, Qt::QueuedConnection);
        return false;
    }

private:
    // The pages the start passes through on its way.
    static bool startWaypoint(const std::optional<QString>& route) {
        return !route || *route == u"/" || *route == u"/desktop_post_login";
    }

    void painted(const std::optional<QString>& route) {
        pending_ = false;
        const auto elapsed = millisecondsSinceProcessStart();
        if (!firstShown_) {
            firstShown_ = true;
            if (elapsed) LogService::instance().info(u"first page shown after %1 ms"_s.arg(*elapsed), kStartLogInfo);
        }
        if (startWaypoint(route)) return;
        if (elapsed)
            LogService::instance().info(u"start reached %1 after %2 ms"_s.arg(*route).arg(*elapsed), kStartLogInfo);
#ifdef __GLIBC__
        // What the start used only once (texts parsed, fonts looked up, the store's first
        // reads) goes back to the system rather than stay resident for the program's life.
        ::malloc_trim(0);
#endif
        if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
        deleteLater();
    }

    QWidget& root_;
    NavigationService& navigation_;
    bool pending_ = false;
    bool firstShown_ = false;
};

// The build environment; the App's "now" is the back end's clock.
platform::Expected<void> loadStartEnvironment(const platform::AppEmbedding& embedding) {
    const platform::BackendClients& clients = embedding.clients;
    if (const platform::Clock* clock = clients.clock) DeviceClock::use([clock] { return clock->nowMicros(); });
    return GeneratedEnvironment::loadDefault(
        embedding.settingsFolders.value_or(GeneratedEnvironment::installedSettingsFolders()),
        clients.functionsAddress.toString());
}

// The preferences in the back end's data folder. One that cannot be read leaves the
// first screens their defaults and the App still starts; a damaged one was kept aside,
// which its user is told.
void openStartPreferences(const platform::AppEmbedding& embedding) {
    const platform::BackendClients& clients = embedding.clients;
    if (!clients.preferences) return;
    LogService::instance().setStore(&clients.preferences->async());
    AppSharedPreferences& preferences = AppSharedPreferences::instance();
    preferences.configure(clients.preferences);
    if (auto opened = preferences.open(); !opened)
        tellStartProblem(embedding,
                         u"Cannot open the preferences: %1\n\nKestrova runs with its default settings and "
                         "changes nothing in that file."_s.arg(opened.error().message),
                         false);
    if (const auto& damaged = preferences.damagedFile())
        tellStartProblem(embedding,
                         u"%1\n\nIt was kept as %2, and Kestrova started with new preferences: the family's data "
                         "is kept in the document store and was not touched."_s.arg(damaged->fault, damaged->keptAs),
                         false);
}

// The steps after the start-up guard: the language service, the family's cached time
// zone before any service reads a time, the connectivity, the picture cache, then the
// root and what answers the host. A step that fails is named to the host.
void finishAppStart(const platform::AppEmbedding& embedding, GlobalsProvider& container, QWidget& root,
                    const AppRootBuilder& buildRoot) {
    QString step;
    try {
        step = u"the language service"_s;
        container.localisationServiceNew();
        step = u"the family's time zone"_s;
        try {
            TimeService::restoreCachedTimeZone(container.appSharedPreferences());
        } catch (const std::exception& failure) {
            LogService::instance().error(
                u"Error setting timezone during initialization "_s + QString::fromUtf8(failure.what()), kStartLogInfo);
        }
        step = u"the connectivity service"_s;
        container.onlineStatusService();
        // 50 MiB of decoded pictures for the whole process.
        QPixmapCache::setCacheLimit(50 * 1024);
        step = u"the desktop application"_s;
        new KestrovaApplication(embedding, container.desktopService(), &container);
        // What the desktop root's store looks up exists once the start is done (the root
        // makes the store); its close and wrong-PIN paths tell the parents through the
        // push requests. The web edition has no host to close.
        if (SecurePlatform::isMacOS()) {
            container.authService();
            container.htmlUtils();
            container.deviceService();
            container.notificationService();
            container.trackingService();
        }
        step = u"the application's root"_s;
        new FirstPageWatch(root, container.navigationService());
        if (buildRoot) {
            buildRoot(root, container);
        } else {
            // The title the App shows without its screens.
            auto* title = new QLabel(QStringLiteral("Kestrova"), &root);
            title->setObjectName(QStringLiteral("tid_app_title"));
            title->setAlignment(Qt::AlignCenter);
            root.layout()->addWidget(title);
        }
    } catch (const std::exception& failure) {
        tellStartProblem(embedding, u"Kestrova could not start %1. %2"_s.arg(step, QString::fromUtf8(failure.what())),
                         true);
        return;
    } catch (...) {
        tellStartProblem(embedding, u"Kestrova could not start %1."_s.arg(step), true);
        return;
    }
    root.setProperty("kestrovaStarted", true);
}
// Runs the start-up guard, then the rest of the start while the container still exists.
// The guard lives as long as its run: a write it waits for may finish after the App has
// gone (a window closed at once).
QCoro::Task<> guardThenFinishAppStart(std::shared_ptr<FirestoreStartupGuard> guard, platform::AppEmbedding embedding,
                                      QPointer<GlobalsProvider> container, QPointer<QWidget> root,
                                      AppRootBuilder buildRoot) {
    auto running = guard->run();
    co_await std::move(running);
    if (!container || !root) co_return;
    // Kept for its watch over the first 30 s, as long as the container lives.
    auto* keeper = new QObject(container.data());
    QObject::connect(keeper, &QObject::destroyed, [guard] { guard->dispose(); });
    finishAppStart(embedding, *container, *root, buildRoot);
}
}  // namespace

bool startKestrovaApp(const platform::AppEmbedding* embedding, const AppRootBuilder& buildRoot) {
    if (!embedding || !embedding->window || !embedding->channels) return false;
    // What the App keeps for the process lives in this state from here on; the service
    // container owns it and it goes with the container.
    auto state = std::make_unique<ScopedProcessState>();
    SecurePlatform::setEdition(embedding->edition);
    FamilyServerSetting::current().configure(embedding->dataDirectory, embedding->familyServer,
                                             embedding->familyServerFromCommandLine);
    if (auto loaded = loadStartEnvironment(*embedding); !loaded) {
        tellStartProblem(*embedding, u"Cannot read the build environment: "_s + loaded.error().message, true);
        return false;
    }
    // Console lines and error reports from here on; nothing is sent in the "local" build.
    auto errors = std::make_unique<ErrorReporting>(embedding->clients.crashReporter,
                                                   AppSharedPreferences::buildType() != u"local");
    errors->install();
    openStartPreferences(*embedding);

    GlobalsProvider* container = nullptr;
    QWidget* root = nullptr;
    try {
        root = new QWidget;
        root->setObjectName(QStringLiteral("tid_app_root"));
        auto* rootLayout = new QVBoxLayout(root);
        rootLayout->setContentsMargins(0, 0, 0, 0);
        rootLayout->setSpacing(0);
        container = new GlobalsProvider(std::move(state), embedding->clients,
                                        QDir(embedding->dataDirectory).filePath(u"localisation_cache"_s), root,
                                        embedding->window);
    } catch (const std::exception& failure) {
        delete root;
        tellStartProblem(
            *embedding, u"Kestrova could not make its service container. "_s + QString::fromUtf8(failure.what()), true);
        return false;
    }
    errors.release()->setParent(container);
    auto* layout = new QVBoxLayout(embedding->window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);
    container->useHostChannels(*embedding->channels);

    // A start after two that did not last clears the local document cache before anything
    // reads it; the rest of the start waits for that.
    platform::firestore::Firestore* documents = embedding->clients.documents;
    auto guard = std::make_shared<FirestoreStartupGuard>(
        container->appSharedPreferences(),
        [documents]() -> QCoro::Task<platform::Expected<void>> {
            if (!documents) co_return platform::Expected<void>{};
            auto clearing = documents->clearPersistence();
            co_return co_await std::move(clearing);
        },
        container->logService(),
        [crashReporter = embedding->clients.crashReporter,
         sending = AppSharedPreferences::buildType() != u"local"](const QString& text) {
            if (crashReporter && sending) (void)crashReporter->recordError(text);
        });
    guardThenFinishAppStart(guard, *embedding, container, root, buildRoot);
    return true;
}
