#pragma once

#include <QString>

#include <vector>

class GlobalsProvider;
class QWidget;

// The one table of the back office's pages, in the side bar's order: a route's row gives
// its side-bar entry and builds its page. A row without a page yet shows the empty area,
// as a route outside the table does; a page joins by giving its row a factory. The
// account tools' tabs are a table of the same kind.
namespace StaffPageTable {

using PageFactory = QWidget* (*)(GlobalsProvider& container, QWidget* parent);

struct Row {
    QString route;
    QString textKey;  // of page "page_super_admin"
    char16_t icon = 0;
    PageFactory make = nullptr;
};

const std::vector<Row>& rows();
bool isStaffRoute(const QString& route);
// The page of `route`; null for a route without one.
QWidget* makePage(GlobalsProvider& container, const QString& route, QWidget* parent);

// The account tools' tabs, in order; a tab without a page shows an empty area.
struct ToolTab {
    QString labelPage;
    QString labelKey;
    PageFactory make = nullptr;
};
const std::vector<ToolTab>& toolTabs();

}  // namespace StaffPageTable
