#pragma once

#include "platform/core/expected.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QListView;
class QStackedWidget;
class QStandardItemModel;
class QTimer;

// One entry of the open folder: a file, a folder, or the protected ".." that leads up.
struct FireFilesEntry {
    QString name;
    QString path;  // the full path in the bucket, no leading or trailing "/"
    bool isFolder = false;
    bool isProtected = false;  // never deleted
};

// The staff's explorer of the storage bucket: folder by folder, with upload, new
// folders, deletion of files and whole folders, a file's content type and its public
// address. It is given the storage operations as functions; each failure is told in
// its message line and ends the busy state, so the bar works again.
class FireFilesEditTable : public QWidget {
    Q_OBJECT
public:
    template <typename T>
    using Async = QCoro::Task<platform::Expected<T>>;
    struct Dependencies {
        // Folders first, then files; none: the root.
        std::function<Async<std::vector<FireFilesEntry>>(std::optional<QString> folder)> listAll;
        std::function<Async<void>(std::optional<QString> parent, QString name)> createFolder;
        // Picks a file and uploads it into the folder: `onStart` with its name once it
        // goes; the answer is the uploaded name, none when nothing was picked.
        std::function<Async<std::optional<QString>>(std::optional<QString> folder,
                                                    std::function<void(QString)> onStart)>
            upload;
        std::function<Async<void>(FireFilesEntry entry)> deleteFile;
        std::function<Async<void>(FireFilesEntry entry)> deleteFolder;
        std::function<Async<std::optional<QString>>(QString path)> contentType;
        std::function<Async<void>(QString path, QString contentType)> setContentType;
        std::function<Async<QString>(QString path)> publicAddress;
        std::function<void(const QString& text)> copyToClipboard;
    };

    static constexpr int kMessageMs = 4000;
    static constexpr int kFolderDeleteDelaySeconds = 3;

    explicit FireFilesEditTable(Dependencies dependencies, QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    const std::vector<FireFilesEntry>& entries() const { return entries_; }
    const std::optional<FireFilesEntry>& openFolder() const { return open_; }
    QString message() const;
    QListView* list() const { return list_; }

    // Opens a folder (none: the root); a file is left alone.
    void openEntry(const std::optional<FireFilesEntry>& entry);
    // A tap on an entry: a folder opens, a file offers its actions.
    void tap(const FireFilesEntry& entry);
    void refresh() { openEntry(open_); }
    void goHome() { openEntry(std::nullopt); }
    void goUp();
    void askNewFolder();
    void upload();
    void askDelete(const FireFilesEntry& entry);
    void askContentType(const FireFilesEntry& file);
    void copyPublicAddress(const FireFilesEntry& file);
    // The operations behind the dialogs, once answered.
    void remove(const FireFilesEntry& entry);
    void createFolder(const QString& name);
    void setContentType(const FireFilesEntry& file, const QString& type);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setBusy(bool busy);
    void say(const QString& text, bool isError = false);
    void fail(const QString& text);
    void fillList();

    Dependencies dependencies_;
    std::vector<FireFilesEntry> entries_;
    std::optional<FireFilesEntry> open_;
    bool busy_ = false;
    QLabel* path_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QListView* list_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QLabel* message_ = nullptr;
    QTimer* messageTimer_ = nullptr;
};
