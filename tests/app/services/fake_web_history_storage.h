#pragma once

#include "app/services/web_history_storage.h"
#include "platform/core/callback_awaiter.h"
#include "platform/core/error_codes.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

// Chunk files in memory, listed in pages with tokens, that count what is asked of them.
// Downloads can be held back until `release` (to overlap loads), and prefixes can fail.
class FakeWebHistoryStorage : public WebHistoryStorage {
public:
    struct Files {
        QMap<QString, QByteArray> bytes;  // path → content, in name order
        QHash<QString, int> lists;        // prefix → pages asked for
        QHash<QString, int> downloads;    // path → downloads asked for
        QSet<QString> failingPrefixes;
        // When set, answers every listing in place of the files (a storage that lies).
        std::function<WebHistoryListPage(const QString& prefix, const std::optional<QString>& token)> pages;
        bool holdDownloads = false;
        std::vector<std::function<void()>> held;
    };

    explicit FakeWebHistoryStorage(std::shared_ptr<Files> files) : files_(std::move(files)) {}

    QCoro::Task<platform::Expected<WebHistoryListPage>> list(QString prefix, int pageSize,
                                                             std::optional<QString> pageToken) override {
        files_->lists[prefix] += 1;
        if (files_->failingPrefixes.contains(prefix))
            co_return platform::Error{platform::errc::kUnavailable, QStringLiteral("the storage is down")};
        if (files_->pages) co_return files_->pages(prefix, pageToken);
        QStringList items;
        for (auto it = files_->bytes.constBegin(); it != files_->bytes.constEnd(); ++it)
            if (it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains(u'/')) items.append(it.key());
        const qsizetype from = pageToken ? pageToken->toLongLong() : 0;
        WebHistoryListPage page{items.mid(from, pageSize), std::nullopt};
        if (from + pageSize < items.size()) page.nextPageToken = QString::number(from + pageSize);
        co_return page;
    }

    QCoro::Task<platform::Expected<std::optional<QByteArray>>> download(QString path) override {
        files_->downloads[path] += 1;
        if (files_->holdDownloads) {
            auto held = platform::awaitCallback<bool>(
                [files = files_](std::function<void(bool)> go) { files->held.push_back([go] { go(true); }); });
            co_await std::move(held);
        }
        const auto found = files_->bytes.constFind(path);
        if (found == files_->bytes.constEnd()) co_return std::optional<QByteArray>();
        co_return std::optional<QByteArray>(*found);
    }

    // Lets every held download go on.
    static void release(Files& files) {
        for (auto& go : std::exchange(files.held, {})) go();
    }

private:
    std::shared_ptr<Files> files_;
};
