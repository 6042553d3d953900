/*
 * Brings the program from an unclaimed data folder to an open back end with its services running,
 * and turns failures on the way into a dialog or an exit code. Control runs from start() through
 * openBackend() to finishOpen(), then to a store check that begins after the first frame or a time
 * limit. The long steps are asynchronous and come back to this object, so backend_, opened_ and
 * dialog_ tell later steps how far the start got. The folder's lock must be held before the socket
 * is listened on or the store is opened. A salvage leads back into openBackend() under the same
 * lock.
 */
#include "host/startup.h"

#include "host/main_window.h"
#include "host/raise_channel.h"
#include "host/startup_error_dialog.h"
#include "platform/backend/data_folder_lock.h"
#include "platform/backend/document_store_salvage.h"
#include "platform/backend/embedded_backend.h"

#include <QDateTime>
#include <QDir>
#include <QFutureWatcher>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {
// How long a second start waits for the owner to answer.
constexpr int kRaiseTimeoutMs = 3000;
}  // namespace

// The folder is made absolute once, so a later change of the working directory cannot move the
// lock, the socket name or the store path. The window is held by reference and must outlive this
// object.
Startup::Startup(MainWindow& window, QString dataFolder, StartServices startServices, Configure configure,
                 QObject* parent)
    : QObject(parent),
      window_(window),
      dataFolder_(QDir(dataFolder).absolutePath()),
      startServices_(std::move(startServices)),
      configure_(std::move(configure)) {}

// A dialog opened while the window was hidden has no parent, so nothing else would delete it. The
// pointer clears itself when a dialog is closed and deleted, which makes this harmless then.
Startup::~Startup() { delete dialog_; }

// backend_ already exists while the store is still opening, so opened_ decides whether callers may
// see it.
platform::EmbeddedBackend* Startup::backend() const { return opened_ ? backend_.get() : nullptr; }

namespace {
// Makes `folder` and every missing folder above it; on failure, which one could not be
// made and why.
platform::Expected<void> makeStartupDataFolder(const QString& folder) {
    // "/home/ann/data" splits into "", "home", "ann" and "data": the empty first part is skipped,
    // then "/home", "/home/ann" and "/home/ann/data" are tried in turn.
    const QStringList parts = QDir::cleanPath(folder).split(u'/');
    QString path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path += (i == 0 ? QString() : u"/"_s) + parts[i];
        if (path.isEmpty()) continue;  // the root of an absolute path
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        // stat follows links, so a link to a folder counts as a folder. When it fails for whatever
        // reason, mkdir is tried and its error is the one reported.
        if (::stat(native.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) continue;
            return platform::Error{u"unavailable"_s, u"%1 is a file, not a folder"_s.arg(path)};
        }
        // EEXIST is accepted because another process may make the folder between the two calls.
        // Mode 0700 applies only to folders made here; existing ones keep theirs.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return platform::Error{u"unavailable"_s,
                                   u"%1 cannot be made: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
    }
    return {};
}

// Why nothing can be written into `folder`, as the system words it; empty when a
// write works. The probe file goes again at once.
QString startupWriteFault(const QString& folder) {
    const QByteArray probe = QFile::encodeName(QDir(folder).filePath(u".kestrova-write-check"_s));
    // O_CREAT with O_TRUNC also accepts a probe file left by a start that was cut short.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    QString fault;
    // A byte is written because a full disk can still allow an empty file to be created. The error
    // text is taken before close and unlink, which may change errno.
    if (::write(fd, "x", 1) != 1) fault = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    ::unlink(probe.constData());
    return fault;
}

// A failure on a full disk says so in the user's words, beside the file that could not grow.
QString startupFullDiskHint(const QString& message) {
    // The texts are matched without regard to case anywhere in the message, since the wording may
    // come from the system or from the database. A message with none of them is returned
    // unchanged.
    static const QStringList full{u"disk is full"_s, u"No space left on device"_s, u"File too large"_s,
                                  u"database or disk is full"_s};
    for (const QString& sign : full)
        if (message.contains(sign, Qt::CaseInsensitive))
            return message +
                   u"\n\nThe disk holding the data folder is full. Free some space and start Kestrova "
                   "again; nothing was lost."_s;
    return message;
}
}  // namespace

namespace {
// Begins with a space so that it can be appended to another message. Because it carries the
// system's wording, startupFullDiskHint can recognise a full disk even when the lock's own message
// does not name it.
QString startupWriteFaultNote(const QString& folder) {
    const QString fault = startupWriteFault(folder);
    return fault.isEmpty() ? QString() : u" Writing into the data folder fails: %1."_s.arg(fault);
}
}  // namespace

void Startup::start() {
    if (auto made = makeStartupDataFolder(dataFolder_); !made) {
        fail(u"Cannot create the data folder %1: %2."_s.arg(dataFolder_, made.error().message), false);
        return;
    }
    auto lock = platform::DataFolderLock::acquire(dataFolder_);
    if (!lock) {
        // Only a folder in use leads to the second-start path; any other lock error is a real
        // failure and ends in a dialog.
        if (lock.error().code == QStringView(platform::DataFolderLock::kInUse))
            secondStart(lock.error());
        else
            fail(startupFullDiskHint(lock.error().message + startupWriteFaultNote(dataFolder_)), false);
        return;
    }
    // Kept in a member so that the claim outlasts this call, including a salvage and the reopening
    // after it.
    lock_ = std::move(*lock);

    raiseListener_ = new RaiseListener(this);
    connect(raiseListener_, &RaiseListener::raiseRequested, &window_, [this] { window_.bringForward(); });
    // Listening removes a leftover socket, so it must come after the lock is held. The start goes
    // on even if it returns false; a second start then gets no answer and says so.
    raiseListener_->listen(RaiseListener::socketName(dataFolder_));

    window_.show();
    openBackend();
}

void Startup::openBackend() {
    // Each attempt gets a new back end, also after a salvage. Configuration and the progress
    // connection come before openInBackground() so that both are in place when opening begins.
    backend_ = std::make_unique<platform::EmbeddedBackend>(dataFolder_);
    if (configure_) configure_(*backend_);
    connect(backend_.get(), &platform::EmbeddedBackend::documentStoreConverting, this, &Startup::showConversion);
    auto task = backend_->openInBackground();
    QCoro::connect(std::move(task), this, [this](const platform::Expected<void>& opened) { finishOpen(opened); });
}

void Startup::showConversion(int percent) {
    // Once, when a newer program first opens the folder: the window says what it waits for.
    if (!conversion_) {
        // The label is made on the first progress report, so an opening without conversion never
        // shows it. Later reports change only the text.
        conversion_ = new QLabel(window_.appArea());
        conversion_->setObjectName(u"tid_store_conversion"_s);
        conversion_->setAlignment(Qt::AlignCenter);
        conversion_->setWordWrap(true);
        conversion_->setGeometry(window_.appArea()->rect());
    }
    conversion_->setText(
        u"Kestrova is bringing the family's data up to this version (once): %1 %"_s.arg(std::clamp(percent, 0, 100)));
    conversion_->show();
}

void Startup::finishOpen(const platform::Expected<void>& opened) {
    // Deleting it clears the pointer, so a second opening after a salvage can make a new label.
    delete conversion_;
    if (!opened) {
        // Must be read before the reset below, which destroys the back end that knows the answer.
        const bool damaged = backend_->documentStoreDamaged();
        // A back end that failed to open is not reused; its files are closed now.
        backend_.reset();
        const QString detail = u"%1: %2"_s.arg(opened.error().code, opened.error().message);
        const QString store =
            QDir(dataFolder_).filePath(QString::fromUtf16(platform::EmbeddedBackend::kDocumentStoreFile));
        fail(damaged ? u"The document store %1 is damaged, so Kestrova cannot open it.\n\n%2\n\nA salvage copies "
                       u"every document that can still be read into a new store and keeps the damaged file beside "
                       u"it."_s.arg(store, detail)
                     : startupFullDiskHint(detail),
             damaged);
        return;
    }
    // Set before the services start, so that backend() already returns the back end to code they
    // run. It stays set if they fail.
    opened_ = true;
    if (startServices_) {
        if (auto running = startServices_(*backend_); !running) {
            fail(startupFullDiskHint(u"%1: %2"_s.arg(running.error().code, running.error().message)), false);
            return;
        }
    }
    // The first frame painted after this point shows the App's first page; the check
    // of the whole store file (after an unclean end) waits for it.
    window_.installEventFilter(this);
    // The timer and the event filter race to start the check. With a frame after 200 ms the filter
    // wins, and the timer's call at 10,000 ms finds storeCheckStarted_ set and returns.
    QTimer::singleShot(kStoreCheckLatestMs, this, &Startup::startStoreCheck);
    Q_EMIT started();
}

bool Startup::eventFilter(QObject* watched, QEvent* event) {
    // UpdateRequest arrives before the painting it asks for, so the check is queued rather than
    // called here. The event is passed on, otherwise the window would not paint.
    if (watched == &window_ && event->type() == QEvent::UpdateRequest) {
        window_.removeEventFilter(this);
        // After this frame is on the screen.
        QMetaObject::invokeMethod(this, &Startup::startStoreCheck, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void Startup::startStoreCheck() {
    window_.removeEventFilter(this);
    if (storeCheckStarted_ || !opened_ || !backend_) return;
    storeCheckStarted_ = true;
    auto task = backend_->checkDocumentStore();
    QCoro::connect(std::move(task), this,
                   [this](const platform::Expected<void>& checked) { finishStoreCheck(checked); });
}

void Startup::finishStoreCheck(const platform::Expected<void>& checked) {
    // Set whatever the result, so it means that the check has ended, not that the store is sound.
    storeCheckDone_ = true;
    if (checked) return;
    if (!backend_ || !backend_->documentStoreDamaged()) {
        // Not checked (the disk failed, or the program is ending): the next start checks again.
        std::fprintf(stderr, "The document store could not be checked: %s\n", qPrintable(checked.error().message));
        std::fflush(stderr);
        return;
    }
    if (dialog_) return;  // the first failure is the one shown
    const QString store = QDir(dataFolder_).filePath(QString::fromUtf16(platform::EmbeddedBackend::kDocumentStoreFile));
    // The salvage is offered here too, but opened_ is true by now, so choosing it makes fail()
    // emit restartForSalvage() instead of salvaging under a running back end.
    fail(
        u"The document store %1 is damaged, so Kestrova cannot go on with it.\n\n%2: %3\n\nA salvage copies every "
        u"document that can still be read into a new store and keeps the damaged file beside it. Kestrova starts "
        u"again to offer it before the store opens."_s.arg(store, checked.error().code, checked.error().message),
        true);
}

void Startup::secondStart(const platform::Error& inUse) {
    if (quietSecondStart_) {
        std::fprintf(stdout, "Kestrova already runs with this data folder; this start ends.\n");
        // Queued so that the signal comes after start() has returned; a request to quit has no
        // effect before the event loop runs.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT failed(0); }, Qt::QueuedConnection);
        return;
    }
    requestRaise(
        RaiseListener::socketName(dataFolder_), kRaiseTimeoutMs,
        [this, message = inUse.message](bool raised) {
            // No answer ends in a dialog and exit code 1 once it is closed, while a raised window
            // ends with code 0 through the same signal.
            if (!raised) {
                fail(
                    u"%1 Kestrova is already running with this data folder, but its window did not come forward."_s.arg(
                        message),
                    false);
                return;
            }
            // Nothing failed: the running copy is in front of the user now, and this start
            // has nothing more to do.
            std::fprintf(stdout,
                         "Kestrova is already running with the data folder %s; its window was brought to the "
                         "front.\n",
                         qPrintable(dataFolder_));
            std::fflush(stdout);
            Q_EMIT failed(0);
        },
        this);
}

void Startup::fail(const QString& message, bool offerSalvage) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::fflush(stderr);
    Q_EMIT failing();
    // Failures before window_.show(), such as a refused lock, get a dialog without a parent.
    auto* dialog = new StartupErrorDialog(message, offerSalvage, window_.isVisible() ? &window_ : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    // Closing the dialog with Escape gives result 0, which equals Quit. The salvage is queued so
    // that the dialog can finish closing first.
    connect(dialog, &QDialog::finished, this, [this](int choice) {
        if (choice == StartupErrorDialog::Salvage && opened_)
            Q_EMIT restartForSalvage();  // the running App holds the store
        else if (choice == StartupErrorDialog::Salvage)
            QMetaObject::invokeMethod(this, &Startup::salvage, Qt::QueuedConnection);
        else
            Q_EMIT failed(1);
    });
    // open() does not block: fail() returns while the dialog is still up, so callers must return
    // after it.
    dialog->open();
}

void Startup::failAfterStart(const QString& message) {
    if (dialog_) return;  // the first failure is the one shown
    fail(startupFullDiskHint(message), false);
}

void Startup::showNotice(const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::fflush(stderr);
    // Not stored in dialog_ and not connected to an exit, so closing it ends nothing and it does
    // not suppress a later failure.
    auto* box = new QMessageBox(QMessageBox::Warning, u"Kestrova"_s, message, QMessageBox::Ok,
                                window_.isVisible() ? &window_ : nullptr);
    box->setObjectName(u"tid_startupNotice"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void Startup::salvage() {
    const QString store = QDir(dataFolder_).filePath(QString::fromUtf16(platform::EmbeddedBackend::kDocumentStoreFile));
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    // A large store takes a while to copy; the window stays responsive meanwhile.
    auto* watcher = new QFutureWatcher<platform::Expected<platform::DocumentSalvage>>(this);
    // Connected before setFuture(), so that even a very quick salvage is reported.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        finishSalvage(watcher->result());
    });
    // The path and the stamp are captured by value, so the worker thread touches no member.
    // finishOpen() has already destroyed the back end that had the store open.
    watcher->setFuture(QtConcurrent::run([store, stamp] { return platform::salvageDocumentStore(store, stamp); }));
}

void Startup::finishSalvage(const platform::Expected<platform::DocumentSalvage>& salvaged) {
    if (!salvaged) {
        fail(u"The salvage failed; the damaged file was left where it is. %1"_s.arg(salvaged.error().message), false);
        return;
    }
    QString outcome = u"%1 document(s) were copied into a new document store. "_s.arg(salvaged->copied);
    outcome += salvaged->unreadable == 0
                   ? u"No document that could be found was lost. "_s
                   : u"%1 document(s) could not be read and are missing from it. "_s.arg(salvaged->unreadable);
    if (!salvaged->everyDocumentListed)
        outcome += u"Part of the damaged file could not be listed, so more documents may be missing. "_s;
    outcome += u"The damaged file is kept as %1."_s.arg(salvaged->keptAs);
    std::fprintf(stderr, "%s\n", qPrintable(outcome));
    std::fflush(stderr);

    auto* box = new QMessageBox(QMessageBox::Information, u"Kestrova: salvage done"_s, outcome, QMessageBox::Ok,
                                window_.isVisible() ? &window_ : nullptr);
    box->setObjectName(u"tid_salvageDone"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Held in dialog_ like a failure, so openDialog() reports it while it is up.
    dialog_ = box;
    // Only the opening is repeated, not start(), because the lock and the listener are still in
    // place.
    connect(box, &QDialog::finished, this, [this] { openBackend(); });
    box->open();
}
