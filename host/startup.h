#pragma once

#include "platform/core/expected.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class MainWindow;
class QLabel;
class RaiseListener;

namespace platform {
struct DocumentSalvage;
class DataFolderLock;
class EmbeddedBackend;
}  // namespace platform

// The program's start: claims the data folder, shows the main window at once and
// opens the back end behind it, then starts what runs on the back end. After an unclean
// end the document store's whole-file check runs once the first page is painted, off
// the UI thread; a damage it finds is shown then, with the salvage. A second start on a claimed folder
// asks the owner to raise its window and ends, saying so (a dialog only when the owner
// did not answer). Every failure is
// shown in a dialog as well as on standard error; a damaged document store is offered
// a salvage from there.
class Startup : public QObject {
    Q_OBJECT
public:
    // Starts what runs on an opened back end (the service's server side, the App).
    using StartServices = std::function<platform::Expected<void>(platform::EmbeddedBackend&)>;
    // Set-up of a back end before it opens (a fixed HTTP port).
    using Configure = std::function<void(platform::EmbeddedBackend&)>;

    Startup(MainWindow& window, QString dataFolder, StartServices startServices, Configure configure = {},
            QObject* parent = nullptr);
    ~Startup() override;

    void start();

    // For a start by the log-in entry or the relaunch unit (which tries again every little
    // while): when another copy already runs, end at once with code 0, without raising its
    // window or a dialog.
    void setQuietSecondStart(bool quiet) { quietSecondStart_ = quiet; }

    // Null until the back end opens.
    platform::EmbeddedBackend* backend() const;
    // Whether the document store's whole-file check after the first page has answered
    // (at once when the last end was clean).
    bool storeCheckDone() const { return storeCheckDone_; }
    // The dialog showing a failure, while it is open.
    QDialog* openDialog() const { return dialog_; }

    // What started on the back end failed later (a step of the App's start that waits):
    // shown as a start failure, and the program ends once it is closed.
    void failAfterStart(const QString& message);
    // Something the start set right on the way that the user should know about (a
    // damaged file kept aside): shown beside the running program.
    void showNotice(const QString& message);

    // At the latest this long after the start, the store's whole-file check runs even
    // when no page was painted (a hidden window).
    static constexpr int kStoreCheckLatestMs = 10'000;

Q_SIGNALS:
    void started();
    // The whole-file check found the store damaged after the start, and its user chose
    // the salvage: the program must end and start again, which offers it before the
    // store opens (the running App holds the store until then).
    void restartForSalvage();
    // The start failed and its dialog was closed: the program ends with this code.
    void failed(int exitCode);
    // A failure is about to be shown: nothing may cover its dialog or hold the input.
    void failing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openBackend();
    void showConversion(int percent);
    void startStoreCheck();
    void finishStoreCheck(const platform::Expected<void>& checked);
    void finishOpen(const platform::Expected<void>& opened);
    void secondStart(const platform::Error& inUse);
    void fail(const QString& message, bool offerSalvage);
    void salvage();
    void finishSalvage(const platform::Expected<platform::DocumentSalvage>& salvaged);

    MainWindow& window_;
    QString dataFolder_;
    StartServices startServices_;
    Configure configure_;
    std::shared_ptr<platform::DataFolderLock> lock_;
    RaiseListener* raiseListener_ = nullptr;
    std::unique_ptr<platform::EmbeddedBackend> backend_;
    bool opened_ = false;
    bool quietSecondStart_ = false;
    bool storeCheckStarted_ = false;
    bool storeCheckDone_ = false;
    QPointer<QDialog> dialog_;
    QPointer<QLabel> conversion_;  // while the store of an earlier version is converted
};
