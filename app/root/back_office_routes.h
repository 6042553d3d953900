#pragma once

#include "app/dialogs/gallery/image_gallery_dialog.h"
#include "app/ui/accounts/accounts_view.h"
#include "app/ui/super_admin/account_tools/account_report_view.h"
#include "app/ui/super_admin/account_tools/account_tools_view.h"
#include "app/ui/super_admin/account_tools/image_gallery_view.h"
#include "app/ui/super_admin/localisation_view.h"
#include "app/ui/super_admin/releases/releases_view.h"
#include "app/ui/super_admin/super_admin_dashboard_view.h"

#include <QString>

class GlobalsProvider;
class QWidget;

// The back office (web edition only): the staff dashboard over the staff page table, and
// what its pages use from the service container.
namespace BackOfficeRoutes {

// `toolTab` is the route's "system_config_tab", for the account tools; `testingTab` its
// "testing_tab", for the testing page; `releasesTab` its "releases_tab", for the releases page.
SuperAdminDashboardView::Dependencies dashboard(GlobalsProvider& container, std::optional<QString> toolTab = {},
                                                std::optional<QString> testingTab = {},
                                                std::optional<QString> releasesTab = {});
QWidget* makeDashboard(GlobalsProvider& container, std::optional<QString> toolTab = {},
                       std::optional<QString> testingTab = {}, std::optional<QString> releasesTab = {});

// The families table ("/accounts"): its writes awaited, their failures told in a toast;
// a row opens the family through the web address "/main?a=<id>".
AccountsView::Dependencies accountsView(GlobalsProvider& container);
QWidget* makeAccountsPage(GlobalsProvider& container, QWidget* parent);

// The account tools ("/account_tools"): its tabs from the staff page table, the first one
// shown from the route's "system_config_tab".
QWidget* makeAccountToolsPage(GlobalsProvider& container, QWidget* parent);
QWidget* makeAccountToolsPage(GlobalsProvider& container, QWidget* parent, const std::optional<QString>& toolTab);
AccountReportView::Dependencies accountReport(GlobalsProvider& container);
QWidget* makeAccountReportPage(GlobalsProvider& container, QWidget* parent);
FindUserTable::Dependencies findUser(GlobalsProvider& container);
QWidget* makeFindUserPage(GlobalsProvider& container, QWidget* parent);
// The public picture gallery (the account tools' second tab) and its picture dialog,
// their writes awaited and told in a toast.
ImageGalleryDialog::Dependencies imageGalleryDialog(GlobalsProvider& container);
ImageGalleryView::Dependencies imageGalleryView(GlobalsProvider& container);
QWidget* makeImageGalleryPage(GlobalsProvider& container, QWidget* parent);
// The storage explorer over a FirebaseFileService of the storage client and the
// "storageBucket" setting, which the page keeps; none without the setting.
QWidget* makeFireFilesPage(GlobalsProvider& container, QWidget* parent);

// The releases page ("/releases"): the note and notification services' lists and writes,
// a refused write told in a toast; the first tab from the route's "releases_tab".
ReleasesView::Dependencies releasesView(GlobalsProvider& container, const std::optional<QString>& releasesTab = {});
QWidget* makeReleasesPage(GlobalsProvider& container, QWidget* parent);
QWidget* makeReleasesPage(GlobalsProvider& container, QWidget* parent, const std::optional<QString>& releasesTab);

// The translation table ("/localisation") over the per-language collections, its editor and
// the machine translation; the first language shown is the App's.
LocalisationView::Dependencies localisationView(GlobalsProvider& container);
QWidget* makeLocalisationPage(GlobalsProvider& container, QWidget* parent);

}  // namespace BackOfficeRoutes
