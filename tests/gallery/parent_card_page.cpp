/*
 * Builds one gallery page with the parent's card of a child in five situations, each beside the
 * menu its button would open. A small state struct names the rules, the balance and whether
 * location tracking is on; from it a full set of card dependencies is made, with fixed values and
 * a fixed time. The shared openers are swapped for ones that do nothing while the cards and menus
 * are built, and are put back before the page is returned.
 */
#include "app/routing/openers.h"
#include "app/utils/app_time_zone.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/full_styled_card.h"
#include "tests/gallery/gallery_registry.h"

#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QDateTime& parentCardGalleryNow() {
    // Made at the first call and not at program start, so the app's time zone is asked for when a
    // page needs it. Later calls return the same moment.
    static const QDateTime now = AppTimeZone::at(QDate(2026, 3, 10), QTime(15, 30));
    return now;
}

platform::Timestamp parentCardGalleryStamp(const QDateTime& at) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

// A source that gives one value and never changes.
template <typename T>
LiveSource<T> parentCardGalleryValue(std::optional<T> value) {
    // The listener runs before the subscription is returned, so the card has its data as soon as
    // it subscribes. An empty optional would be passed on in the same way.
    return [value = std::move(value)](std::function<void(const std::optional<T>&)> listener) {
        listener(value);
        return platform::Subscription();
    };
}

ModeRule parentCardGalleryRule(const QString& id, const QString& name, ModeRuleType type) {
    ModeRule rule = ModeRule::instance();
    rule.id = id;
    rule.name = name;
    rule.ruleType = type;
    rule.avatars = {u"a1"_s};
    // The span runs from an hour before the gallery's fixed time to two hours after it, 14:30 to
    // 17:30 around 15:30, so the rule is in force when the card asks for the time.
    rule.calendars = {Calendar::instanceDaily(parentCardGalleryStamp(parentCardGalleryNow().addSecs(-3600)),
                                              parentCardGalleryStamp(parentCardGalleryNow().addSecs(7200)))};
    return rule;
}

// Stands in for what the child is doing now, which its own page shows.
QWidget* parentCardGalleryChildCard(const QString&, QWidget* parent) {
    auto* standIn = new QLabel(u"What the child is doing now"_s, parent);
    standIn->setAlignment(Qt::AlignCenter);
    standIn->setMinimumHeight(72);
    standIn->setFont(KitFonts::regular(12));
    QPalette colours = standIn->palette();
    colours.setColor(QPalette::Window, KitColors::kSurfaceGrey);
    colours.setColor(QPalette::WindowText, KitColors::kTextSecondary);
    standIn->setPalette(colours);
    // A label does not paint its background by default; without this the Window colour set above
    // would not be seen.
    standIn->setAutoFillBackground(true);
    return standIn;
}

// No balance means it is unknown, which is not the same as zero. Location tracking is on unless a
// state turns it off.
struct ParentCardGalleryState {
    std::vector<ModeRule> rules;
    std::optional<ActivityReward> balance;
    bool locationTracking = true;
};

// The card in a state, beside the menu its button opens there.
QWidget* parentCardGalleryState(const ParentCardGalleryState& state) {
    Avatar mia = Avatar().copyWith({.id = u"a1"_s, .img = u"_CAU_007.png"_s, .name = u"Mia"_s, .userId = u"u-a1"_s});
    Account account;
    if (state.locationTracking)
        account.featuresEnabled = {AccountFeaturesExt::value(AccountFeatures::LOCATION_TRACKING)};
    FullStyledCard::Balances balances;
    // An unknown balance leaves the list without an entry for the child.
    if (state.balance) balances.push_back({u"a1"_s, *state.balance});
    FullStyledCard::Dependencies d{
        .avatars = parentCardGalleryValue<std::vector<Avatar>>(std::vector<Avatar>{mia}),
        .balances = parentCardGalleryValue<FullStyledCard::Balances>(balances),
        .modeRules = parentCardGalleryValue<std::vector<ModeRule>>(state.rules),
        .agendas = parentCardGalleryValue<std::vector<ActivitiesAgenda>>(std::vector<ActivitiesAgenda>{
            {.avatarId = u"avat_a1"_s, .forApproval = 2, .rejected = 1, .outstanding = 3, .completed = 12}}),
        .account = parentCardGalleryValue<Account>(account),
        .rulesOfAvatar = [](const std::vector<ModeRule>& rules, const QString&) { return rules; },
        .now = [] { return parentCardGalleryNow(); },
        .deleteRule = [](QString) -> QCoro::Task<bool> { co_return true; },
        .logRuleAction = {},
        .showToast = {},
        .makeChildCard = parentCardGalleryChildCard,
    };
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* card = new FullStyledCard(std::move(d), u"a1"_s);
    card->setFixedWidth(420);
    row->addWidget(card, 0, Qt::AlignTop);
    // The menu as it pops up, drawn in the page.
    QMenu* menu = card->makeMenu(nullptr);
    // A QMenu is a popup window of its own. As a plain widget under the box it can lie in the row
    // beside the card.
    menu->setWindowFlags(Qt::Widget);
    menu->setParent(box);
    // The row aligns the menu to the top but could still widen it; the fixed size keeps it as
    // large as its entries need.
    menu->setFixedSize(menu->sizeHint());
    row->addWidget(menu, 0, Qt::AlignTop);
    return box;
}

QWidget* buildParentCardGalleryPage() {
    // Every dialog of the menu has an opener here; the gallery's others stay as they were.
    Openers& openers = Openers::current();
    // This must be a copy, taken before the assignments below: openers is a reference to the
    // shared object, so changing it changes what the rest of the gallery sees.
    const Openers saved = openers;
    openers.blockDialog = [](QWidget*, const QString&) {};
    openers.accessPassDialog = [](QWidget*, const QString&) {};
    openers.editBlockDialog = [](QWidget*, const QString&, const ModeRule&) {};
    openers.editAccessPassDialog = [](QWidget*, const QString&, const ModeRule&) {};
    openers.avatarSettings = [](QWidget*, const QString&, int) {};
    openers.locationHistory = [](QWidget*, const QString&) {};
    // The rule names come from TemporaryRules and go with a matching type, RESTRICTED for the
    // block and ALLOWED for the pass.
    const ModeRule block = parentCardGalleryRule(u"b"_s, TemporaryRules::kBlockRuleName, ModeRuleType::RESTRICTED);
    const ModeRule pass = parentCardGalleryRule(u"p"_s, TemporaryRules::kAccessPassRuleName, ModeRuleType::ALLOWED);
    const ActivityReward balance(0, 2000, 7.5, 1500);
    QWidget* page = gallery::page({
        gallery::section(u"Parent's card of a child, per menu state"_s,
                         {{u"nothing in force"_s, parentCardGalleryState({.rules = {}, .balance = balance})}}),
        gallery::section(u""_s, {{u"blocked"_s, parentCardGalleryState({.rules = {block}, .balance = balance})}}),
        gallery::section(u""_s, {{u"access pass"_s, parentCardGalleryState({.rules = {pass}, .balance = balance})}}),
        gallery::section(u""_s, {{u"blocked with a pass: no pass entries"_s,
                                  parentCardGalleryState({.rules = {pass, block}, .balance = balance})}}),
        gallery::section(u""_s, {{u"balance unknown, no location tracking"_s,
                                  parentCardGalleryState({.rules = {}, .locationTracking = false})}}),
    });
    // Put back after gallery::page has returned, since the cards and their menus are made while
    // its arguments are evaluated.
    openers = saved;
    return page;
}

}  // namespace

KESTROVA_GALLERY_PAGE(parent_card, buildParentCardGalleryPage)
