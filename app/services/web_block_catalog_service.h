#pragma once

#include "app/model/web_block_category.h"

#include <QString>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class HttpClient;

// The catalogue of web-site categories a mode may block or allow: one manifest file
// shared by every family, fetched over HTTP from the address in the build
// environment's "webBlockManifestUrl" (a storage download address with its token,
// never logged). The last good copy is kept in the preferences, so the catalogue
// shows without a network.
class WebBlockCatalogService {
public:
    explicit WebBlockCatalogService(HttpClient& http);

    // The fresh catalogue; the cached one when the fetch fails or gives something
    // that is not a catalogue. Never fails.
    QCoro::Task<std::vector<WebBlockCategory>> load();
    // The cached catalogue; empty when nothing is cached. Never fails.
    QCoro::Task<std::vector<WebBlockCategory>> loadCached();

    static constexpr int kFetchTimeoutMs = 15'000;
    static constexpr qint64 kMaxManifestBytes = 1024 * 1024;

private:
    // The manifest's text from a 200 answer, or none.
    QCoro::Task<std::optional<QString>> fetchRaw();

    HttpClient& http_;
};
