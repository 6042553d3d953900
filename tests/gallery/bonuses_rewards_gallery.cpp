/*
 * Builds sample bonus and reward dialogs and pages on canned data, so that their looks can be
 * viewed without a backend. The editors and pages read their lists from one shared state object,
 * created on first use and reached through live sources. The editor builders make dialogs from
 * plain values, and some dialogs then have their field checks run by hand to bring up the
 * messages. The page builders create a table screen and pump the event loop until the table has
 * settled before handing it back. Three registrations at the end connect the builders to the
 * gallery.
 */
#include "app/dialogs/bonus/bonus_dialog.h"
#include "app/dialogs/reward/reward_dialog.h"
#include "app/ui/bonuses/bonuses_screen_mobile_web.h"
#include "app/ui/rewards/rewards_screen_mobile_web.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_field.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// A fixed clock for both table screens, in UTC, so that what they draw does not depend on the day
// or the machine's time zone. The lambdas that return it need no capture because it has static
// storage.
const QDateTime kBonusesGalleryNow(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc());

// The picture is optional and taken by value so that it can be moved into the bonus; the other
// texts are copied from references. Fields not listed here, such as the localized name, keep the
// defaults of Bonus.
Bonus bonusesGalleryBonus(const QString& id, const QString& name, qint64 tokens, qint64 gems,
                          const QString& description, std::optional<QString> img = std::nullopt) {
    Bonus bonus;
    bonus.id = id;
    bonus.name = name;
    bonus.multiplierTokens = tokens;
    bonus.multiplierGems = gems;
    bonus.description = description;
    bonus.img = std::move(img);
    return bonus;
}

Reward bonusesGalleryReward(const QString& id, const QString& name, qint64 tokens, qint64 gems) {
    Reward reward;
    reward.id = id;
    reward.name = name;
    reward.tokens = tokens;
    reward.gems = gems;
    return reward;
}

// The live values the gallery's editors and pages follow, kept for the life of the process.
struct BonusesGalleryState {
    // Two constant flags stand in for the two kinds of viewer. An editor is bound to one of them
    // when it is built, so changing a value here would reach the editors bound to it and not the
    // others.
    ValueStreamController<bool> parent{false};
    ValueStreamController<bool> staff{true};
    // The samples cover a picture, two positive amounts, negative amounts, a long description, and
    // zeros with no description. The list must not be empty, because the "edit" sample takes its
    // first entry, and the caption "four bonuses" has to be kept in step with its length.
    ValueStreamController<std::vector<Bonus>> bonuses{std::vector<Bonus>{
        bonusesGalleryBonus(u"b1"_s, u"Weekend"_s, 25, 0, u"Everything done on Saturdays and Sundays pays more."_s,
                            u"avatars/_CAU_004.png"_s),
        bonusesGalleryBonus(u"b2"_s, u"Early bird"_s, 10, 10, u"Done before eight in the morning."_s),
        bonusesGalleryBonus(u"b3"_s, u"Late"_s, -20, -100,
                            u"Done after the day it was due. A long description wraps over several lines "
                            u"and is cut after the third one, so the row keeps its height."_s),
        bonusesGalleryBonus(u"b4"_s, u"Plain"_s, 0, 0, QString())}};
    // Covers tokens alone, tokens with negative gems, and gems alone under a long name. The
    // caption "three rewards" depends on the length of this list.
    ValueStreamController<std::vector<Reward>> rewards{std::vector<Reward>{
        bonusesGalleryReward(u"r1"_s, u"Cinema night"_s, 50, 0), bonusesGalleryReward(u"r2"_s, u"Ice cream"_s, 5, -2),
        bonusesGalleryReward(u"r3"_s, u"A new book of the child's own choosing from the shop in town"_s, 0, 10)}};
    // These hold an empty list, which is a value that has arrived, unlike a controller that was
    // given no value. The "none" pages therefore show a loaded but empty table.
    ValueStreamController<std::vector<Bonus>> noBonuses{std::vector<Bonus>{}};
    ValueStreamController<std::vector<Reward>> noRewards{std::vector<Reward>{}};
};

BonusesGalleryState& bonusesGalleryState() {
    // Created on the first call and never deleted, so no destructor runs at exit while widgets or
    // sources may still refer to the controllers.
    static auto* state = new BonusesGalleryState;
    return *state;
}

// The caller gets a dialog without a parent. The image picker answers at once with an empty outer
// optional, and the removal and toast callbacks are left empty.
BonusDialog* bonusesGalleryBonusEditor(const Bonus& bonus, bool staff) {
    BonusesGalleryState& state = bonusesGalleryState();
    auto* dialog =
        new BonusDialog(bonus, {.bonuses = liveSourceOf(state.bonuses),
                                .isSuperAdmin = liveSourceOf(staff ? state.staff : state.parent),
                                .pickImage = [](QWidget*, std::optional<QString>)
                                    -> QCoro::Task<std::optional<std::optional<QString>>> { co_return std::nullopt; },
                                .remove = {},
                                .showToast = {}});
    // The staff form gets 140 pixels more height than the ordinary one, 900 against 760.
    dialog->setFixedSize(560, staff ? 900 : 760);
    return dialog;
}

RewardDialog* bonusesGalleryRewardEditor(const Reward& reward, bool staff) {
    BonusesGalleryState& state = bonusesGalleryState();
    auto* dialog = new RewardDialog(reward, {.rewards = liveSourceOf(state.rewards),
                                             .isSuperAdmin = liveSourceOf(staff ? state.staff : state.parent),
                                             .remove = {},
                                             .showToast = {}});
    dialog->setFixedSize(560, 520);
    return dialog;
}

QWidget* buildBonusEditorGalleryPage() {
    // Name and description stay empty and the localized keys are set instead, which is what makes
    // this sample a built-in bonus. Its id is not among the shared bonuses.
    Bonus builtIn = bonusesGalleryBonus(u"b9"_s, QString(), 50, 20, QString());
    builtIn.localizedName = u"global::bonus"_s;
    builtIn.localizedDescription = u"global::description"_s;
    BonusDialog* errors = bonusesGalleryBonusEditor(Bonus(), false);
    // Save on an empty form: every check shows its message.
    errors->nameField()->validate();
    errors->tokensField()->validate();
    errors->gemsField()->validate();
    return gallery::page({
        gallery::section(
            u"Bonus editor"_s,
            {{u"new"_s, bonusesGalleryBonusEditor(Bonus(), false)},
             {u"edit"_s, bonusesGalleryBonusEditor(bonusesGalleryState().bonuses.currentValue()->front(), false)},
             {u"staff, built-in"_s, bonusesGalleryBonusEditor(builtIn, true)},
             {u"errors"_s, errors}}),
    });
}

QWidget* buildRewardEditorGalleryPage() {
    Reward builtIn = bonusesGalleryReward(u"r9"_s, QString(), 5, 0);
    builtIn.localizedName = u"global::reward"_s;
    RewardDialog* errors = bonusesGalleryRewardEditor(Reward(), false);
    errors->nameField()->validate();
    errors->tokensField()->validate();
    errors->gemsField()->validate();
    // The amounts are both 0 while the name is filled in. The name check is not run here, so any
    // message shown comes from the two amount fields.
    RewardDialog* zero = bonusesGalleryRewardEditor(bonusesGalleryReward(u"r8"_s, u"Cinema night"_s, 0, 0), false);
    zero->tokensField()->validate();
    zero->gemsField()->validate();
    return gallery::page({
        gallery::section(u"Reward editor"_s, {{u"new"_s, bonusesGalleryRewardEditor(Reward(), false)},
                                              {u"staff, built-in"_s, bonusesGalleryRewardEditor(builtIn, true)},
                                              {u"errors"_s, errors},
                                              {u"both zero"_s, zero}}),
    });
}

// A template because the two screens are used through the same calls, table(), engine() and
// model(), and need no common base class for that.
template <typename Page>
Page* bonusesGallerySettled(Page* page) {
    // The size is set before the wait, so that table work caused by the resize is also waited for.
    page->setFixedSize(1100, 440);
    // Both conditions have to be false in the same test, since handling events for one may start
    // the other again. The loop has no time limit, and it needs a running application object
    // because the work advances through events.
    while (page->table()->engine().isPassRunning() || page->table()->model().isFilling())
        QCoreApplication::processEvents();
    return page;
}

// The controller is passed by reference and must outlive the page; the callers pass members of the
// shared state, which is never destroyed.
BonusesScreenMobileWeb* bonusesGalleryBonusesPage(ValueStreamController<std::vector<Bonus>>& bonuses) {
    return bonusesGallerySettled(
        new BonusesScreenMobileWeb({.bonuses = liveSourceOf(bonuses),
                                    .table = {.dateTimeNow = [] { return kBonusesGalleryNow; }},
                                    .now = {},
                                    .add = {},
                                    .update = {},
                                    .openEditor = {},
                                    .showToast = {}}));
}

RewardsScreenMobileWeb* bonusesGalleryRewardsPage(ValueStreamController<std::vector<Reward>>& rewards) {
    return bonusesGallerySettled(
        new RewardsScreenMobileWeb({.rewards = liveSourceOf(rewards),
                                    .table = {.dateTimeNow = [] { return kBonusesGalleryNow; }},
                                    .add = {},
                                    .update = {},
                                    .openEditor = {},
                                    .showToast = {}}));
}

QWidget* buildBonusesRewardsPagesGalleryPage() {
    // The filled and the empty page of each kind differ in nothing but the controller they follow.
    BonusesGalleryState& state = bonusesGalleryState();
    return gallery::page({
        gallery::section(u"Bonuses page"_s, {{u"four bonuses"_s, bonusesGalleryBonusesPage(state.bonuses)},
                                             {u"none"_s, bonusesGalleryBonusesPage(state.noBonuses)}}),
        gallery::section(u"Rewards page"_s, {{u"three rewards"_s, bonusesGalleryRewardsPage(state.rewards)},
                                             {u"none"_s, bonusesGalleryRewardsPage(state.noRewards)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(bonus_editor, buildBonusEditorGalleryPage)
KESTROVA_GALLERY_PAGE(reward_editor, buildRewardEditorGalleryPage)
KESTROVA_GALLERY_PAGE(bonuses_rewards_pages, buildBonusesRewardsPagesGalleryPage)
