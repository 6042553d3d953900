/*
 * Builds gallery examples of the activity template catalogue: the whole activities page opened on
 * that tab, the tab alone with two rows ticked, and the tab with no templates. The widgets read
 * from value streams in one shared state object, wired in through their Dependencies structs, and
 * take the time from a constant. Each builder fills the global openers, creates its widget, gives
 * it a fixed size and then runs the event loop until the table has finished its work, so the
 * gallery receives a filled table.
 */
#include "app/routing/openers.h"
#include "app/ui/activities/activities_screen_mobile_web.h"
#include "app/ui/activities/template_catalogue_tab.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QTabBar>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// A fixed instant keeps anything worked out from the current time the same on every run.
const QDateTime kCatalogueGalleryNow(QDate(2026, 12, 17), QTime(17, 0), QTimeZone::utc());

// The user id is derived from the member id, so k1 belongs to user u-k1.
Avatar catalogueGalleryMember(const QString& id, const QString& name, UserType type) {
    return Avatar().copyWith({.id = id, .groupId = u"g"_s, .name = name, .userId = u"u-"_s + id, .userType = type});
}

// Takes plain member ids and turns them into the prefixed form the template stores: k1 becomes
// avat_k1. The id without the prefix must match a member in the avatars stream.
ActivityTemplate catalogueGalleryItem(const QString& id, const QString& name, const QStringList& members, qint64 tokens,
                                      qint64 gems, const QStringList& checklist = {}, const QString& description = {},
                                      const QStringList& tags = {}) {
    ActivityTemplate item;
    item.id = id;
    item.templateContent.name = name;
    item.templateContent.description = description;
    // Steps of a template carry no ticked state, hence the empty optional.
    for (const QString& step : checklist) item.templateContent.checklist.push_back({step, std::nullopt});
    for (const QString& member : members) item.linkedSmartIds.append(u"avat_"_s + member);
    // The reward takes gems second and tokens fourth, the reverse of this function's parameters:
    // the dishwasher's 5 tokens and 1 gem become (0, 1, 0, 5).
    item.reward = ActivityReward(0, double(gems), 0, double(tokens));
    item.tags = tags;
    return item;
}

Account catalogueGalleryAccount() {
    Account account;
    account.name = u"The Smiths"_s;
    return account;
}

// The live values the gallery's pages follow, kept for the life of the process.
struct CatalogueGalleryState {
    ValueStreamController<Account> account{catalogueGalleryAccount()};
    ValueStreamController<std::vector<Avatar>> avatars{
        std::vector<Avatar>{catalogueGalleryMember(u"mom"_s, u"Mom"_s, UserType::ACCOUNT_MANAGER),
                            catalogueGalleryMember(u"k1"_s, u"Mia"_s, UserType::CHILD),
                            catalogueGalleryMember(u"k2"_s, u"Leo"_s, UserType::CHILD),
                            catalogueGalleryMember(u"k3"_s, u"Ava"_s, UserType::TRUSTED_CHILD)}};
    ValueStreamController<std::vector<ActivityTemplate>> templates{std::vector<ActivityTemplate>{
        catalogueGalleryItem(u"t1"_s, u"Empty the dishwasher"_s, {u"k1"_s, u"k2"_s}, 5, 1,
                             {u"Plates"_s, u"Glasses"_s, u"Cutlery"_s}, u"Put everything back where it **belongs**"_s,
                             {u"kitchen"_s}),
        catalogueGalleryItem(u"t2"_s, u"Practise the piano"_s, {u"k2"_s}, 10, 0,
                             {u"Scales"_s, u"Etude"_s, u"New piece"_s, u"Sight reading"_s, u"Play for fun"_s},
                             u"Half an hour a day keeps the teacher happy: scales first, then the etude from "
                             u"last week, then the new piece, slowly."_s,
                             {u"music"_s, u"daily"_s}),
        catalogueGalleryItem(u"t3"_s, u"Walk the dog"_s, {}, 4, 1),
        catalogueGalleryItem(u"t4"_s, u"Homework"_s, {u"k1"_s, u"k2"_s, u"k3"_s}, 8, 2, {u"Maths"_s},
                             u"Before any screen time"_s, {u"school"_s})}};
    // A stream of its own for the empty example, so the tabs that follow the filled list are not
    // affected.
    ValueStreamController<std::vector<ActivityTemplate>> none{std::vector<ActivityTemplate>{}};
};

CatalogueGalleryState& catalogueGalleryState() {
    // Allocated once and never deleted, so the streams outlive every widget that follows them,
    // even during shutdown.
    static auto* state = new CatalogueGalleryState;
    return *state;
}

// Both widget builders call this first. The openers are global, so calling it again just replaces
// the handlers with equal ones. They return false and open nothing.
void catalogueGalleryFillOpeners() {
    // The row button and the add button show once their targets exist.
    Openers::current().templateEditor = [](QWidget*, const ActivityTemplate&) -> QCoro::Task<bool> { co_return false; };
    Openers::current().activityEditor = [](QWidget*, const Activity&) -> QCoro::Task<bool> { co_return false; };
}

// Only the templates differ between the examples; members and account come from the shared state,
// so the empty tab still belongs to a full family.
TemplateCatalogueTab::Dependencies catalogueGalleryDependencies(
    ValueStreamController<std::vector<ActivityTemplate>>& templates) {
    CatalogueGalleryState& state = catalogueGalleryState();
    TemplateCatalogueTab::Dependencies d;
    d.templates = liveSourceOf(templates);
    d.avatars = liveSourceOf(state.avatars);
    d.account = liveSourceOf(state.account);
    d.isManager = [] { return true; };
    d.table = {.dateTimeNow = [] { return kCatalogueGalleryNow; }};
    return d;
}

// Blocks while the table runs a pass, fills its rows or counts its selection, handling events
// meanwhile because that work needs the event loop to move on. It returns only when all three are
// idle.
void catalogueGallerySettle(TemplateCatalogueTab* tab) {
    while (tab->table()->engine().isPassRunning() || tab->table()->model().isFilling() ||
           tab->table()->engine().isSelectionCounting())
        QCoreApplication::processEvents();
}

QWidget* catalogueGalleryTab(ValueStreamController<std::vector<ActivityTemplate>>& templates,
                             const QStringList& ticked = {}) {
    catalogueGalleryFillOpeners();
    auto* tab = new TemplateCatalogueTab(catalogueGalleryDependencies(templates), {});
    tab->setFixedSize(1180, 460);
    catalogueGallerySettle(tab);
    // Rows are ticked after the first settling, when the table is filled. Ticking starts a new
    // count, so the tab has to settle again before it is shown.
    for (const QString& id : ticked) tab->table()->engine().toggleRowSelection(id, true);
    catalogueGallerySettle(tab);
    return tab;
}

// The whole page on its catalogue tab, as a manager opens it.
QWidget* catalogueGalleryPage() {
    catalogueGalleryFillOpeners();
    CatalogueGalleryState& state = catalogueGalleryState();
    ActivitiesScreenMobileWeb::Dependencies d;
    d.account = liveSourceOf(state.account);
    d.avatars = liveSourceOf(state.avatars);
    d.isManager = [] { return true; };
    d.agenda.table = {.dateTimeNow = [] { return kCatalogueGalleryNow; }};
    // Captures nothing and fetches the shared state when called, so it does not matter when the
    // page decides to create the tab.
    d.makeCatalogueTab = [](const ActivitiesScreenArguments& arguments, QWidget* parent) -> QWidget* {
        return new TemplateCatalogueTab(catalogueGalleryDependencies(catalogueGalleryState().templates), arguments,
                                        parent);
    };
    auto* page = new ActivitiesScreenMobileWeb(std::move(d), {});
    page->setFixedSize(1180, 520);
    // Index 3 is the fourth tab, the catalogue. Reordering the page's tabs means changing this
    // number.
    if (page->tabs()) page->tabs()->tabBar()->setCurrentIndex(3);
    // Looked up after the switch, so a tab created by that switch is found too.
    if (auto* tab = page->findChild<TemplateCatalogueTab*>()) catalogueGallerySettle(tab);
    return page;
}

QWidget* buildActivitiesCatalogueGalleryPage() {
    CatalogueGalleryState& state = catalogueGalleryState();
    return gallery::page({
        gallery::section(u"Catalogue tab"_s, {{u"the page on its catalogue tab"_s, catalogueGalleryPage()},
                                              {u"two ticked: the delete button counts them"_s,
                                               catalogueGalleryTab(state.templates, {u"t1"_s, u"t3"_s})},
                                              {u"empty"_s, catalogueGalleryTab(state.none)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(activities_catalogue, buildActivitiesCatalogueGalleryPage)
