/*
 * Shows the mode rules page twice: with three rules and an editor, and empty without one. The
 * lists live in controllers that stay alive as long as the page, and the page is returned only
 * after its table has finished filling. All times, for the calendars as well as the table, come
 * from one fixed moment.
 */
#include "app/ui/mode_rules/mode_rules_view.h"
#include "tests/gallery/gallery_registry.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A Friday, so the weekday calendars cover it and the weekend ones do not. As a namespace-scope
// constant it can be used in the lambdas below without being captured.
const QDateTime kRulesGalleryNow(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc());

platform::Timestamp rulesGalleryStamp() {
    return platform::Timestamp::fromMillisecondsSinceEpoch(kRulesGalleryNow.toMSecsSinceEpoch());
}

// The ids are matched against the lists in rulesGalleryPage. "r1" and "r2" name modes and avatars
// found there, while "r3" is disabled and points at a mode and a device that are in neither list.
// "r2" also has two modes and two calendars, so its cells hold more than one entry.
std::vector<ModeRule> rulesGalleryRules() {
    const Calendar daily = Calendar::instanceDaily(rulesGalleryStamp());
    return {
        ModeRule{.id = u"r1"_s,
                 .name = u"School mornings"_s,
                 .ruleType = ModeRuleType::RESTRICTED,
                 .modes = {u"m2"_s},
                 .avatars = {u"a"_s, u"b"_s},
                 .devices = {u"ALL"_s},
                 .calendars = {Calendar::instanceWeekdays(rulesGalleryStamp())}},
        ModeRule{.id = u"r2"_s,
                 .name = u"Weekend games"_s,
                 .modes = {u"m2"_s, u"m1"_s},
                 .avatars = {u"b"_s},
                 .devices = {u"d1"_s},
                 .calendars = {Calendar::instanceWeekend(rulesGalleryStamp()), daily}},
        ModeRule{.id = u"r3"_s,
                 .enabled = false,
                 .name = u"Old tablet rule"_s,
                 .modes = {u"gone"_s},
                 .avatars = {u"ALL"_s},
                 .devices = {u"gone-device"_s},
                 .calendars = {daily}},
    };
}

ModeRulesView* rulesGalleryPage(std::vector<ModeRule> list, bool withEditor) {
    auto rules = std::make_shared<ValueStreamController<std::vector<ModeRule>>>(std::move(list));
    auto avatars = std::make_shared<ValueStreamController<std::vector<Avatar>>>(std::vector<Avatar>{
        Avatar().copyWith({.id = u"a"_s, .name = u"Ann"_s}), Avatar().copyWith({.id = u"b"_s, .name = u"Ben"_s})});
    auto modes = std::make_shared<ValueStreamController<std::vector<Profile>>>(std::vector<Profile>{
        Profile().copyWith({.id = std::optional<QString>(u"m1"_s), .name = u"School"_s}),
        Profile().copyWith(
            {.id = std::optional<QString>(u"m2"_s), .name = u"Games"_s, .bgColor = QColor::fromRgba(0xFFD81B60)})});
    auto devices = std::make_shared<ValueStreamController<std::vector<Device>>>(
        std::vector<Device>{Device().copyWith({.id = u"d1"_s, .name = u"Living room PC"_s, .platform = u"win32"_s})});
    ModeRulesView::Dependencies d{.rules = liveSourceOf(*rules),
                                  .avatars = liveSourceOf(*avatars),
                                  .modes = liveSourceOf(*modes),
                                  .devices = liveSourceOf(*devices),
                                  .now = [] { return rulesGalleryStamp(); },
                                  .table = {.dateTimeNow = [] { return kRulesGalleryNow; }},
                                  .editRule = {},
                                  .addRule = {},
                                  .updateRule = {}};
    // The editor callback is set only on request, and its presence is what separates the two
    // pages: without it there is no add button. The stub returns no rule, so an edit changes
    // nothing.
    if (withEditor)
        d.editRule = [](QWidget*, const ModeRule&) -> QCoro::Task<std::optional<ModeRule>> { co_return std::nullopt; };
    auto* page = new ModeRulesView(std::move(d));
    // The sources refer to the controllers, so the connection's captures keep all four alive until
    // the page is destroyed.
    QObject::connect(page, &QObject::destroyed, [rules, avatars, modes, devices] {});
    page->setFixedSize(1200, 360);
    // Both conditions are needed: a pass may be over while rows are still being added, or the
    // reverse. The loop has no turn limit and ends only when both report that they are done.
    // Choosing a row before that could miss it.
    while (page->table()->engine().isPassRunning() || page->table()->model().isFilling())
        QCoreApplication::processEvents();
    // The first row in use: its names are chips and its switch a real control.
    if (page->table()->model().rowCount() > 0)
        page->table()->rowsView().setCurrentIndex(page->table()->model().index(0, 6));
    return page;
}

QWidget* buildModeRulesGalleryPage() {
    return gallery::page({
        gallery::section(u"Mode rules page"_s,
                         {{u"with the rule editor: names, ALL, a rule whose modes are gone; the first row in use"_s,
                           rulesGalleryPage(rulesGalleryRules(), true)}}),
        gallery::section(u"Without the rule editor"_s,
                         {{u"no add button; an account without rules"_s, rulesGalleryPage({}, false)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(mode_rules, buildModeRulesGalleryPage)
