/*
 * Turns a page request's route name into a page widget. A private table pairs each public row with
 * the function that makes its page; the row list and the lookup show only the public halves, while
 * page making walks the full table and ends at the home page when nothing matches. Both lists are
 * built on first use and never change afterwards.
 */
#include "app/root/main_page_table.h"

#include "app/main/globals_provider.h"
#include "app/root/activities_routes.h"
#include "app/root/app_categories_routes.h"
#include "app/root/bonuses_rewards_routes.h"
#include "app/root/daily_summaries_routes.h"
#include "app/root/devices_routes.h"
#include "app/root/events_routes.h"
#include "app/root/family_account_routes.h"
#include "app/root/goals_routes.h"
#include "app/root/home_routes.h"
#include "app/root/ideas_issues_routes.h"
#include "app/root/modes_list_routes.h"
#include "app/root/sessions_routes.h"
#include "app/root/surveys_cards_routes.h"
#include "app/root/transactions_routes.h"
#include "app/root/web_history_routes.h"
#include "app/ui/mobile_main/dashboard_screen/page_placeholder.h"

using namespace Qt::StringLiterals;

namespace {

using MainPageFactory = QWidget* (*)(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

// A public row with its factory, which callers of rows() do not get to see.
struct MainPageRow {
    MainPageTable::Row row;
    MainPageFactory make = nullptr;  // none: the placeholder naming the route
};

// The order here is the order rows() gives. Route names must be unique, since searches stop at the
// first match and a second row of the same name would never be reached.
const std::vector<MainPageRow>& mainPageRows() {
    static const std::vector<MainPageRow> table = {
        {{u"/activities"_s, true}, ActivitiesRoutes::makeActivitiesPage},
        {{u"/goals"_s, true}, GoalsRoutes::makeGoalsPage},
        {{u"/transactions"_s, true}, TransactionsRoutes::makeTransactionsPage},
        {{u"/sessions"_s, true}, SessionsRoutes::makeSessionsPage},
        {{u"/avatars"_s, false}, FamilyAccountRoutes::makeAvatarsPage},
        {{u"/devices"_s, true}, DevicesRoutes::makeDevicesPage},
        {{u"/modes"_s, false}, ModesListRoutes::makeModesPage},
        {{u"/app_categories"_s, false}, AppCategoriesRoutes::makeCategoriesPage},
        {{u"/bonuses"_s, false}, BonusesRewardsRoutes::makeBonusesPage},
        {{u"/rewards"_s, false}, BonusesRewardsRoutes::makeRewardsPage},
        {{u"/ideas_and_issues"_s, false}, IdeasIssuesRoutes::makeIdeasAndIssuesPage},
        {{u"/web_history"_s, false}, WebHistoryRoutes::makeWebHistoryPage},
        {{u"/surveys"_s, false}, SurveysCardsRoutes::makeSurveysPage},
        {{u"/learning_cards"_s, false}, SurveysCardsRoutes::makeLearningCardsPage},
        {{u"/account_settings"_s, false}, FamilyAccountRoutes::makeAccountSettingsPage},
        {{u"/mode_rules"_s, false}, ModesListRoutes::makeModeRulesPage},
        {{u"/events"_s, true}, EventsRoutes::makeEventsPage},
        {{u"/daily_summaries"_s, false}, DailySummariesRoutes::makeDailySummariesPage},
    };
    return table;
}

}  // namespace

const std::vector<MainPageTable::Row>& MainPageTable::rows() {
    // Copied from the full table, so the two lists cannot drift apart: a page is added in one
    // place.
    static const std::vector<Row> plain = [] {
        std::vector<Row> rows;
        for (const MainPageRow& row : mainPageRows()) rows.push_back(row.row);
        return rows;
    }();
    return plain;
}

// The pointer leads into the static list, so it stays valid and must not be deleted. Names are
// compared exactly: "/goals" is found, "/Goals" and "/goals/" are not.
const MainPageTable::Row* MainPageTable::find(const QString& route) {
    for (const Row& row : rows())
        if (row.route == route) return &row;
    return nullptr;
}

QWidget* MainPageTable::makePage(GlobalsProvider& container, const GlobalDataHolder::PageRequest& request,
                                 const std::optional<QString>& homeAvatarId, QWidget* parent) {
    for (const MainPageRow& row : mainPageRows()) {
        if (row.row.route != request.first) continue;
        // A request for "/goals" keeps its argument, while one for "/modes" has it replaced by an
        // empty value, so a page that takes none cannot be swayed by a stray one.
        const platform::Value arguments = row.row.takesArguments ? request.second : platform::Value();
        if (row.make) return row.make(container, arguments, parent);
        return new PagePlaceholder(row.row.route, arguments, parent);
    }
    // "/main" and any other name: the home page, of the signed-in parent's family
    // (none on the web, where everyone is listed).
    return HomeRoutes::makeParentHome(container, homeAvatarId.value_or(QString()), parent);
}
