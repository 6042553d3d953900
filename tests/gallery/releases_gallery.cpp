/*
 * Builds three pages for release and translation screens: the releases lists, the release dialogs,
 * and the translation table with its language choice and editor. Most screens read from stub
 * sources that answer at once, but the notification dialogs use a real note service over an
 * embedded back end in a temporary folder. Because loading can finish later, the builders show a
 * widget and settle on a condition before they hand it over or change it further. Saving is frozen
 * by a stub that sleeps.
 */
#include "app/dialogs/localisation/localisation_edit_dialog.h"
#include "app/dialogs/localisation/select_language_dialog.h"
#include "app/dialogs/release/release_note_dialog.h"
#include "app/dialogs/release/release_notification_dialog.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/release_note_service.h"
#include "app/ui/super_admin/localisation_view.h"
#include "app/ui/super_admin/releases/releases_view.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "platform/backend/embedded_backend.h"
#include "tests/gallery/gallery_registry.h"

#include <QTemporaryDir>

#include <memory>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace {

ReleaseNote releasesGalleryNote(const QString& id, qint64 platform, const QString& version, qint64 build,
                                const QString& preamble) {
    ReleaseNote note;
    note.id = id;
    note.platformId = platform;
    note.version = version;
    note.build = build;
    note.preamble = preamble;
    note.items = {u"Faster start"_s, u"Clearer summaries"_s};
    return note;
}

ReleaseNotification releasesGalleryNotification(const QString& id, qint64 platform, const QString& version,
                                                qint64 build, bool force, QStringList groups) {
    ReleaseNotification n;
    n.id = id;
    n.platformId = platform;
    // The name is derived from the platform number, so the two cannot disagree in the samples.
    n.platformName = releasePlatformName(platform);
    n.buildVersion = version;
    n.build = build;
    n.forceUpdate = force;
    n.releaseGroup = std::move(groups);
    return n;
}

ReleasesView* releasesGalleryPage(int tab) {
    ReleasesView::Dependencies d;
    d.notes = [](std::function<void(const platform::Expected<std::vector<ReleaseNote>>&)> onNotes) {
        // Four notes over platforms 1, 3 and 4. Versions 1.9.0 and 1.10.0 are both present for
        // platform 1, a pair that sorts the wrong way round when compared as plain text.
        onNotes(std::vector<ReleaseNote>{
            releasesGalleryNote(u"n1"_s, 1, u"1.10.0"_s, 120, u"A calmer evening routine."_s),
            releasesGalleryNote(u"n2"_s, 1, u"1.9.0"_s, 110, u"Fixes for the lock screen."_s),
            releasesGalleryNote(u"n3"_s, 3, u"1.10.0"_s, 121, u"The menu bar shows time left."_s),
            releasesGalleryNote(u"n4"_s, 4, u"1.10.0"_s, 122, u"Starts with Windows again."_s)});
        return platform::Subscription();
    };
    d.notifications = [](std::function<void(const std::vector<ReleaseNotification>&)> onNotifications) {
        onNotifications({releasesGalleryNotification(u"r1"_s, 1, u"1.10.0"_s, 120, false, {u"beta"_s}),
                         releasesGalleryNotification(u"r2"_s, 3, u"1.10.0"_s, 121, true, {u"alpha"_s, u"beta"_s}),
                         releasesGalleryNotification(u"r3"_s, 4, u"1.9.0"_s, 110, false, {u"everyone"_s})});
        return platform::Subscription();
    };
    d.initialTab = tab;
    auto* page = new ReleasesView(std::move(d));
    page->setFixedSize(1000, 360);
    page->show();
    // One condition serves both tabs: the notes give four rows and the notifications three. The
    // table pointer is tested first because it may not exist yet. Cutting the samples below three
    // rows would leave this condition unmet.
    gallery::settle([page] { return page->table() && page->table()->model().rowCount() >= 3; });
    return page;
}

QWidget* buildReleasesGalleryPage() {
    return gallery::page({gallery::section(u"Releases page"_s, {{u"Release notes"_s, releasesGalleryPage(0)}}),
                          gallery::section(u"Releases page"_s, {{u"Release notifications"_s, releasesGalleryPage(1)}})});
}

// A release-note service over a back end of the page's own, with notes of one platform.
struct ReleasesGalleryNotes : QObject {
    // Builds from the bottom up: the provider needs the opened back end and the service needs the
    // provider. If open() fails, both pointers stay null and the dialogs are given a null service.
    ReleasesGalleryNotes() {
        if (!backend.open()) return;
        firestore = std::make_unique<FirestoreProvider>(*backend.clients().documents);
        notes = std::make_unique<ReleaseNoteService>(*firestore, LogService::instance());
        // The notes are passed without an id. Two of them share version 1.10.0 and differ only in
        // the build, 120 and 121.
        for (const ReleaseNote& note : {releasesGalleryNote(QString(), 1, u"1.9.0"_s, 110, QString()),
                                        releasesGalleryNote(QString(), 1, u"1.10.0"_s, 120, QString()),
                                        releasesGalleryNote(QString(), 1, u"1.10.0"_s, 121, QString())}) {
            auto adding = notes->add(note.forRequest());
            (void)adding;
        }
    }
    // The service was built on the provider, so it goes first; the members then follow in reverse
    // order of declaration.
    ~ReleasesGalleryNotes() override { notes.reset(); }

    // Must stay declared before the back end, whose initialiser reads its path. It is also
    // destroyed after it, so the folder is removed only once the back end is gone.
    QTemporaryDir folder;
    platform::EmbeddedBackend backend{folder.path()};
    std::unique_ptr<FirestoreProvider> firestore;
    std::unique_ptr<ReleaseNoteService> notes;
};

QWidget* releasesGalleryNotificationDialog(ReleasesGalleryNotes* feeds, ReleaseNotification notification,
                                           bool withNotes) {
    // The dialog gets a plain pointer, so the feeds must live at least as long as the dialog.
    auto* dialog = new ReleaseNotificationDialog({.notes = feeds->notes.get()}, std::move(notification));
    dialog->setFixedWidth(560);
    dialog->show();
    // The dialog that expects notes waits until its store has some. The other passes at once,
    // since waiting for notes that are not meant to come would not end by itself.
    gallery::settle([dialog, withNotes] {
        return !withNotes || !dialog->store().listOfReleaseNote().empty();
    });
    return dialog;
}

QWidget* buildReleaseDialogsGalleryPage() {
    auto* feeds = new ReleasesGalleryNotes;
    // The short version "1.2" and build 0 are there for validate() to object to; the preamble is
    // an ordinary one.
    ReleaseNote wrong = releasesGalleryNote(u"n1"_s, 1, u"1.2"_s, 0, u"A calmer evening routine."_s);
    auto* note = new ReleaseNoteDialog(wrong);
    note->setFixedWidth(560);
    note->validate();
    auto* empty = new ReleaseNoteDialog(ReleaseNote());
    empty->setFixedWidth(560);
    ReleaseNotification withVersion;
    withVersion.releaseGroup = {u"beta"_s};
    withVersion.buildUrl = u"https://builds.test/kestrova-1.10.0.apk"_s;
    ReleaseNotification none;
    // The stored notes all belong to platform 1, so platform 5 finds none.
    none.platformId = 5;
    none.forceUpdateVersion = u"1.0.0"_s;
    QWidget* withNotes = releasesGalleryNotificationDialog(feeds, withVersion, true);
    QWidget* withoutNotes = releasesGalleryNotificationDialog(feeds, none, false);
    // The field is found by object name and set after the dialog has settled, so loading does not
    // overwrite the text. validate() then shows the refusal for "beta, alpha".
    if (auto* groups = withoutNotes->findChild<InputField*>(u"tid_release_notification_release_groups"_s)) {
        groups->setText(u"beta, alpha"_s);
        groups->validate();
    }
    QWidget* result = gallery::page(
        {gallery::section(u"Release note"_s, {{u"New"_s, empty}, {u"Errors on Save"_s, note}}),
         gallery::section(u"Release notification"_s,
                          {{u"With notes"_s, withNotes}, {u"Without notes, groups refused"_s, withoutNotes}})});
    // Hands the feeds to the page, which ties the service's life to the dialogs that point to it.
    // It is done last because the page exists only now.
    feeds->setParent(result);
    return result;
}

QWidget* releasesGalleryTable() {
    LocalisationView::Dependencies d;
    // Stamps the requested language on the same three texts. They cover a text with a description,
    // one with markup, and one repeated three times to show how the table copes with a long cell.
    d.stream = [](LangEnum language, std::function<void(const LocalisationView::Texts&)> onTexts) {
        onTexts(std::vector<LocalisationNew>{
            LocalisationNew(u"global"_s, u"cancel"_s, u"Abbrechen"_s, language, u"A button"_s),
            LocalisationNew(u"global"_s, u"save"_s, u"**Speichern**"_s, language),
            LocalisationNew(u"page_goal"_s, u"add_goal"_s,
                                u"Ein neues Ziel für die ganze Familie anlegen und mit Belohnungen verbinden, damit "
                                u"alle wissen, worauf sie hinarbeiten. "_s.repeated(3),
                                language)});
        return platform::Subscription();
    };
    d.canAdd = true;
    d.initialLanguage = LangEnum::DE;
    auto* view = new LocalisationView(std::move(d));
    view->setFixedSize(1100, 300);
    view->show();
    gallery::settle([view] { return view->table() && view->table()->model().rowCount() == 3; });
    return view;
}

// The flags are independent: editing opens an existing text, otherwise the fields are typed in
// here; saving then starts a save that stays under way.
QWidget* releasesGalleryEditor(bool editing, bool saving) {
    LocalisationEditDialog::Dependencies d;
    // Only English and German have a text. For other languages the result is a success holding an
    // empty optional, which means "no translation" and not a failed read.
    d.getById = [](QString, LangEnum language) -> QCoro::Task<platform::Expected<std::optional<LocalisationNew>>> {
        if (language == LangEnum::EN)
            co_return std::optional<LocalisationNew>(
                LocalisationNew(u"global"_s, u"cancel"_s, u"Cancel"_s, language, u"A button"_s));
        if (language == LangEnum::DE)
            co_return std::optional<LocalisationNew>(LocalisationNew(u"global"_s, u"cancel"_s, u"Abbrechen"_s, language));
        co_return std::optional<LocalisationNew>();
    };
    d.save = [](LocalisationNew) -> QCoro::Task<platform::Expected<void>> {
        // The hour's sleep keeps the save pending, so the dialog stays in its saving look while
        // the page is shown.
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return platform::Expected<void>();
    };
    LocalisationEditDialog::Start start;
    if (editing) start.text = LocalisationNew(u"global"_s, u"cancel"_s, u"Abbrechen"_s, LangEnum::DE);
    auto* dialog = new LocalisationEditDialog(std::move(d), std::move(start));
    dialog->setFixedSize(720, 560);
    dialog->show();
    // Typing must wait for loading to end, or the loaded values could replace what is set below.
    gallery::settle([dialog] { return !dialog->isLoading(); });
    if (!editing) {
        dialog->pageKeyField()->setText(u"global"_s);
        dialog->textKeyField()->setText(u"new_text"_s);
        dialog->setValue(LangEnum::EN, u"A new text"_s);
    }
    if (saving) {
        auto running = dialog->save();
        (void)running;
        // Returns as soon as the save has begun; waiting for its end would take the stub's full
        // hour.
        gallery::settle([dialog] { return dialog->isSaving(); });
    }
    return dialog;
}

QWidget* buildLocalisationGalleryPage() {
    auto* choice = new SelectLanguageDialog;
    // The order of the two calls matters: the page shows a choice in which UK was ticked before
    // EN.
    choice->toggle(LangEnum::UK, true);
    choice->toggle(LangEnum::EN, true);
    choice->show();
    return gallery::page({gallery::section(u"Translation table"_s, {{u"German"_s, releasesGalleryTable()}}),
                          gallery::section(u"Language choice"_s, {{u"UK then EN ticked"_s, choice}}),
                          gallery::section(u"Editor"_s, {{u"New, English typed"_s, releasesGalleryEditor(false, false)},
                                                         {u"Edit"_s, releasesGalleryEditor(true, false)},
                                                         {u"Saving"_s, releasesGalleryEditor(false, true)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(releases, buildReleasesGalleryPage)
KESTROVA_GALLERY_PAGE(release_dialogs, buildReleaseDialogsGalleryPage)
KESTROVA_GALLERY_PAGE(localisation, buildLocalisationGalleryPage)
