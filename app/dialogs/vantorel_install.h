#pragma once

#include "app/model/device.h"
#include "app/utils/http_client.h"
#include "app/utils/read_only_stream.h"
#include "app/widget/url_opener.h"

#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

// What the device screens' "get Vantorel" action does: on this computer it opens the
// browser extension's download; for another device it shows a guide of what to install
// there and where. The desktop download address comes from the extension's update feed
// for this build's environment; every failure of the feed gives the configured fallback.
class VantorelInstall {
public:
    struct Dependencies {
        // The device record of the computer the program runs on.
        ReadOnlyStream<Device> selectedDevice;
        // Hands an address to the desktop; the desktop's own when empty.
        UrlOpener::Launcher launcher;
    };

    // What the feed may cost.
    static constexpr int kFeedTimeoutMs = 10000;
    static constexpr qint64 kFeedMaxBytes = 256 * 1024;

    explicit VantorelInstall(Dependencies dependencies);

    bool isCurrentDevice(const Device& device) const;
    // The download on this computer, the guide dialog over `context` for another device
    // (done when it closes). False when the download could not be handed to the desktop.
    QCoro::Task<bool> installOrShowGuide(QWidget* context, Device device);
    static QString fixGuide(const Device& device);
    // Opens the device's download address; false when it could not be handed on.
    QCoro::Task<bool> openStore(Device device);
    // The address `openStore` opens for the device.
    QCoro::Task<QUrl> storeAddress(Device device);

    // "production", "staging" or "development".
    static QString environmentName();
    // The feed of `platform` ("macos" or "windows"), or an empty address without a file host.
    static QUrl feedUrl(const QString& platform);
    // The download address that a feed's answer gives, when it gives a safe one.
    static std::optional<QUrl> downloadAddressFrom(const QString& platform, const QByteArray& body);
    // The configured fallbacks, empty when not set.
    static QUrl macosFallback();
    static QUrl appStorePage();
    static QUrl webSite();
    static QUrl googlePlayPage();

private:
    QCoro::Task<std::optional<QUrl>> appcastDownloadUrl(QString platform);

    Dependencies dependencies_;
    HttpClient http_;
};
