/*
 * Fetches the manifest text over HTTP, checks its outline, stores it in the preferences and parses
 * it into categories. load() drives this: a fetch that gives no text and a text of the wrong shape
 * both lead to loadCached(). The raw text is what is stored, so fresh and cached catalogues go
 * through the same parser.
 */
#include "app/services/web_block_catalog_service.h"

#include "app/constants/generated_environment.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/services/start_logged.h"
#include "app/utils/http_client.h"
#include "platform/value/value_json.h"

using namespace Qt::StringLiterals;

namespace {

// Whether a text has the manifest's shape: a JSON object whose "categories" is a list.
// Only such a text replaces the last good copy; a damaged answer must not wipe it.
bool isWebBlockManifestText(const QString& text) {
    const auto json = platform::parseJson(QStringView(text));
    if (!json || !json->isMap()) return false;
    const platform::Value* categories = json->asMap()->find(u"categories");
    // The entries are not looked at: {"categories":[]} passes and becomes the new stored copy.
    return categories && categories->isList();
}

}  // namespace

WebBlockCatalogService::WebBlockCatalogService(HttpClient& http) : http_(http) {}

QCoro::Task<std::optional<QString>> WebBlockCatalogService::fetchRaw() {
    const QString* address = GeneratedEnvironment::environment().value(u"webBlockManifestUrl").asText();
    // A build without an address is treated like a failed fetch, with no request made.
    if (!address || address->isEmpty()) co_return std::nullopt;
    auto request = http_.get(QUrl(*address), HttpClient::Limits{kFetchTimeoutMs, kMaxManifestBytes});
    const HttpResult result = co_await std::move(request);
    if (!result.ok()) co_return std::nullopt;
    co_return QString::fromUtf8(result.body);
}

QCoro::Task<std::vector<WebBlockCategory>> WebBlockCatalogService::load() {
    auto fetching = fetchRaw();
    const std::optional<QString> raw = co_await std::move(fetching);
    if (!raw || !isWebBlockManifestText(*raw)) {
        auto cached = loadCached();
        co_return co_await std::move(cached);
    }
    // Not awaited: the categories are returned without waiting for the write, whose failure is
    // only logged.
    startLogged(AppSharedPreferences::instance().setWebBlockManifest(*raw), LogService::instance(),
                u"Storing the web-block catalogue"_s,
                platform::ValueMap{{u"methodName"_s, u"load"_s}, {u"className"_s, u"WebBlockCatalogService"_s}});
    co_return parseWebBlockManifest(*raw);
}

QCoro::Task<std::vector<WebBlockCategory>> WebBlockCatalogService::loadCached() {
    auto reading = AppSharedPreferences::instance().getWebBlockManifest();
    const auto cached = co_await std::move(reading);
    // Either the read failed or it worked and found nothing stored; both give an empty list.
    if (!cached || !*cached) co_return std::vector<WebBlockCategory>{};
    co_return parseWebBlockManifest(**cached);
}
