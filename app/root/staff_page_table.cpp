/*
 * Keeps the staff pages and the account tools' tabs as two constant tables and answers route
 * questions from the first. isStaffRoute and makePage both search rows() for an exact match of the
 * route, so a new row is known to both at once. Each table is built on its first use and then
 * shared by reference.
 */
#include "app/root/staff_page_table.h"

#include "app/root/back_office_routes.h"
#include "app/root/icon_routes.h"
#include "app/root/ideas_issues_routes.h"
#include "app/root/testing_routes.h"

using namespace Qt::StringLiterals;

const std::vector<StaffPageTable::Row>& StaffPageTable::rows() {
    static const std::vector<Row> table = {
        {u"/accounts"_s, u"families_title"_s, 0xea21, BackOfficeRoutes::makeAccountsPage},
        {u"/account_tools"_s, u"account_tools_title"_s, 0xe26b, BackOfficeRoutes::makeAccountToolsPage},
        {u"/localisation"_s, u"localisation_title"_s, 0xe894, BackOfficeRoutes::makeLocalisationPage},
        {u"/releases"_s, u"releases_title"_s, 0xe031, BackOfficeRoutes::makeReleasesPage},
        {u"/testing"_s, u"testing_title"_s, 0xe6b1, TestingRoutes::makeTestingPage},
        {u"/dev_tools"_s, u"dev_tools_title"_s, 0xe1b0, IconRoutes::makeDevTools},
        {u"/quizzes_super"_s, u"quizzes"_s, 0xf04c, IconRoutes::makeQuizzesPage},
    };
    return table;
}

bool StaffPageTable::isStaffRoute(const QString& route) {
    for (const Row& row : rows())
        if (row.route == route) return true;
    return false;
}

QWidget* StaffPageTable::makePage(GlobalsProvider& container, const QString& route, QWidget* parent) {
    // The first matching row decides, so a second row with the same route would never be reached.
    // "/testing" calls TestingRoutes::makeTestingPage, while "/testing/" matches no row and gives
    // null.
    for (const Row& row : rows())
        if (row.route == route) return row.make ? row.make(container, parent) : nullptr;
    return nullptr;
}

const std::vector<StaffPageTable::ToolTab>& StaffPageTable::toolTabs() {
    // A tab names the text page along with the key, because the ideas tab takes its label from
    // "drawer_mobile" and the others from "page_super_admin".
    static const std::vector<ToolTab> table = {
        {u"page_super_admin"_s, u"summary_report"_s, BackOfficeRoutes::makeAccountReportPage},
        {u"page_super_admin"_s, u"image_gallery"_s, BackOfficeRoutes::makeImageGalleryPage},
        {u"page_super_admin"_s, u"tab_fire_files"_s, BackOfficeRoutes::makeFireFilesPage},
        {u"drawer_mobile"_s, u"menu_ideas_and_issues"_s, IdeasIssuesRoutes::makeIdeasAndIssuesTab},
        {u"page_super_admin"_s, u"find_user"_s, BackOfficeRoutes::makeFindUserPage},
    };
    return table;
}
