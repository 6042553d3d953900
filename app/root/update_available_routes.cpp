/*
 * Downloads the web site's versions page, has the entry for this build parsed out of it, and wires
 * that check into the update banner. The fetch tests the address, then the transport, then the
 * HTTP status, and a failure at one of these steps is reported and ends in a default status
 * instead of an exception. The site and build flavour are read once, when the dependencies are
 * built, and reused by later checks.
 */
#include "app/root/update_available_routes.h"

#include "app/bridge/desktop_native_bridge.h"
#include "app/constants/generated_environment.h"
#include "app/desktop/desktop_service.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/log_service.h"
#include "app/utils/http_client.h"
#include "app/utils/secure_platform.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/url_opener.h"

#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

// The parameters are taken by value because the coroutine suspends while the request runs, and
// references to the caller's objects could dangle by then.
QCoro::Task<DesktopVersionStatus> UpdateAvailableRoutes::fetchVersionStatus(QUrl site, bool isProd,
                                                                           std::function<void(const QString&)> log) {
    const QString platform = DesktopVersionStatus::platformValue(isProd);
    const QString scheme = site.scheme().toLower();
    // An empty address fails here, and so does one without a scheme: "example.com/x" parses as a
    // bare path and has no host.
    if (!site.isValid() || site.host().isEmpty() || (scheme != u"http"_s && scheme != u"https"_s)) {
        if (log) log(u"Error parsing HTML to get app version for platform "_s + platform + u": no web site address"_s);
        co_return DesktopVersionStatus();
    }
    // Cutting the trailing slashes keeps the joined path free of doubled ones: "/app//" becomes
    // "/app/versions/", and "/" becomes "/versions/".
    QString path = site.path();
    while (path.endsWith(u'/')) path.chop(1);
    site.setPath(path + u"/versions/"_s);
    // The client is a local of the coroutine, so it stays alive across the await below.
    auto client = std::make_shared<HttpClient>();
    auto getting = client->get(site, HttpClient::Limits{.timeoutMs = kVersionsTimeoutMs, .maxBodyBytes = kVersionsMaxBytes});
    const HttpResult result = co_await std::move(getting);
    // A status of 0 counts as no answer even when no failure was flagged.
    if (result.failure != HttpResult::Failure::None || result.status == 0) {
        if (log)
            log(u"Error parsing HTML to get app version for platform "_s + platform + u": "_s +
                (result.failure == HttpResult::Failure::TooLarge  ? u"the page is too large"_s
                 : result.failure == HttpResult::Failure::TimedOut ? u"no answer in time"_s
                                                                   : u"no answer"_s));
        co_return DesktopVersionStatus();
    }
    // Nothing but 200 is accepted, so a 204 also ends in the default status.
    if (result.status != 200) {
        if (log) log(u"HTTP request failed with status "_s + QString::number(result.status));
        co_return DesktopVersionStatus();
    }
    co_return DesktopVersionStatus::fromVersionsPage(result.body, platform);
}

DesktopUpdateAvailable::Dependencies UpdateAvailableRoutes::updateAvailable(GlobalsProvider& container) {
    // The check may answer after the program has closed its services.
    QPointer<LogService> log(&container.logService());
    const bool isProd = AppSharedPreferences::isProd();
    // The text may be missing. The lambda then holds an empty QUrl, which fetchVersionStatus
    // refuses with a log line, so the check needs no special case here.
    const QString* site = GeneratedEnvironment::environment().value(u"websiteUrl").asText();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .installedVersion = AppSharedPreferences::appVersion(),
        .isProd = isProd,
        .buildType = AppSharedPreferences::buildType(),
        .fetchStatus = [log, isProd, site = site ? QUrl(*site) : QUrl()] {
            return fetchVersionStatus(site, isProd, [log](const QString& message) {
                if (log) log->warnN(message);
            });
        },
        .stopRelaunchAgent =
            [&container] {
                // Outside macOS, or without a host, there is no agent to ask and the step is
                // skipped.
                if (!SecurePlatform::isMacOS()) return;
                DesktopService* desktop = container.desktopServiceIfProvided();
                if (!desktop) return;
                // Not awaited: the download opens at once.
                auto stopping = desktop->desktopNativeBridge().stopMonitoringBackgroundProcess();
                (void)stopping;
            },
        .openUrl = [](const QUrl& url) { return UrlOpener::open(url); },
        .showWarning =
            [&container](const QString& text) {
                TopToast::show(container.toastOverlay(), {.text = text, .type = ToastType::WARNING});
            },
    };
}

QWidget* UpdateAvailableRoutes::makeUpdateAvailable(GlobalsProvider& container, QWidget* parent) {
    return new DesktopUpdateAvailable(updateAvailable(container), parent);
}
