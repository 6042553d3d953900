/*
 * Finds where the extension can be had for a device and hands that address to the desktop, or
 * shows a guide when the device is not the selected one. For macOS and Windows the address is
 * sought through feedUrl, an HTTP request and downloadAddressFrom; a step that gives nothing leads
 * to a configured address. Other devices go straight to a configured store page. openStore checks
 * the final address, whatever its source.
 */
#include "app/dialogs/vantorel_install.h"

#include "app/constants/generated_environment.h"
#include "app/dialogs/how_to_fix_dialog.h"
#include "app/extensions/string_extensions.h"
#include "app/services/app_shared_preferences.h"
#include "app/utils/loc_key.h"
#include "platform/value/value_json.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_device_view"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// A missing setting gives an empty address, and strict parsing makes malformed text invalid
// instead of repairing it. isVantorelSafe refuses both, so the callers need no check of their own.
QUrl vantorelSetting(const char16_t* key) {
    const QString* text = GeneratedEnvironment::environment().value(QStringView(key)).asText();
    return text ? QUrl(*text, QUrl::StrictMode) : QUrl();
}

// Only a secure web address leaves the program: a feed could name any scheme.
bool isVantorelSafe(const QUrl& url) { return url.isValid() && url.scheme() == u"https"_s && !url.host().isEmpty(); }

}  // namespace

VantorelInstall::VantorelInstall(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

// Compares ids only, so a renamed device still matches. While no device is selected nothing
// matches, and installOrShowGuide shows the guide.
bool VantorelInstall::isCurrentDevice(const Device& device) const {
    const std::optional<Device>& selected = dependencies_.selectedDevice.currentValue();
    return selected && selected->id == device.id;
}

// Google Play is the answer for any device that is not macOS, Windows or iOS, the same split that
// storeAddress makes.
QString VantorelInstall::fixGuide(const Device& device) {
    QString place;
    if (device.isMacOS() || device.isWindows())
        place = loc(u"vantorel_store_website"_s);
    else if (device.isIos())
        place = u"App Store"_s;
    else
        place = u"Google Play"_s;
    const std::optional<QString> name = device.name.isEmpty() ? std::nullopt : std::optional<QString>(device.name);
    QString guide = loc(u"vantorel_fix_guide"_s);
    guide = StringExtensions::inject(guide, name);
    guide = StringExtensions::inject(guide, name);
    return StringExtensions::inject(guide, place);
}

QCoro::Task<bool> VantorelInstall::installOrShowGuide(QWidget* context, Device device) {
    if (isCurrentDevice(device)) {
        auto opening = openStore(std::move(device));
        co_return co_await std::move(opening);
    }
    auto showing = PopupStack::showInPopup(context, new HowToFixDialog(fixGuide(device)));
    co_await std::move(showing);
    // Says only that the guide was shown and closed, not that anything was installed.
    co_return true;
}

QCoro::Task<QUrl> VantorelInstall::storeAddress(Device device) {
    if (device.isMacOS()) {
        auto reading = appcastDownloadUrl(u"macos"_s);
        const std::optional<QUrl> feed = co_await std::move(reading);
        co_return feed ? *feed : macosFallback();
    }
    if (device.isWindows()) {
        auto reading = appcastDownloadUrl(u"windows"_s);
        const std::optional<QUrl> feed = co_await std::move(reading);
        co_return feed ? *feed : webSite();
    }
    co_return device.isIos() ? appStorePage() : googlePlayPage();
}

QCoro::Task<bool> VantorelInstall::openStore(Device device) {
    auto finding = storeAddress(std::move(device));
    const QUrl address = co_await std::move(finding);
    // A feed's address has passed this check already, but configured addresses arrive here
    // unchecked and may be empty.
    if (!isVantorelSafe(address)) {
        qWarning("Vantorel: no secure download address is configured");
        co_return false;
    }
    co_return UrlOpener::open(address, dependencies_.launcher);
}

// The word becomes part of the feed's path, so changing one points the program at another feed.
QString VantorelInstall::environmentName() {
    if (AppSharedPreferences::isProd()) return u"production"_s;
    if (AppSharedPreferences::isStaging()) return u"staging"_s;
    return u"development"_s;
}

QUrl VantorelInstall::feedUrl(const QString& platform) {
    const QString* files = GeneratedEnvironment::environment().value(u"storageUrl").asText();
    if (!files) return {};
    const QUrl host(*files);
    if (!host.isValid() || host.scheme().isEmpty() || host.authority().isEmpty()) return {};
    const QString extension = platform == u"macos"_s ? u"xml"_s : u"json"_s;
    // Only scheme and authority of the configured address are used; a path in it is dropped. "%2F"
    // is an escaped slash that keeps the rest a single path segment. In production the path ends
    // in "production%2Fmacos%2Fappcast.xml" or "production%2Fwindows%2Fappcast.json".
    const QString address = host.scheme() + u"://"_s + host.authority() + u"/distribution%2Fvantorel%2F"_s +
                            environmentName() + u"%2F"_s + platform + u"%2Fappcast."_s + extension;
    return QUrl(address, QUrl::StrictMode);
}

std::optional<QUrl> VantorelInstall::downloadAddressFrom(const QString& platform, const QByteArray& body) {
    std::optional<QString> address;
    if (platform == u"windows"_s) {
        const auto parsed = platform::parseJson(QByteArrayView(body));
        if (!parsed || !parsed->asMap()) return std::nullopt;
        const platform::Value* url = parsed->asMap()->find(u"url"_s);
        if (!url || !url->asText()) return std::nullopt;
        address = *url->asText();
    } else {
        QXmlStreamReader xml(body);
        while (!xml.atEnd() && !address) {
            // The first enclosure decides: its address ends the loop, and if it has none the whole
            // feed counts as giving nothing.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"enclosure"_s) {
                if (!xml.attributes().hasAttribute(u"url"_s)) return std::nullopt;
                address = xml.attributes().value(u"url"_s).toString();
            }
        }
        // An XML error matters only while no address is found; the loop stops at the first one and
        // does not read what follows.
        if (xml.hasError() && !address) return std::nullopt;
    }
    if (!address) return std::nullopt;
    const QUrl url(*address, QUrl::StrictMode);
    // Refusing the address here, not just in openStore, lets storeAddress still turn to its
    // fallback.
    if (!isVantorelSafe(url)) return std::nullopt;
    return url;
}

QCoro::Task<std::optional<QUrl>> VantorelInstall::appcastDownloadUrl(QString platform) {
    const QUrl feed = feedUrl(platform);
    if (feed.isEmpty()) co_return std::nullopt;
    auto getting = http_.get(feed, HttpClient::Limits{.timeoutMs = kFeedTimeoutMs, .maxBodyBytes = kFeedMaxBytes});
    const HttpResult answer = co_await std::move(getting);
    if (!answer.ok()) co_return std::nullopt;
    co_return downloadAddressFrom(platform, answer.body);
}

QUrl VantorelInstall::macosFallback() { return vantorelSetting(u"vantorelDesktopDownloadUrl"); }
QUrl VantorelInstall::appStorePage() { return vantorelSetting(u"vantorelAppStoreUrl"); }
QUrl VantorelInstall::webSite() { return vantorelSetting(u"vantorelWebSiteUrl"); }
QUrl VantorelInstall::googlePlayPage() { return vantorelSetting(u"vantorelGooglePlayUrl"); }
