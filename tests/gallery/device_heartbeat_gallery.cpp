/*
 * Builds a gallery page of heartbeat dialogs for two computers and a box, plus a bare chart that
 * is still loading. A generator makes minute-by-minute metrics counted back from a fixed minute,
 * and the dependencies hand them to the chart as soon as it subscribes. The loading example takes
 * the same dependencies but swaps in a stream that never answers.
 */
#include "app/dialogs/device/device_heartbeat_metrics_dialog.h"
#include "app/dialogs/device/heartbeat_chart.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Counted in minutes since the epoch. The 64-bit type matters: multiplied by 60000 for
// milliseconds it gives 1,740,000,000,000, far beyond 32 bits.
constexpr qint64 kHeartbeatGalleryNowMinute = 29'000'000;

// A day of a computer: in use in the afternoon, locked over lunch, nobody signed in for
// a while, and silent for the night hours before.
std::vector<AppHeartbeatMetric> heartbeatGalleryMetrics(bool box) {
    // Filled newest first, from one minute before the fixed minute back to 300 minutes before it.
    std::vector<AppHeartbeatMetric> metrics;
    for (qint64 back = 1; back <= 6 * 60; ++back) {
        qint64 state = AppHeartbeatMetric::kUnlocked;
        // Minutes 301 to 360 produce no entry at all, so being offline shows as missing data and
        // not as a state.
        if (back > 300) continue;  // offline
        // The tests run from oldest to newest, so order decides the state: 241 to 300 is the
        // signed-out or display-off hour, 151 to 240 is locked, and 1 to 150 is in use. Only that
        // last stretch reaches the gap test, which drops minutes 37, 74, 111 and 148; 185 is also
        // a multiple of 37 but stays, as locked.
        if (back > 240)
            state = box ? AppHeartbeatMetric::kDisplayDisconnected : AppHeartbeatMetric::kNoAccount;
        else if (back > 150)
            state = AppHeartbeatMetric::kLocked;
        else if (back % 37 == 0)
            continue;  // a missed minute now and then
        AppHeartbeatMetric metric;
        metric.minute = kHeartbeatGalleryNowMinute - back;
        metric.state = state;
        // A minute with nobody signed in carries no account id, which keeps the record consistent
        // with its state.
        if (state != AppHeartbeatMetric::kNoAccount) metric.accountId = u"fam"_s;
        metric.avatarId = u"kid"_s;
        metrics.push_back(metric);
    }
    return metrics;
}

HeartbeatChart::Dependencies heartbeatGalleryDependencies(bool box) {
    // Static, so the dialogs share one account and one avatar list, and both outlive the dialogs
    // that read them. They are built on the first call only, and the box flag has no effect on
    // them.
    static ValueStreamController<Account> account([] {
        Account family;
        family.accountId = u"fam"_s;
        family.name = u"Smiths"_s;
        return family;
    }());
    static ValueStreamController<std::vector<Avatar>> avatars(std::vector<Avatar>{[] {
        Avatar kid;
        kid.id = u"kid"_s;
        kid.name = u"Mia"_s;
        return kid;
    }()});
    // The stream calls back before it returns its empty subscription, so the data is there without
    // waiting for the event loop. The clock stands 20 seconds into the fixed minute, which makes
    // the newest metric belong to the last full minute.
    return {
        .streamApp =
            [box](const QString&, platform::Timestamp, HeartbeatChart::OnMetrics onMetrics) {
                onMetrics(heartbeatGalleryMetrics(box));
                return platform::Subscription();
            },
        .now =
            [] { return platform::Timestamp::fromMillisecondsSinceEpoch(kHeartbeatGalleryNowMinute * 60000 + 20000); },
        .friendlyTime = [](const platform::Timestamp& t) { return t.toDateTime().toString(u"h:mm AP"_s); },
        .account = liveSourceOf(account),
        .avatars = liveSourceOf(avatars),
        .makeChart = {},
    };
}

// The platform string also picks the metrics: only "kestrova box" gets the display-off hour.
// Without a selection the chart is left as built.
QWidget* heartbeatGalleryDialog(const QString& platform, const QString& name, std::optional<int> selected) {
    Device device;
    device.id = u"d"_s;
    device.name = name;
    device.platform = platform;
    auto* dialog =
        new DeviceHeartbeatMetricsDialog(device, heartbeatGalleryDependencies(platform == u"kestrova box"_s));
    dialog->setFixedSize(720, 430);
    if (selected) dialog->chart()->chart()->select(*selected);
    return dialog;
}

QWidget* heartbeatGalleryLoading() {
    HeartbeatChart::Dependencies dependencies = heartbeatGalleryDependencies(false);
    // Returns without ever calling back, which holds the chart in its loading state for as long as
    // it is shown.
    dependencies.streamApp = [](const QString&, platform::Timestamp, HeartbeatChart::OnMetrics) {
        return platform::Subscription();
    };
    auto* chart = new GeneralHeartbeatChart(std::move(dependencies), u"d"_s);
    chart->setFixedSize(672, 200);
    return chart;
}

QWidget* buildDeviceHeartbeatGallery() {
    return gallery::page({
        gallery::section(u"Computer"_s,
                         {{u"in use, selected"_s, heartbeatGalleryDialog(u"darwin"_s, u"Family Mac"_s, 330)},
                          {u"nobody signed in, selected"_s, heartbeatGalleryDialog(u"win32"_s, u"Dad's PC"_s, 100)}}),
        gallery::section(u"Box and loading"_s, {{u"box, display off, selected"_s,
                                                 heartbeatGalleryDialog(u"kestrova box"_s, u"Living room"_s, 90)},
                                                {u"loading"_s, heartbeatGalleryLoading()}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(device_heartbeat, buildDeviceHeartbeatGallery)
