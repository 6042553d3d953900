/*
 * Downloads media over HTTP into a temporary folder and hands out the local path, with one
 * download for simultaneous asks. An ask first looks for a kept file, then for a running fetch to
 * join, and only then starts its own. The one that started it writes the file, drops the oldest
 * beyond the limit and answers those who joined. Failures are not remembered, so the next ask
 * tries again.
 */
#include "app/utils/media_file_cache.h"

#include "app/utils/http_client.h"
#include "app/utils/process_state.h"
#include "platform/core/callback_awaiter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct MediaFileCacheState {
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<QTemporaryDir> folder;
    QHash<QString, QString> files;  // address → file
    std::deque<QString> order;      // addresses, oldest first
    // The fetches under way and who waits for each.
    QHash<QString, std::vector<std::function<void(std::optional<QString>)>>> inFlight;
    qint64 fetches = 0;
};

MediaFileCacheState& mediaFileCacheState() { return ProcessState::current().get<MediaFileCacheState>(); }

// The hash gives a name of fixed length in hex digits, so no character of the address reaches the
// file path.
QString mediaFileNameFor(const QUrl& url) {
    return QString::fromLatin1(QCryptographicHash::hash(url.toString().toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

bool MediaFileCache::isFetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

qint64 MediaFileCache::fetchCount() { return mediaFileCacheState().fetches; }

QCoro::Task<std::optional<QString>> MediaFileCache::fetch(QUrl url) {
    if (!isFetchable(url)) co_return std::nullopt;
    const QString key = url.toString();
    {
        auto& state = mediaFileCacheState();
        // The file is checked on disk too; if it has vanished, the address is fetched again.
        if (const auto found = state.files.find(key); found != state.files.end() && QFileInfo::exists(*found))
            co_return *found;
    }
    // A second ask while the first fetch runs waits for it rather than fetching again.
    if (mediaFileCacheState().inFlight.contains(key)) {
        auto waiting =
            platform::awaitCallback<std::optional<QString>>([key](std::function<void(std::optional<QString>)> done) {
                mediaFileCacheState().inFlight[key].push_back(std::move(done));
            });
        std::optional<QString> shared = co_await std::move(waiting);
        co_return shared;
    }
    auto& state = mediaFileCacheState();
    // The entry must exist before the wait below, as it is what makes later asks join instead of
    // fetching.
    state.inFlight.insert(key, {});
    if (!state.http) state.http = std::make_unique<HttpClient>();
    if (!state.folder) state.folder = std::make_unique<QTemporaryDir>();
    ++state.fetches;
    auto getting = state.http->get(url, HttpClient::Limits{kTimeoutMs, kMaxDownloadBytes});
    const HttpResult result = co_await std::move(getting);
    // Looked up again because other code ran during the wait.
    auto& after = mediaFileCacheState();
    std::optional<QString> path;
    if (result.ok() && !result.body.isEmpty() && after.folder && after.folder->isValid()) {
        const QString file = after.folder->filePath(mediaFileNameFor(url));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // Access is narrowed before any content is written.
            out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // After a short write the path stays empty, and the partial file is removed below.
            if (out.write(result.body) == result.body.size()) path = file;
            out.close();
        }
        if (path) {
            after.files.insert(key, *path);
            after.order.push_back(key);
            // Age counts from the download, not from the last use: the ninth file removes the
            // first, so a path given out earlier can stop existing.
            while (int(after.order.size()) > kMaxFiles) {
                const QString oldest = after.order.front();
                after.order.pop_front();
                QFile::remove(after.files.take(oldest));
            }
        } else {
            QFile::remove(file);
        }
    }
    // Taken out before the callbacks run, so one that asks for the same address again does not
    // join a finished fetch.
    const auto waiters = after.inFlight.take(key);
    for (const auto& done : waiters) done(path);
    co_return path;
}
