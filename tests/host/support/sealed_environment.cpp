// The host's tests run with none of the desktop they are started from: before anything
// else runs, the session's variables are replaced, so no test reaches the user's session
// or system bus or reads and writes the user's folders, whoever runs them and wherever.
// Tests that need a bus or a folder make their own (private_bus.h, QTemporaryDir).

#include <QByteArray>
#include <QDir>

#include <sys/stat.h>
#include <cstdlib>
#include <string>

namespace {

class SealedHostTestEnvironment {
public:
    SealedHostTestEnvironment() {
        const char* temp = std::getenv("TMPDIR");
        std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/kestrova-host-tests-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        root_ = QByteArray::fromStdString(pattern);
        for (const char* name : {"config", "data", "state", "cache", "runtime"}) {
            const QByteArray folder = root_ + '/' + name;
            QDir().mkpath(QString::fromLocal8Bit(folder));
        }
        ::chmod(QByteArray(root_ + "/runtime").constData(), 0700);
        ::setenv("XDG_CONFIG_HOME", QByteArray(root_ + "/config").constData(), 1);
        ::setenv("XDG_DATA_HOME", QByteArray(root_ + "/data").constData(), 1);
        ::setenv("XDG_STATE_HOME", QByteArray(root_ + "/state").constData(), 1);
        ::setenv("XDG_CACHE_HOME", QByteArray(root_ + "/cache").constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", QByteArray(root_ + "/runtime").constData(), 1);
        // Buses at an address where nothing listens: unset, a bus would be looked up
        // through the display the tests were started on.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=" + root_ + "/no-session-bus").constData(), 1);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray("unix:path=" + root_ + "/no-system-bus").constData(), 1);
        for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "XDG_SESSION_DESKTOP", "XDG_SESSION_ID",
                                 "XDG_SEAT", "XDG_VTNR", "DESKTOP_SESSION", "WAYLAND_DISPLAY"})
            ::unsetenv(name);
    }
    ~SealedHostTestEnvironment() { QDir(QString::fromLocal8Bit(root_)).removeRecursively(); }

private:
    QByteArray root_;
};

const SealedHostTestEnvironment sealedHostTestEnvironment;

}  // namespace
