#pragma once

#include "platform/auth/auth_store.h"
#include "platform/backend/mail_relay_setting.h"
#include "platform/core/clock.h"
#include "platform/core/expected.h"
#include "platform/embedding/backend_clients.h"
#include "platform/firestore/firestore.h"
#include "platform/storage/storage_index.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform::firestore {
class Firestore;
}

#include <qcoro/qcorotask.h>

namespace platform {

class AnalyticsSink;
class DataFolderLock;
class EventRecords;
class KeyReadCounts;
class MailQueue;
class AsyncPreferences;
class AuthClient;
class CrashReporter;
class DevicePreferences;
class PushMessages;
class CachedPreferences;
class HttpHost;
class PreferenceFile;
class Storage;
class StorageIndex;

// The back end that runs inside the program: the document store, sign-in, file
// storage, the HTTP host for the service's functions and the local sinks, all kept
// under one data folder. The App reaches it only through the client interfaces it
// hands out, so a networked back end can take its place.
class EmbeddedBackend : public QObject {
    Q_OBJECT
public:
    explicit EmbeddedBackend(QString dataDirectory, QObject* parent = nullptr);
    // Everything in the back end that stamps or expires reads `clock`, which must
    // outlive it.
    EmbeddedBackend(QString dataDirectory, const Clock& clock, QObject* parent = nullptr);
    EmbeddedBackend(QString, const Clock&&, QObject* = nullptr) = delete;  // a temporary clock would dangle
    ~EmbeddedBackend() override;

    // Opens (creating when new) everything under the data folder. A damaged store is
    // reported here with a clear error; nothing is thrown. The folder has one owner:
    // while another program holds it, this fails with "data-folder-in-use"
    // (DataFolderLock::kInUse) and touches nothing.
    Expected<void> open();
    // The same, with the document store's file work (recovery after an unclean
    // shutdown) on a worker thread, so the window can be shown meanwhile. An open that
    // failed is not retried on this object: make a new back end.
    QCoro::Task<Expected<void>> openInBackground();
    // Whether the last open, or the check below, found the document store's file
    // damaged (the case a salvage can help).
    bool documentStoreDamaged() const { return documentStoreDamaged_; }
    // After an unclean end the store opens having checked only what its first reads
    // need; this checks the whole file, on a thread and connection of its own while the
    // store keeps answering, and answers at once when nothing is left to check. Damage
    // gives "data-loss" (and documentStoreDamaged()); every later open then reports it.
    // Run it after the first page is shown.
    QCoro::Task<Expected<void>> checkDocumentStore();
    static constexpr char16_t kDocumentStoreFile[] = u"documents.sqlite";

Q_SIGNALS:
    // openInBackground is converting a document store of an earlier layout (once, when
    // a newer program first opens the folder): how far it has come, 0 to 100.
    void documentStoreConverting(int percent);

public:
    const QString& dataDirectory() const { return dataDirectory_; }
    const Clock& clock() const { return clock_; }

    // The device's preferences (file "preferences.json" in the data folder): a cached
    // store over the given allow-list, opened anew on each call (a damaged file fails
    // with "FormatException"), and the one uncached store. Valid after open().
    Expected<std::unique_ptr<CachedPreferences>> openPreferences(QSet<QString> allowList);
    AsyncPreferences& asyncPreferences();
    PreferenceFile& preferenceFile();

    // File storage (folder "storage"), buckets created on first use, for the back end's
    // own work: unchecked. The App's client (clients().storage) is judged by the storage's
    // access policy.
    Storage& storage();
    static constexpr char16_t kDefaultBucket[] = u"kestrova-app";

    // The HTTP endpoint host on the loopback interface: storage download addresses
    // under "/v0/b/", the service's functions under "/functions/". The port is
    // chosen free at open() unless one was set before.
    HttpHost& httpHost();
    void setHttpPort(quint16 port) { httpPort_ = port; }

    // The relay the service's mails leave through (the installation's setting); without
    // one they stay in the outbox of the data folder.
    void setMailRelay(std::optional<MailRelay> relay) { mailRelay_ = std::move(relay); }
    const std::optional<MailRelay>& mailRelay() const { return mailRelay_; }
    // The e-mail domains whose sign-ups are made staff (the installation's setting); none
    // by default.
    void setStaffEmailDomains(QStringList domains) { staffEmailDomains_ = std::move(domains); }
    const QStringList& staffEmailDomains() const { return staffEmailDomains_; }

    // Before open(): the accounts and the storage index in a database the server's
    // processes share instead of the data folder's files. The storage's bytes are kept
    // in `blobsFolder` (shared by those processes) unless the index keeps them itself.
    // The server's own records go there too: the outgoing mails (claimed by one process
    // each), the counts of key reads, and the sinks' records.
    struct SharedStores {
        std::unique_ptr<AccountRecords> accounts;
        std::unique_ptr<StorageIndex> storageIndex;
        QString blobsFolder;
        std::shared_ptr<MailQueue> mailQueue;
        std::shared_ptr<KeyReadCounts> keyReads;
        std::shared_ptr<EventRecords> events;
    };
    void useSharedStores(SharedStores stores);
    // The shared mails and key-read counts given to useSharedStores; null without them.
    const std::shared_ptr<MailQueue>& sharedMailQueue() const { return sharedStores_.mailQueue; }
    const std::shared_ptr<KeyReadCounts>& sharedKeyReads() const { return sharedStores_.keyReads; }

    // Sign-in (folder "auth"): the accounts and tokens the server side manages, and
    // the client the App signs in with. Options are taken at open().
    void setAuthOptions(AuthOptions options) { authOptions_ = std::move(options); }
    AuthStore& authStore();
    AuthClient& auth();

    // Where the documents live instead of the data folder's file (a database that several
    // server processes share): opens the store with the options the file would have had.
    // Set before open(); the family's own program never sets it.
    using DocumentOpener =
        std::function<Expected<std::unique_ptr<firestore::Firestore>>(firestore::Firestore::Options options)>;
    void setDocumentOpener(DocumentOpener opener) { documentOpener_ = std::move(opener); }

    // The document store ("documents.sqlite" in the data folder); null before open().
    firestore::Firestore* firestore() const { return firestore_.get(); }
    // The same store for the back end's own work (functions, reactions, publishing):
    // its operations pass the access rules, as the hosted service's admin clients do.
    // Never handed to the App. Null before open().
    firestore::Firestore* serverFirestore() const { return serverFirestore_.get(); }

    // Local sinks (folder "sinks"): analytics events, crash reports, push messages.
    AnalyticsSink& analytics();
    CrashReporter& crashReporter();
    PushMessages& pushMessages();

    // The client side of everything above, for the App; valid after open().
    BackendClients clients();

private:
    // Everything but the document store; then the store, once opened.
    Expected<void> openServices();
    Expected<void> adoptDocuments(Expected<std::unique_ptr<firestore::Firestore>> documents);

    QString dataDirectory_;
    const Clock& clock_;
    bool documentStoreDamaged_ = false;
    std::shared_ptr<DataFolderLock> folderLock_;  // released last, after every file is closed
    std::shared_ptr<PreferenceFile> preferenceFile_;
    std::unique_ptr<AsyncPreferences> asyncPreferences_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<Storage> appStorage_;  // declared after: goes first
    HttpHost* httpHost_ = nullptr;
    AuthOptions authOptions_;
    AuthStore* authStore_ = nullptr;
    AuthClient* authClient_ = nullptr;
    std::unique_ptr<AnalyticsSink> analytics_;
    std::unique_ptr<CrashReporter> crashReporter_;
    PushMessages* pushMessages_ = nullptr;
    quint16 httpPort_ = 0;
    std::optional<MailRelay> mailRelay_;
    QStringList staffEmailDomains_;
    DocumentOpener documentOpener_;
    std::unique_ptr<firestore::Firestore> firestore_;
    std::unique_ptr<firestore::Firestore> serverFirestore_;  // declared after: goes first
    std::unique_ptr<DevicePreferences> devicePreferences_;  // made by clients()
    SharedStores sharedStores_;  // handed over at open()
};

}  // namespace platform
