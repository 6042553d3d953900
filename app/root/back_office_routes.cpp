/*
 * Assembles the staff side of the application: a dashboard whose side bar and pages draw on the
 * staff page table, and the pages for stored files, accounts, the picture gallery, account tools,
 * reports, user search, releases and translations. The usual pattern pairs a function that returns
 * dependencies, made of closures over container services, with a make function that hands them to
 * a new view. Dialogs and work in several steps run in the free coroutines of the unnamed
 * namespaces, which the closures start. The container has to outlive the pages, since their
 * closures refer to its services.
 */
#include "app/root/back_office_routes.h"

#include "app/dialogs/account/account_dialog.h"
#include "app/dialogs/account/suspend_account_dialog.h"
#include "app/dialogs/gallery/image_gallery_dialog.h"
#include "app/dialogs/localisation/localisation_edit_dialog.h"
#include "app/dialogs/localisation/select_language_dialog.h"
#include "app/dialogs/release/release_note_dialog.h"
#include "app/dialogs/release/release_notification_dialog.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/screen_routes.h"
#include "app/root/staff_page_table.h"
#include "app/root/testing_routes.h"
#include "app/root/top_bar_routes.h"
#include "app/services/account_report_service.h"
#include "app/services/account_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/file_picker.h"
#include "app/services/firebase_file_service.h"
#include "app/services/firebase_storage_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/html_utils.h"
#include "app/services/corrected_clock.h"
#include "app/services/image_gallery_service.h"
#include "app/services/image_upload_utils.h"
#include "app/services/stemmer_service.h"
#include "app/services/localisation_collections.h"
#include "app/services/localisation_service_new.h"
#include "app/services/translate_service.h"
#include "app/services/firestore_provider.h"
#include "app/services/release_note_service.h"
#include "app/services/release_notification_service.h"
#include "app/services/time_service.h"
#include "app/services/user_service.h"
#include "app/utils/loc_key.h"
#include "app/utils/time_uuid.h"
#include "app/widget/fire_files_explorer/fire_files_edit_table.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

SuperAdminDashboardView::Dependencies BackOfficeRoutes::dashboard(GlobalsProvider& container,
                                                                  std::optional<QString> toolTab,
                                                                  std::optional<QString> testingTab,
                                                                  std::optional<QString> releasesTab) {
    GlobalDataHolder& holder = container.globalDataHolder();
    // The closures copy this pointer and look up the navigation service and the page factories
    // through it when they run, not while the bundle is built.
    GlobalsProvider* provider = &container;
    std::vector<SuperAdminSideBar::Entry> entries;
    // The side bar takes its entries from the same table that makePage falls back to, so a row
    // added there gets both a menu entry and a page.
    for (const StaffPageTable::Row& row : StaffPageTable::rows()) entries.push_back({row.route, row.textKey, row.icon});
    return {
        .sideBar =
            {
                .entries = std::move(entries),
                .routePath = liveSourceOf(holder.routePath),
                .drawerState = liveSourceOf(holder.sideBarExpansion),
                .publishDrawerState =
                    [&holder](std::map<QString, bool> state) { holder.sideBarExpansion.add(std::move(state)); },
                .replaceTo = [provider](const QString& route) { provider->navigationService().replaceTo(route); },
            },
        .accountId = liveSourceOf(holder.accountId),
        .isStaff = liveSourceOf(holder.isSuperAdmin),
        .makePage = [provider, toolTab, testingTab, releasesTab](const QString& route, QWidget* parent) -> QWidget* {
            // These three routes are tested before the table because the table's makePage has no
            // parameter for a starting tab. With testingTab set, for example, /testing passes it
            // on while /releases looks only at releasesTab. The names are held by value and not
            // used up, so a page made a second time starts on the same tab.
            if (route == u"/account_tools") return makeAccountToolsPage(*provider, parent, toolTab);
            if (route == u"/testing") return TestingRoutes::makeTestingPage(*provider, parent, testingTab);
            if (route == u"/releases") return makeReleasesPage(*provider, parent, releasesTab);
            return StaffPageTable::makePage(*provider, route, parent);
        },
        .makeTopBar = [provider](QWidget* parent) -> QWidget* {
            return TopBarRoutes::makeSuperAdminTopBar(*provider, SuperAdminTopBar::Form::dashboard, parent);
        },
        .buildType = AppSharedPreferences::buildType(),
        .version = AppSharedPreferences::appVersion(),
    };
}

QWidget* BackOfficeRoutes::makeDashboard(GlobalsProvider& container, std::optional<QString> toolTab,
                                         std::optional<QString> testingTab, std::optional<QString> releasesTab) {
    // Created without a parent, so the caller has to place the view in a widget tree or delete it.
    return new SuperAdminDashboardView(
        dashboard(container, std::move(toolTab), std::move(testingTab), std::move(releasesTab)));
}

namespace {

// Free coroutines with their arguments by value: a route's closure may go with its page
// while one of them waits.
QCoro::Task<std::optional<std::vector<User>>> backOfficeAllUsers(UserService& users) {
    auto reading = users.allUsersFuture();
    co_return co_await std::move(reading);
}

QCoro::Task<void> backOfficeEditAccount(QWidget* from, Account account, AccountDialog::Dependencies dependencies) {
    auto* dialog = new AccountDialog(std::move(dependencies), std::move(account));
    auto showing = PopupStack::showInPopup(from, dialog);
    co_await std::move(showing);
}

QCoro::Task<std::optional<platform::Timestamp>> backOfficeAskSuspension(QWidget* from, Account account) {
    auto* dialog = new SuspendAccountDialog({.now = [] { return TimeService::dateTimeNow(); }}, std::move(account));
    auto showing = PopupStack::showInPopup(from, dialog);
    const auto result = co_await std::move(showing);
    // chosenOf turns whatever the popup closed with into a timestamp or nothing, so the accounts
    // page does not have to know the popup's result type.
    co_return SuspendAccountDialog::chosenOf(result);
}

// The values are matched by position: name, path, folder flag, protection flag. Reordering them
// would still compile for name and path, which would silently change places.
FireFilesEntry backOfficeEntryOf(const FireFile& file) { return {file.name, file.path, file.isFolder, file.proteced}; }

QCoro::Task<platform::Expected<std::vector<FireFilesEntry>>> backOfficeList(std::shared_ptr<FirebaseFileService> files,
                                                                            std::optional<QString> folder) {
    // The service arrives as a shared pointer by value, so this coroutine keeps it alive even when
    // the table that asked for the listing is closed during the wait.
    auto listing = files->listAll(folder);
    auto listed = co_await std::move(listing);
    // A failed listing is passed on as an error, while an empty folder gives an empty vector; the
    // table can therefore tell the two apart.
    if (!listed) co_return listed.error();
    std::vector<FireFilesEntry> entries;
    for (const FireFile& file : *listed) entries.push_back(backOfficeEntryOf(file));
    co_return entries;
}

QCoro::Task<platform::Expected<void>> backOfficeCreateFolder(std::shared_ptr<FirebaseFileService> files,
                                                             std::optional<QString> parent, QString name) {
    std::optional<FireFile> folder;
    // A missing parent and an empty one are treated alike: folder stays unset in both cases.
    // Otherwise the path is wrapped as a folder entry, which the true argument states.
    if (parent && !parent->isEmpty()) folder = FireFile::from(*parent, true);
    auto making = files->createFolder(folder, std::move(name));
    co_return co_await std::move(making);
}

QCoro::Task<platform::Expected<std::optional<QString>>> backOfficeUpload(std::shared_ptr<FirebaseFileService> files,
                                                                         std::optional<QString> folder,
                                                                         std::function<void(QString)> onStart) {
    // Any type of file: the HTTP host serves stored objects sandboxed, so a page runs no script.
    auto picker = std::make_shared<NativeFilePicker>();
    // Three outcomes are possible from here on. A picker or upload failure is returned as an
    // error, a picker closed without a choice as a success holding nullopt, and a finished upload
    // as a success holding the service's string. The table must check both layers before it uses
    // the string.
    auto picking = picker->pickFiles({});
    auto picked = co_await std::move(picking);
    if (!picked) co_return picked.error();
    if (picked->empty()) co_return std::optional<QString>();
    // Only the first chosen file is uploaded. onStart is handed over at this point and not before,
    // so a failed or empty choice never reports a start.
    auto uploading = files->uploadFile(picked->front().path, std::move(folder), std::move(onStart));
    auto uploaded = co_await std::move(uploading);
    if (!uploaded) co_return uploaded.error();
    co_return std::optional<QString>(*uploaded);
}

QCoro::Task<platform::Expected<void>> backOfficeDelete(std::shared_ptr<FirebaseFileService> files,
                                                       FireFilesEntry entry) {
    // Serves both deleteFile and deleteFolder of the table; the entry's own folder flag picks the
    // service call, not the closure that was used. The protection flag travels along, so the
    // service receives it with the request.
    const FireFile file = FireFile::from(entry.path, entry.isFolder, entry.name, entry.isProtected);
    if (entry.isFolder) {
        auto removing = files->deleteFolder(file);
        co_return co_await std::move(removing);
    }
    auto removing = files->deleteEntry(file);
    co_return co_await std::move(removing);
}

QCoro::Task<bool> backOfficeConfirmDelete(QWidget* from, QString title, QString message) {
    // Shared by the releases and the localisation page. The callers pass finished texts, while the
    // delete form of the submit button is fixed here for both.
    auto* dialog = new MobileConfirmDialog(
        {.title = std::move(title), .message = std::move(message), .submitType = ConfirmDialogSubmitType::DELETE});
    auto asking = MobileConfirmDialog::showConfirmDialog(from, dialog, {});
    co_return co_await std::move(asking);
}

QCoro::Task<void> backOfficePickCsv() {
    // The table offers no import: the chosen file is not read.
    auto picker = std::make_shared<NativeFilePicker>();
    auto picking = picker->pickFiles({u"csv"_s});
    const auto picked = co_await std::move(picking);
    (void)picked;
}

}  // namespace

QWidget* BackOfficeRoutes::makeFireFilesPage(GlobalsProvider& container, QWidget* parent) {
    // Without a configured bucket there is nothing to list, so the page becomes a label with the
    // error's message. The object name lets a test find this case, and the early return keeps the
    // dereference of bucket below valid.
    const auto bucket = AppSharedPreferences::storageBucket();
    if (!bucket) {
        auto* missing = new QLabel(bucket.error().message, parent);
        missing->setObjectName(u"tid_fire_files_no_bucket"_s);
        return missing;
    }
    // One service object is shared by the table's storage closures. Each closure holds a shared
    // pointer, and a running coroutine holds another, so the service goes away only when the table
    // and the last pending operation have both let go of it.
    auto files = std::make_shared<FirebaseFileService>(container.firebaseStorageProvider().instance(), *bucket);
    return new FireFilesEditTable(
        {.listAll = [files](std::optional<QString> folder) { return backOfficeList(files, std::move(folder)); },
         .createFolder =
             [files](std::optional<QString> parent, QString name) {
                 return backOfficeCreateFolder(files, std::move(parent), std::move(name));
             },
         .upload =
             [files](std::optional<QString> folder, std::function<void(QString)> onStart) {
                 return backOfficeUpload(files, std::move(folder), std::move(onStart));
             },
         .deleteFile = [files](FireFilesEntry entry) { return backOfficeDelete(files, std::move(entry)); },
         .deleteFolder = [files](FireFilesEntry entry) { return backOfficeDelete(files, std::move(entry)); },
         .contentType = [files](QString path) { return files->contentType(std::move(path)); },
         .setContentType = [files](QString path,
                                   QString type) { return files->setContentType(std::move(path), std::move(type)); },
         .publicAddress = [files](QString path) { return files->publicAddress(std::move(path)); },
         .copyToClipboard = [](const QString& text) { QApplication::clipboard()->setText(text); }},
        parent);
}

AccountsView::Dependencies BackOfficeRoutes::accountsView(GlobalsProvider& container) {
    GlobalsProvider* provider = &container;
    AccountService& accounts = container.accountService();
    UserService& users = container.userService();
    // Used by the view and by its edit dialog alike. The overlay is fetched when the toast is
    // shown, not when the page is built.
    auto showToast = [provider](const QString& text, bool isError) {
        TopToast::show(provider->toastOverlay(),
                       {.text = text, .type = isError ? ToastType::ERROR : ToastType::SUCCESS});
    };
    // The same closure serves changes made directly in the view and those from the edit dialog, so
    // both kinds of update go through updateAndWait and can be awaited.
    auto update = [&accounts](QString id, platform::ValueMap fields) {
        return accounts.updateAndWait(std::move(id), std::move(fields));
    };
    return {
        .accountsStream =
            [&accounts](std::function<void(std::vector<Account>)> onAccounts) {
                // Adapts the two callback shapes: the service lends its vector by const reference,
                // while the view's callback takes one by value. The view therefore works on its
                // own copy and may sort or change it without touching the service's data.
                return accounts.accountsStream(
                    [onAccounts = std::move(onAccounts)](const std::vector<Account>& all) { onAccounts(all); });
            },
        .allUsers = [&users] { return backOfficeAllUsers(users); },
        .now = [] { return TimeService::now(); },
        .update = update,
        .remove = [&accounts](QString id) { return accounts.removeAndWait(std::move(id)); },
        .openFamily =
            [provider](const QString& id) {
                // The id is percent-encoded because it becomes part of a query. An id of a&b gives
                // /main?a=a%26b; left as it is, the & would end the parameter and the route would
                // name the family a.
                provider->navigationService().replaceTo(u"/main?a="_s +
                                                        QString::fromLatin1(QUrl::toPercentEncoding(id)));
            },
        .editAccount =
            [dialog = AccountDialog::Dependencies{.accounts = [&accounts] { return accounts.accountsFuture(); },
                                                  .update = update,
                                                  .showToast = showToast}](QWidget* from, Account account) {
                // The captured dialog dependencies are copied for this opening and stay in the
                // closure, so the dialog can be opened again. The account is moved, since it
                // belongs to this one opening.
                return backOfficeEditAccount(from, std::move(account), dialog);
            },
        .askSuspension = [](QWidget* from,
                            Account account) { return backOfficeAskSuspension(from, std::move(account)); },
        .showToast = showToast,
        .table = ScreenRoutes::dataTable(container),
    };
}

QWidget* BackOfficeRoutes::makeAccountsPage(GlobalsProvider& container, QWidget* parent) {
    return new AccountsView(accountsView(container), parent);
}

namespace {

// The picked picture's bytes for the dialog's preview, within the upload's size limit.
std::optional<QByteArray> backOfficeReadPicture(const PlatformFile& file, qint64 maxBytes) {
    QFile picture(file.path);
    // A file that cannot be opened and one that is too large both give nullopt, so the dialog
    // cannot tell them apart. The limit itself is allowed: with maxBytes at 100, a file of 100
    // bytes is read and one of 101 is refused.
    if (!picture.open(QIODevice::ReadOnly) || picture.size() > maxBytes) return std::nullopt;
    // The bound is repeated here because the file may have grown since its size was checked; no
    // more than maxBytes ever reach memory.
    return picture.read(maxBytes);
}

QCoro::Task<void> backOfficeOpenGalleryDialog(QWidget* from, std::optional<ImageGalleryPicture> picture,
                                              ImageGalleryDialog::Dependencies dependencies) {
    auto* dialog = new ImageGalleryDialog(std::move(dependencies), std::move(picture));
    auto showing = PopupStack::showInPopup(from, dialog);
    co_await std::move(showing);
}

std::function<void(const QString&, bool)> backOfficeToast(GlobalsProvider& container) {
    // The returned closure outlives this call, so it keeps a pointer to the container and asks for
    // the current overlay at each toast.
    GlobalsProvider* provider = &container;
    return [provider](const QString& text, bool error) {
        TopToast::show(provider->toastOverlay(), {.text = text, .type = error ? ToastType::ERROR : ToastType::SUCCESS});
    };
}

}  // namespace

ImageGalleryDialog::Dependencies BackOfficeRoutes::imageGalleryDialog(GlobalsProvider& container) {
    ImageUploadUtils& uploads = container.imageUploadUtils();
    ImageGalleryService& gallery = container.imageGalleryService();
    const CorrectedClock& clock = container.timeService().clock();
    // The size limit is read at each pick, so readFile and the upload service agree on it. New ids
    // are derived from the corrected clock in microseconds. The stem closure calls the same
    // stemmer as the one in imageGalleryView, so words are reduced in the same way in the dialog
    // and in the gallery; changing one alone would make them differ.
    return {
        .pickFile = [&uploads] { return uploads.showFilePickerPopUp(ImageUploadUtils::extImages()); },
        .readFile = [&uploads](const PlatformFile& file) { return backOfficeReadPicture(file, uploads.maxFileBytes()); },
        .upload = [&uploads](PlatformFile file,
                             QString name) { return uploads.uploadActivity(std::move(file), std::move(name)); },
        .newTimeBasedId = [&clock] { return timeBasedUuid(clock.now().microsecondsSinceEpoch()); },
        .stem = [](const QString& text) { return StemmerService::instance().stem(text); },
        .add = [&gallery](ImageGalleryPicture picture) { return gallery.addAndWait(std::move(picture)); },
        .update = [&gallery](ImageGalleryPicture picture) { return gallery.updateAndWait(std::move(picture)); },
        .toast = backOfficeToast(container),
    };
}

ImageGalleryView::Dependencies BackOfficeRoutes::imageGalleryView(GlobalsProvider& container) {
    ImageGalleryService& gallery = container.imageGalleryService();
    GlobalsProvider* provider = &container;
    return {
        .pictures = [&gallery](std::function<void(const std::vector<ImageGalleryPicture>&)> onPictures) {
            // The service's return value is handed straight to the view, which thereby decides how
            // long to keep it.
            return gallery.stream(std::move(onPictures));
        },
        .remove = [&gallery](QString pictureId) { return gallery.removeAndWait(std::move(pictureId)); },
        .stem = [](const QString& text) { return StemmerService::instance().stem(text); },
        .openDialog =
            [provider](QWidget* from, std::optional<ImageGalleryPicture> picture) {
                // The dialog's dependencies are built for each opening. An absent picture is
                // passed through as such, so one closure covers both a new picture and an existing
                // one.
                return backOfficeOpenGalleryDialog(from, std::move(picture), imageGalleryDialog(*provider));
            },
        .toast = backOfficeToast(container),
    };
}

QWidget* BackOfficeRoutes::makeImageGalleryPage(GlobalsProvider& container, QWidget* parent) {
    return new ImageGalleryView(imageGalleryView(container), parent);
}

QWidget* BackOfficeRoutes::makeAccountToolsPage(GlobalsProvider& container, QWidget* parent) {
    // Opens the page with no tab named, which leaves the starting tab to AccountToolsView::tabOf.
    return makeAccountToolsPage(container, parent, std::nullopt);
}

QWidget* BackOfficeRoutes::makeAccountToolsPage(GlobalsProvider& container, QWidget* parent,
                                                const std::optional<QString>& toolTab) {
    GlobalsProvider* provider = &container;
    AccountToolsView::Dependencies dependencies;
    for (const StaffPageTable::ToolTab& tab : StaffPageTable::toolTabs()) {
        std::function<QWidget*(QWidget*)> make;
        // The factory is copied into the closure, so nothing refers to the table's row once the
        // loop moves on. A row without a factory still gets its tab, with an empty function in
        // place of the page maker, which keeps the tab positions equal to the row positions.
        if (tab.make) make = [provider, factory = tab.make](QWidget* page) { return factory(*provider, page); };
        dependencies.tabs.push_back({locText(tab.labelPage, tab.labelKey), std::move(make)});
    }
    // Has to follow the loop, because tabOf is given the number of tabs; before it the count would
    // be 0.
    dependencies.initialTab = AccountToolsView::tabOf(toolTab, int(dependencies.tabs.size()));
    return new AccountToolsView(std::move(dependencies), parent);
}

AccountReportView::Dependencies BackOfficeRoutes::accountReport(GlobalsProvider& container) {
    AccountReportService& reports = container.accountReportService();
    return {
        .reports =
            [&reports](std::optional<platform::Timestamp> start, std::optional<platform::Timestamp> end,
                       std::function<void(std::vector<AccountReport>)> onReports) {
                // Both ends of the period are optional and are passed on unchanged, so an open end
                // reaches the service as an open end. The stream's return value goes back to the
                // view.
                return reports.accountReportTableStream(start, end, std::move(onReports));
            },
        .now = [] { return TimeService::now(); },
        .table = ScreenRoutes::dataTable(container),
    };
}

QWidget* BackOfficeRoutes::makeAccountReportPage(GlobalsProvider& container, QWidget* parent) {
    return new AccountReportView(accountReport(container), parent);
}

FindUserTable::Dependencies BackOfficeRoutes::findUser(GlobalsProvider& container) {
    GlobalsProvider* provider = &container;
    AccountService& accounts = container.accountService();
    UserService& users = container.userService();
    return {
        .accounts = [&accounts] { return accounts.accountsFuture(); },
        .usersWithEmails =
            [&users](std::function<void(std::vector<User>)> onUsers) {
                // The same adaptation as in accountsView: the service's const reference is copied
                // into the vector that the table's callback takes by value.
                return users.usersWithEmailsStream(
                    [onUsers = std::move(onUsers)](const std::vector<User>& all) { onUsers(all); });
            },
        // In the web edition a family opens through its address, as a link's target.
        .openLink =
            [provider](const QString& address) {
                QString route = address;
                // Links carry the route behind a fragment sign, while replaceTo is given the bare
                // route. From /#/main?a=x the first two characters are dropped, which leaves
                // /main?a=x. An address without this prefix is used as it stands.
                if (route.startsWith(u"/#"_s)) route = route.mid(2);
                provider->navigationService().replaceTo(route);
            },
        .table = ScreenRoutes::dataTable(container),
    };
}

QWidget* BackOfficeRoutes::makeFindUserPage(GlobalsProvider& container, QWidget* parent) {
    return new FindUserTable(findUser(container), parent);
}

ReleasesView::Dependencies BackOfficeRoutes::releasesView(GlobalsProvider& container,
                                                          const std::optional<QString>& releasesTab) {
    GlobalsProvider* provider = &container;
    ReleaseNoteService& notes = container.releaseNoteService();
    ReleaseNotificationService& notifications = container.releaseNotificationService();
    auto showToast = [provider](const QString& text, ToastType type) {
        TopToast::show(provider->toastOverlay(), {.text = text, .type = type});
    };
    return {
        .notes =
            [&notes](std::function<void(const platform::Expected<std::vector<ReleaseNote>>&)> onNotes) {
                // This callback receives an Expected, so the view is told when reading the notes
                // fails. The notifications callback below takes a plain vector and has no such
                // channel.
                return notes.releaseNotesStream(std::move(onNotes));
            },
        .notifications =
            [&notifications](std::function<void(const std::vector<ReleaseNotification>&)> onNotifications) {
                return notifications.releaseNotificationsStream(std::move(onNotifications));
            },
        .addNote = [&notes](platform::ValueMap fields) { return notes.add(std::move(fields)); },
        .updateNote = [&notes](QString id, platform::ValueMap fields) {
            return notes.update(std::move(id), std::move(fields));
        },
        .removeNote = [&notes](QString id) { return notes.remove(std::move(id)); },
        .addNotification = [&notifications](ReleaseNotification notification) {
            return notifications.add(std::move(notification));
        },
        .updateNotification = [&notifications](QString id, platform::ValueMap fields) {
            return notifications.update(std::move(id), std::move(fields));
        },
        .removeNotification = [&notifications](QString id) { return notifications.remove(std::move(id)); },
        .openNoteDialog = [](QWidget* from, ReleaseNote note) { return ReleaseNoteDialog::open(from, std::move(note)); },
        .openNotificationDialog =
            [dialog = ReleaseNotificationDialog::Dependencies{.notes = &notes, .showToast = showToast}](
                QWidget* from, ReleaseNotification notification) {
                // The dialog's dependencies were captured once, with a plain pointer to the note
                // service that the container owns. They are reused at each opening, while the
                // notification is moved in for this one only.
                return ReleaseNotificationDialog::open(from, dialog, std::move(notification));
            },
        .confirmDelete = [](QWidget* from, QString title,
                            QString message) { return backOfficeConfirmDelete(from, std::move(title), std::move(message)); },
        .showToast = showToast,
        .initialTab = ReleasesView::tabOf(releasesTab),
        .table = ScreenRoutes::dataTable(container),
    };
}

QWidget* BackOfficeRoutes::makeReleasesPage(GlobalsProvider& container, QWidget* parent) {
    return makeReleasesPage(container, parent, std::nullopt);
}

QWidget* BackOfficeRoutes::makeReleasesPage(GlobalsProvider& container, QWidget* parent,
                                            const std::optional<QString>& releasesTab) {
    return new ReleasesView(releasesView(container, releasesTab), parent);
}

LocalisationView::Dependencies BackOfficeRoutes::localisationView(GlobalsProvider& container) {
    GlobalsProvider* provider = &container;
    // Made once for each page and shared by the list's closures and the editor's, so both work
    // through the same collections object. It lives until the last of these closures is gone.
    auto texts = std::make_shared<LocalisationCollections>(container.firestoreProvider().instance());
    TranslateService& translator = container.translateService();
    auto showToast = [provider](const QString& text, ToastType type) {
        TopToast::show(provider->toastOverlay(), {.text = text, .type = type});
    };
    // Built ahead of the view's own bundle because openEditor captures a copy of it. The language
    // goes with each read, save or removal of a text through the shared collections, either as an
    // argument or inside the text, so the editor is not tied to the language the list shows.
    LocalisationEditDialog::Dependencies editor{
        .getById = [texts](QString id, LangEnum language) { return texts->getById(std::move(id), language); },
        .save = [texts](LocalisationNew text) { return texts->save(std::move(text)); },
        .remove = [texts](QString id, LangEnum language) { return texts->remove(std::move(id), language); },
        .translate = [&translator](QString text, QString from,
                                   QString to) { return translator.translate(std::move(text), std::move(from), std::move(to)); },
        .confirm = [](QWidget* from, QString title,
                      QString message) { return backOfficeConfirmDelete(from, std::move(title), std::move(message)); },
        .showToast = showToast,
    };
    // Adding is decided by the build, once, when the page is made: production and stage builds do
    // not offer it. The starting language is likewise read only here, so a later change of the
    // application's language does not move a page that is already open.
    return {
        .stream = [texts](LangEnum language, std::function<void(const LocalisationView::Texts&)> onTexts) {
            return texts->stream(language, std::move(onTexts));
        },
        .getAllByLang = [texts](LangEnum language) { return texts->getAllByLang(language); },
        .chooseLanguages = [](QWidget* from) { return SelectLanguageDialog::open(from); },
        .openEditor =
            [editor](QWidget* from, std::optional<LocalisationNew> text, std::optional<QString> pageKey,
                     std::optional<QString> textKey) {
                // The optional parts are passed on separately, so the editor can start from an
                // existing text, from a page key or text key alone, or from nothing.
                return LocalisationEditDialog::open(
                    from, editor, {.text = std::move(text), .pageKey = std::move(pageKey), .textKey = std::move(textKey)});
            },
        .pickUploadFile = [](QWidget*) { return backOfficePickCsv(); },
        .showToast = showToast,
        .canAdd = !AppSharedPreferences::isProdOrStage(),
        .initialLanguage = LocalisationServiceNew::selectedAppLocale(),
        .table = ScreenRoutes::dataTable(container),
    };
}

QWidget* BackOfficeRoutes::makeLocalisationPage(GlobalsProvider& container, QWidget* parent) {
    // The view takes over the bundle and with it a share of the collections object, so a page
    // opened again gets new collections instead of the earlier ones.
    return new LocalisationView(localisationView(container), parent);
}
