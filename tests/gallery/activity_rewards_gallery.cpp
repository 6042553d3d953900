/*
 * Builds gallery pages for the reward dialog, its zero-reward confirmation and the bonus chooser.
 * The dialog and the chooser follow stream controllers held in a feeds object, which is created
 * first, filled, wired in through live sources and then made a child of the widget. Once the
 * widget is set up, a few turns of the event loop let pending updates run before it goes on the
 * page. The amounts and the name are typed into the real input fields, found by object name.
 */
#include "app/dialogs/activity/choose_bonuses_view.h"
#include "app/dialogs/activity/manage_activity_reward_dialog.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/switch_field.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The live values one gallery dialog follows, gone with it.
struct RewardsGalleryFeeds : QObject {
    // Manager and account id begin with a value; the controllers declared without one receive
    // theirs through add.
    ValueStreamController<bool> manager{true};
    ValueStreamController<QString> accountId{u"fam"_s};
    ValueStreamController<std::vector<Reward>> rewards;
    ValueStreamController<std::vector<Bonus>> bonuses;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<Avatar> acting;
};

// Handling an event can queue more work, so a single turn may leave updates waiting. Three turns
// let such follow-ups run while keeping the wait bounded. Call it last, after the widget is filled
// and sized, or later changes stay unsettled.
void rewardsGallerySettle() {
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
}

Reward rewardsGalleryReward(const QString& id, qint64 tokens, qint64 gems, const QString& name) {
    Reward reward;
    reward.id = id;
    reward.tokens = tokens;
    reward.gems = gems;
    reward.name = name;
    return reward;
}

// The reward dialog over typed amounts; with `saveForLater` the manager saves it by name.
QWidget* rewardsGalleryRewardDialog(const QString& tokens, bool saveForLater) {
    auto* feeds = new RewardsGalleryFeeds;
    // One reward has tokens only, 5 and 0, and the other both amounts, 20 and 2, so the list
    // covers both forms.
    feeds->rewards.add(std::vector<Reward>{rewardsGalleryReward(u"r1"_s, 5, 0, u"Small help"_s),
                                           rewardsGalleryReward(u"r2"_s, 20, 2, u"Big help"_s)});
    auto* dialog = new ManageActivityRewardDialog(
        {.facts = {.isSuperAdmin = {}, .isManager = liveSourceOf(feeds->manager), .accountId = {}, .logError = {}},
         .rewards = liveSourceOf(feeds->rewards),
         .newId = {},
         .saveReward = {},
         .showToast = {},
         .confirmZeroReward = {}},
        Activity{});
    // Ties the controllers' lifetime to the dialog. Qt deletes children in the QObject destructor,
    // after the dialog's own members are gone, so a subscription kept as a member ends before its
    // controller does.
    feeds->setParent(dialog);
    // The lookup goes by object name, and a renamed field is skipped without a message, leaving
    // its amount untyped. setText emits textChanged but not textEdited, so only code listening to
    // the former reacts.
    if (auto* field = dialog->findChild<QLineEdit*>(u"token-field"_s)) field->setText(tokens);
    if (auto* field = dialog->findChild<QLineEdit*>(u"gems-field"_s)) field->setText(u"1"_s);
    if (saveForLater) {
        // Must come before the lookup of the name field, because findChild only sees widgets that
        // exist at that moment.
        dialog->setSaveForLater(true);
        if (auto* name = dialog->findChild<QLineEdit*>(u"manage_rewards_view::reward_name_label"_s))
            name->setText(u"Helping at dinner"_s);
    }
    dialog->setFixedSize(520, 560);
    rewardsGallerySettle();
    return dialog;
}

QWidget* buildRewardDialogGalleryPage() {
    auto* zero = ManageActivityRewardDialog::zeroRewardConfirmation();
    // Only the width is fixed, so the height can still follow the wrapped text.
    zero->setFixedWidth(420);
    return gallery::page(
        {gallery::section(u"Reward dialog"_s, {{u"typed"_s, rewardsGalleryRewardDialog(u"-12"_s, false)},
                                               {u"save for later"_s, rewardsGalleryRewardDialog(u"15"_s, true)}}),
         gallery::section(u"A reward of nothing"_s, {{u"zero confirmation"_s, zero}})});
}

Bonus rewardsGalleryBonus(const QString& id, const QString& name, qint64 tokens, qint64 gems) {
    Bonus bonus;
    bonus.id = id;
    bonus.name = name;
    bonus.multiplierTokens = tokens;
    bonus.multiplierGems = gems;
    return bonus;
}

// Each ticked id must match one of the three bonuses below: weekend, late or extra. The count
// becomes the activity's multiply, and save is passed on as saveOnConfirm. With late, 2 and true,
// the chooser opens on two repetitions with the -50 token bonus already ticked.
QWidget* rewardsGalleryChooser(std::vector<QString> ticked, qint64 count, bool save) {
    auto* feeds = new RewardsGalleryFeeds;
    feeds->bonuses.add(std::vector<Bonus>{rewardsGalleryBonus(u"weekend"_s, u"Weekend"_s, 20, 10),
                                          rewardsGalleryBonus(u"late"_s, u"Done late"_s, -50, 0),
                                          rewardsGalleryBonus(u"extra"_s, u"Extra careful and very tidy"_s, 10, 50)});
    Avatar mom;
    mom.id = u"mom"_s;
    Activity activity;
    activity.id = u"a"_s;
    activity.instance.name = u"Tidy your room"_s;
    activity.instance.multiply = count;
    activity.reward = ActivityReward(0, 2, 0, 10);
    // Set for both frames, so approving and merely applying differ by saveOnConfirm and not by the
    // status.
    activity.status = ActivityStatusEnum::approval_required;
    for (const QString& id : ticked) activity.applyBonuses.insert(id, true);
    auto* view = new ChooseBonusesView(
        {.facts = {.isSuperAdmin = {},
                   .isManager = liveSourceOf(feeds->manager),
                   .accountId = liveSourceOf(feeds->accountId),
                   .logError = {}},
         .bonuses = liveSourceOf(feeds->bonuses),
         .avatars = liveSourceOf(feeds->avatars),
         .actingAvatar = liveSourceOf(feeds->acting),
         .now = [] { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); },
         .timestamp = {},
         .approveActivity = {},
         .afterApproval = {},
         .showToast = {},
         .editBonus = [](QWidget*, const Bonus&) -> QCoro::Task<std::optional<Bonus>> { co_return std::nullopt; },
         .addBonus = {}},
        {.activity = activity, .saveOnConfirm = save});
    // The view owns the feeds from here on, as in the reward dialog; without a parent they would
    // outlive it and leak.
    feeds->setParent(view);
    view->setFixedSize(600, 640);
    rewardsGallerySettle();
    return view;
}

// The first frame ticks a bonus that lowers tokens by its -50 multiplier. The second ticks two
// whose multipliers are all positive, 20 and 10 for tokens and 10 and 50 for gems.
QWidget* buildChooseBonusesGalleryPage() {
    return gallery::page({gallery::section(
        u"Choose bonuses"_s, {{u"approve, a negative chip"_s, rewardsGalleryChooser({u"late"_s}, 2, true)},
                              {u"apply, two ticked"_s, rewardsGalleryChooser({u"weekend"_s, u"extra"_s}, 3, false)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(reward_dialog, buildRewardDialogGalleryPage)
KESTROVA_GALLERY_PAGE(choose_bonuses, buildChooseBonusesGalleryPage)
