/*
 * Fills a floating button area with a help button and, on the home page, quick actions filtered by
 * what can be opened and by the account's quizzes feature. The constructor sets the actions as for
 * a family without quizzes, then follows the account and sets them again when that answer changes.
 * actionIdsFor decides which ids show, and actionsFor pairs them with icons, labels and tap
 * handlers. The handlers capture this object and look up their opener at the moment of the tap.
 */
#include "app/ui/mobile_main/dashboard_screen/dashboard_floating_actions.h"

#include "app/routing/openers.h"
#include "app/utils/loc_key.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"global"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QString kFloatingActionsHome = u"/main"_s;

constexpr char16_t kFloatingChooseMode = 0xe863;   // autorenew
constexpr char16_t kFloatingChangeUser = 0xe8d4;   // swap_horiz
constexpr char16_t kFloatingAddActivity = 0xe862;  // assignment_turned_in
constexpr char16_t kFloatingAddSession = 0xe24b;   // insert_chart
constexpr char16_t kFloatingPlayQuiz = 0xe80c;     // school

}  // namespace

// The help button is made through the parameter, not dependencies_: the base class is initialised
// first, when dependencies_ does not exist yet and the parameter has not been moved from.
DashboardFloatingActions::DashboardFloatingActions(Dependencies dependencies, QString loggedAvatarId, QString pageName,
                                                   QWidget* parent)
    : FloatingMultiActionsButton(
          {.actions = {}, .leading = dependencies.makeHelpButton ? dependencies.makeHelpButton(nullptr) : nullptr},
          parent),
      dependencies_(std::move(dependencies)),
      loggedAvatarId_(std::move(loggedAvatarId)),
      pageName_(std::move(pageName)) {
    setObjectName(u"tid_dashboard_floating_actions"_s);
    setActions(actionsFor(false));
    // Only the home page's actions depend on the family; elsewhere there is nothing to follow.
    if (pageName_ == kFloatingActionsHome && dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            const bool quizzes = account && account->isFeatureQuizzesEnabled();
            // quizzesEnabled_ starts false, matching the actionsFor(false) above, so a missing
            // account or one without quizzes rebuilds nothing. The first account with quizzes
            // turns it true and sets the actions again.
            if (quizzes == quizzesEnabled_) return;
            quizzesEnabled_ = quizzes;
            setActions(actionsFor(quizzesEnabled_));
        }));
}

// The account callback captures this and writes quizzesEnabled_, so it is dropped before the
// members are destroyed.
DashboardFloatingActions::~DashboardFloatingActions() { subscriptions_.clear(); }

// An id is listed when its opener is set, and the quiz also needs the feature: with just
// switchUser and playQuiz set and quizzesEnabled false, the result is change_user alone.
std::vector<QString> DashboardFloatingActions::actionIdsFor(const QString& pageName, bool quizzesEnabled) {
    if (pageName != kFloatingActionsHome) return {};
    const Openers& openers = Openers::current();
    std::vector<QString> ids;
    if (openers.switchMode) ids.push_back(u"switch_mode::choose_mode_mobile"_s);
    if (openers.switchUser) ids.push_back(u"global::change_user"_s);
    if (openers.createActivity) ids.push_back(u"global::add_activity"_s);
    if (openers.addManualSession) ids.push_back(u"global::add_session"_s);
    if (openers.playQuiz && quizzesEnabled) ids.push_back(u"quizzes::play_quizz"_s);
    return ids;
}

// Builds every action, then keeps those whose id actionIdsFor returns. An id must be spelt the
// same in both functions, or its action silently drops out. The order on screen is the order of
// the pushes here, so keep the two lists in step.
std::vector<ActionData> DashboardFloatingActions::actionsFor(bool quizzesEnabled) {
    std::vector<ActionData> all;
    all.push_back({.id = u"switch_mode::choose_mode_mobile"_s,
                   .icon = kFloatingChooseMode,
                   .label = loc(u"choose_mode_mobile"_s, u"switch_mode"_s),
                   .onTap = [this] {
                       const auto& open = Openers::current().switchMode;
                       // Looked up again at the tap, so an opener cleared after the actions were
                       // built makes the tap do nothing.
                       if (!open) return;
                       const auto device = dependencies_.thisDeviceId ? dependencies_.thisDeviceId() : std::nullopt;
                       open(this, {.avatarId = loggedAvatarId_,
                                   .viewerAvatarId = loggedAvatarId_,
                                   .deviceId = device,
                                   .closable = false});
                   }});
    all.push_back(
        {.id = u"global::change_user"_s, .icon = kFloatingChangeUser, .label = loc(u"change_user"_s), .onTap = [this] {
             if (const auto& open = Openers::current().switchUser) open(this);
         }});
    all.push_back({.id = u"global::add_activity"_s,
                   .icon = kFloatingAddActivity,
                   .label = loc(u"add_activity"_s),
                   .onTap = [this] {
                       if (const auto& open = Openers::current().createActivity) open(this, std::nullopt);
                   }});
    all.push_back(
        {.id = u"global::add_session"_s, .icon = kFloatingAddSession, .label = loc(u"add_session"_s), .onTap = [this] {
             if (const auto& open = Openers::current().addManualSession) open(this, std::nullopt);
         }});
    all.push_back({.id = u"quizzes::play_quizz"_s,
                   .icon = kFloatingPlayQuiz,
                   .label = loc(u"play_quizz"_s, u"quizzes"_s),
                   .onTap = [this] {
                       // Ten random public questions, a second's pause after each answer.
                       if (const auto& open = Openers::current().playQuiz)
                           open(this, {.questionIds = {}, .pauseAfterAnswerMs = 1000});
                   }});
    const std::vector<QString> ids = actionIdsFor(pageName_, quizzesEnabled);
    std::vector<ActionData> shown;
    for (ActionData& action : all)
        if (std::find(ids.begin(), ids.end(), action.id) != ids.end()) shown.push_back(std::move(action));
    return shown;
}
