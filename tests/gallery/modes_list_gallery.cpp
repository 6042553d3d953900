/*
 * Builds the gallery page of the modes list, once with four modes and once for an account without
 * any. The sample modes and two avatars go into stream controllers that feed the page through live
 * sources, and a fixed Friday morning serves as the clock. The table fills through the event loop,
 * so the page is returned only after that work has ended, and a row can be made current only then.
 */
#include "app/ui/mobile_modes/modes_screen_mobile_web.h"
#include "tests/gallery/gallery_registry.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A Friday morning.
const QDateTime kModesGalleryNow(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc());

// The id and name arguments replace whatever changes holds for them. Fields that the caller leaves
// unset keep the values of a default Profile.
Profile modesGalleryMode(const QString& id, const QString& name, Profile::Changes changes) {
    changes.id = std::optional<QString>(id);
    changes.name = name;
    return Profile().copyWith(changes);
}

std::vector<Profile> modesGalleryModes() {
    const QStringList school{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s};
    Allowances limited = ProfileFields().allowances;
    // Starting from the default allowances changes Friday alone. The limit is 7200 seconds, and
    // the fixed clock stands on a Friday, so it is the limit of the day shown.
    limited.fri.limitSeconds = 2 * 3600;
    // Between them the modes cover different cells. At 09:00 on Friday the clock is inside
    // School's first slot, 07:00 to 12:00, while Free time has only a weekend slot, from 00:00 to
    // 00:00. The multipliers 2.0, 0.0 and 0.5 are each used once, and Holidays is blocked and has
    // neither links nor slots.
    return {
        modesGalleryMode(u"m1"_s, u"School"_s,
                         {.linkedSmartIds = QStringList{u"avat_a"_s, u"avat_b"_s},
                          .timeSlots = std::vector<TimeSlot>{TimeSlot(school, u"07:00:00"_s, u"12:00:00"_s, u"a"_s),
                                                             TimeSlot(school, u"14:00:00"_s, u"17:30:00"_s, u"b"_s)},
                          .icon = 0xe80c,
                          .bgColor = QColor::fromRgba(0xFF1565C0),
                          .simpleAllowApps = true}),
        modesGalleryMode(u"m2"_s, u"Games and videos after homework"_s,
                         {.allowances = limited,
                          .linkedSmartIds = QStringList{u"avat_b"_s},
                          .multiplier = 2.0,
                          .bgColor = QColor::fromRgba(0xFFD81B60),
                          .restrictApps = true}),
        modesGalleryMode(u"m3"_s, u"Free time"_s,
                         {.linkedSmartIds = QStringList{u"acc_fam"_s},
                          .multiplier = 0.0,
                          .timeSlots = std::vector<TimeSlot>{TimeSlot(QStringList{u"sat"_s, u"sun"_s}, u"00:00:00"_s,
                                                                      u"00:00:00"_s, u"all"_s)},
                          .bgColor = QColor::fromRgba(0xFF2E7D32)}),
        modesGalleryMode(u"m4"_s, u"Holidays"_s, {.blocked = true, .multiplier = 0.5}),
    };
}

// The page over streams it keeps, its table settled; `hovered` puts the first row in use.
ModesScreenMobileWeb* modesGalleryPage(std::vector<Profile> list, bool inUse) {
    auto modes = std::make_shared<ValueStreamController<std::vector<Profile>>>(std::move(list));
    auto avatars = std::make_shared<ValueStreamController<std::vector<Avatar>>>(std::vector<Avatar>{
        Avatar().copyWith({.id = u"a"_s, .name = u"Ann"_s}), Avatar().copyWith({.id = u"b"_s, .name = u"Ben"_s})});
    auto* page = new ModesScreenMobileWeb(
        {.modes = liveSourceOf(*modes),
         .avatars = liveSourceOf(*avatars),
         .dateTimeNow = [] { return kModesGalleryNow; },
         .now = [] { return platform::Timestamp::fromMillisecondsSinceEpoch(kModesGalleryNow.toMSecsSinceEpoch()); },
         .table = {.dateTimeNow = [] { return kModesGalleryNow; }},
         .updateMode = {},
         .lastModeCheck = {},
         .createMode = [](QWidget*) -> QCoro::Task<std::optional<Openers::CreatedMode>> { co_return std::nullopt; },
         .openMode = {},
         .showToast = {}});
    // The live sources are made from references to the controllers. This connection holds the
    // shared pointers so that both outlive this function and stay until the page is destroyed.
    QObject::connect(page, &QObject::destroyed, [modes, avatars] {});
    page->setFixedSize(1100, 480);
    // The engine's pass and the filling of the model both need the event loop to go on. Both must
    // be over, since a finished pass can still leave rows to be filled in.
    while (page->table()->engine().isPassRunning() || page->table()->model().isFilling())
        QCoreApplication::processEvents();
    // Rows exist only after the loop above. The row count guards the empty list, which has no
    // index to select. The current cell is row 0, column 4, so the fifth column of the first row.
    if (inUse && page->table()->model().rowCount() > 0)
        page->table()->rowsView().setCurrentIndex(page->table()->model().index(0, 4));
    return page;
}

QWidget* buildModesListGalleryPage() {
    return gallery::page({
        gallery::section(u"Modes list"_s,
                         {{u"four modes, the first row in use"_s, modesGalleryPage(modesGalleryModes(), true)}}),
        gallery::section(u"Empty"_s, {{u"an account without modes"_s, modesGalleryPage({}, false)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(modes_list, buildModesListGalleryPage)
