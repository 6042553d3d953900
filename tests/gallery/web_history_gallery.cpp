/*
 * Builds a web history page from four invented visits: the table itself, plus the detail panel of
 * one allowed and one blocked visit. Two views are created from the same helper, one to be
 * displayed and one used only to make the details. Both are shown and given time to load their
 * rows before anything is taken from them. The clock is fixed, so the ages and dates do not drift
 * from run to run.
 */
#include "app/ui/mobile_settings/mobile_web_history_view.h"
#include "app/utils/value_stream_controller.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The live values one gallery panel follows, gone with it.
struct WebHistoryGalleryFeeds : QObject {
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<bool> manager{true};
    ValueStreamController<bool> staff{false};
};

// Visit times are counted back from this instant, and the view is given it as its current time
// too, so "today" always includes them.
const QDateTime kWebHistoryGalleryNow(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());

WebHistoryRecord webHistoryGalleryVisit(const QString& domain, const QString& avatarId, qint64 minutesAgo,
                                        std::vector<std::pair<QString, qint64>> pages, bool blocked,
                                        std::optional<QString> category) {
    WebHistoryRecord record;
    record.domain = domain;
    record.avatarId = avatarId;
    record.modeId = u"school"_s;
    record.deviceId = u"mac"_s;
    record.blocked = blocked;
    record.category = std::move(category);
    // Pages are laid out one after another with five seconds between them. The Volcano visit, 40
    // minutes ago, starts at 11:20:00; its first page lasts 320 s, to 11:25:20, and the second
    // runs from 11:25:25 to 11:27:45.
    qint64 at = kWebHistoryGalleryNow.toMSecsSinceEpoch() - minutesAgo * 60'000;
    record.start = at;
    for (const auto& [path, seconds] : pages) {
        record.pages.push_back({.start = at, .end = at + seconds * 1000, .url = u"https://"_s + domain + path,
                                .title = path == u"/"_s ? QString() : u"Page "_s + path.mid(1)});
        at += seconds * 1000 + 5000;
    }
    // The cursor already includes the gap after the last page, so the visit ends five seconds
    // after that page does.
    record.end = at;
    return record;
}

// The order matters, because the page builder picks the blocked and the allowed visit by index.
// The member "gone" is deliberately absent from the avatars the view receives, which covers a
// visit whose member cannot be found.
std::vector<WebHistoryRecord> webHistoryGalleryVisits() {
    return {webHistoryGalleryVisit(u"en.wikipedia.org"_s, u"kid"_s, 40,
                                   {{u"/wiki/Volcano"_s, 320}, {u"/wiki/Magma?lang=en"_s, 140}}, false, u"Education"_s),
            webHistoryGalleryVisit(u"games.example.com"_s, u"kid"_s, 70, {{u"/"_s, 4}}, true, u"Games"_s),
            webHistoryGalleryVisit(u"video.example.org"_s, u"teen"_s, 95,
                                   {{u"/watch?v=42"_s, 900}, {u"/watch?v=43"_s, 600}, {u"/"_s, 30}}, false,
                                   std::nullopt),
            webHistoryGalleryVisit(u"news.example.net"_s, u"gone"_s, 130, {{u"/today"_s, 75}}, false, u"News"_s)};
}

MobileWebHistoryView* webHistoryGalleryPage() {
    auto* feeds = new WebHistoryGalleryFeeds;
    Profile school;
    school.id = u"school"_s;
    school.name = u"School"_s;
    feeds->modes.add(std::vector<Profile>{school});
    Device mac;
    mac.id = u"mac"_s;
    mac.name = u"Laptop"_s;
    feeds->devices.add(std::vector<Device>{mac});
    feeds->avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"kid"_s, .name = u"Tim"_s}),
                                           Avatar().copyWith({.id = u"teen"_s, .name = u"Zoe"_s})});
    MobileWebHistoryView::Dependencies d;
    d.facts = {.isSuperAdmin = liveSourceOf(feeds->staff),
               .isManager = liveSourceOf(feeds->manager),
               .accountId = {},
               .logError = {}};
    d.avatars = liveSourceOf(feeds->avatars);
    d.modes = liveSourceOf(feeds->modes);
    d.devices = liveSourceOf(feeds->devices);
    d.now = [] { return platform::Timestamp::fromMillisecondsSinceEpoch(kWebHistoryGalleryNow.toMSecsSinceEpoch()); };
    // Delivers the rows at once, before the subscription is returned, and whatever the date range.
    // The subscription has nothing to cancel.
    d.history = [](const TableDateRange&, MobileWebHistoryView::OnRows onRows) -> std::optional<platform::Subscription> {
        onRows(webHistoryGalleryVisits());
        return platform::Subscription([] {});
    };
    d.openUrl = [](const QUrl&) { return true; };
    d.copyText = [](const QString&) {};
    d.table.dateTimeNow = [] { return kWebHistoryGalleryNow; };
    auto* page = new MobileWebHistoryView(std::move(d));
    feeds->setParent(page);
    page->setFixedSize(1100, 420);
    return page;
}

QWidget* buildWebHistoryGalleryPage() {
    MobileWebHistoryView* page = webHistoryGalleryPage();
    page->show();
    // The table pointer is tested first because the view may not have created it yet; the wait is
    // then for the full number of visits.
    gallery::settle(
        [page] { return page->table() && page->table()->model().rowCount() == int(webHistoryGalleryVisits().size()); });
    MobileWebHistoryView* owner = webHistoryGalleryPage();
    owner->show();
    gallery::settle([owner] { return owner->table() && owner->table()->model().rowCount() > 0; });
    // Index 1 is the blocked games visit, index 2 the allowed video visit with three pages and no
    // category.
    QWidget* blocked = owner->makeDetail(webHistoryGalleryVisits()[1]);
    QWidget* allowed = owner->makeDetail(webHistoryGalleryVisits()[2]);
    owner->hide();
    for (QWidget* detail : {blocked, allowed}) detail->setFixedSize(560, 420);
    QWidget* shown = gallery::page(
        {gallery::section(u"Table"_s, {{u"today"_s, page}}),
         gallery::section(u"Detail"_s, {{u"allowed"_s, allowed}, {u"blocked"_s, blocked}})});
    // The page the details were made from goes with the gallery page.
    owner->setParent(shown);
    // An explicit hide keeps this child from appearing when the gallery page is shown, since Qt
    // otherwise shows children along with their parent.
    owner->hide();
    return shown;
}

}  // namespace

KESTROVA_GALLERY_PAGE(web_history, buildWebHistoryGalleryPage)
