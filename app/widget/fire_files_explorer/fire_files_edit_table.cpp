/*
 * Shows one bucket folder as a list, with a tool bar above and a message line below, and runs the
 * storage functions it was given. Opening a folder sets `open_`, shows the busy page, awaits the
 * listing, rebuilds `entries_` and then the model, whose rows point back into `entries_` by index.
 * The event filter turns clicks and keys into opening, a file's actions or deletion. Creating,
 * deleting and uploading end in `refresh`, so new rows come from a listing and not from local
 * edits. `busy_` holds back the bar and the list's input, but not the public methods.
 */
#include "app/widget/fire_files_explorer/fire_files_edit_table.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/dialogs/actions_dialog.h"
#include "app/widget/dialogs/enter_text_dialog.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kFireFilesPage = u"page_super_admin"_s;
QString fireFilesText(const QString& key) { return locText(kFireFilesPage, key); }
QString fireFilesText(const QString& key, const QString& value) {
    return StringExtensions::inject(fireFilesText(key), value);
}

// Used both to paint the delete mark and to tell a click on it from a click on the row, so the two
// cannot drift apart.
constexpr int kFireFilesDeleteWidth = 36;
constexpr int kFireFilesRowHeight = 36;
// Holds the row's index in `entries_`. The next two roles, +2 and +3, carry the protected and
// folder flags that the delegate reads.
constexpr int kFireFilesEntryRole = Qt::UserRole + 1;
constexpr char16_t kFireFilesHome = 0xe88a;
constexpr char16_t kFireFilesBack = 0xe5c4;
constexpr char16_t kFireFilesRefresh = 0xe5d5;
constexpr char16_t kFireFilesNewFolder = 0xe2cc;
constexpr char16_t kFireFilesUpload = 0xe2c6;
constexpr char16_t kFireFilesFolder = 0xe2c7;
constexpr char16_t kFireFilesFile = 0xe24d;
constexpr char16_t kFireFilesDelete = 0xe872;

// A row: the delete mark (a gap for a protected entry), the folder or file mark, the name.
class FireFilesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height is the same for every row, which the list's uniform item sizes rely on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kFireFilesRowHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected))
            painter->fillRect(option.rect, KitColors::withAlpha(KitColors::kPrimary, 0.06));
        const QRect row = option.rect;
        painter->setFont(MaterialIcons::font(20));
        // A protected entry leaves this column empty instead of moving left, so the marks and
        // names of all rows stay aligned.
        if (!index.data(Qt::UserRole + 2).toBool()) {
            painter->setPen(KitColors::kStaffDelete);
            painter->drawText(QRect(row.left(), row.top(), kFireFilesDeleteWidth, row.height()), Qt::AlignCenter,
                              MaterialIcons::glyph(kFireFilesDelete));
        }
        const bool folder = index.data(Qt::UserRole + 3).toBool();
        painter->setPen(folder ? KitColors::kStaffSuspend : KitColors::kTextSecondary);
        painter->drawText(QRect(row.left() + kFireFilesDeleteWidth, row.top(), 28, row.height()), Qt::AlignCenter,
                          MaterialIcons::glyph(folder ? kFireFilesFolder : kFireFilesFile));
        painter->setFont(KitFonts::regular(13));
        painter->setPen(KitColors::kText);
        // The name starts 72 pixels in (36 for the delete mark, 36 for the type mark and its gap)
        // and stops 8 before the edge: a row 300 wide leaves 220.
        const QRect text = row.adjusted(kFireFilesDeleteWidth + 36, 0, -8, 0);
        painter->drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, text.width()));
        painter->restore();
    }
};

// "a/b/c" gives "a/b"; a first-level "a" has no slash and gives an empty string, which callers
// take as the root.
QString fireFilesParentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

}  // namespace

FireFilesEditTable::FireFilesEditTable(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_fire_files_edit_table"_s);
    setAccessibleName(u"FireFilesEditTable"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout();
    // Builds one bar button and adds it at once, so the order of the calls below is the order on
    // screen. The busy check sits in the shared press handler, so an action passed in needs none
    // of its own.
    const auto button = [this, bar](const QString& id, char16_t glyph, const QString& tip, std::function<void()> act) {
        auto* b = new KsIconButton({.glyph = glyph,
                                    .onPressed =
                                        [this, act = std::move(act)] {
                                            if (!busy_) act();  // the bar does nothing while busy
                                        },
                                    .tooltip = fireFilesText(tip),
                                    .iconSize = 22,
                                    .color = KitColors::kPrimary},
                                   this);
        b->setObjectName(id);
        bar->addWidget(b);
    };
    button(u"tid_fire_files_home"_s, kFireFilesHome, u"btn_bucket_home"_s, [this] { goHome(); });
    button(u"tid_fire_files_back"_s, kFireFilesBack, u"btn_back_parent_folder"_s, [this] { goUp(); });
    path_ = new QLabel(u"/"_s, this);
    path_->setObjectName(u"tid_fire_files_path"_s);
    // File and folder names are data: plain text keeps a name that contains markup from being
    // rendered as such.
    path_->setTextFormat(Qt::PlainText);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(path_, 1);
    button(u"tid_fire_files_refresh"_s, kFireFilesRefresh, u"btn_refresh_folder"_s, [this] { refresh(); });
    button(u"tid_fire_files_new_folder"_s, kFireFilesNewFolder, u"btn_create_folder"_s, [this] { askNewFolder(); });
    button(u"tid_fire_files_upload"_s, kFireFilesUpload, u"btn_upload_file"_s, [this] { upload(); });
    layout->addLayout(bar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    stack_ = new QStackedWidget(this);
    list_ = new QListView(stack_);
    list_->setObjectName(u"tid_fire_files_list"_s);
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setItemDelegate(new FireFilesDelegate(list_));
    model_ = new QStandardItemModel(list_);
    list_->setModel(model_);
    // Mouse events arrive at the viewport and key events at the list itself, so the filter is
    // needed on both.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    // The list must be added first and the spinner second: `setBusy` picks the pages by index 0
    // and 1.
    stack_->addWidget(list_);
    auto* spinner = new QLabel(u"\u2026"_s, stack_);
    spinner->setObjectName(u"tid_fire_files_spinner"_s);
    spinner->setAlignment(Qt::AlignCenter);
    spinner->setMinimumSize(50, 50);
    stack_->addWidget(spinner);
    layout->addWidget(stack_, 1);

    // One message at a time, at the bottom; it goes by itself.
    message_ = new QLabel(this);
    message_->setObjectName(u"tid_fire_files_message"_s);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->hide();
    layout->addWidget(message_);
    messageTimer_ = new QTimer(this);
    messageTimer_->setSingleShot(true);
    connect(messageTimer_, &QTimer::timeout, message_, &QLabel::hide);

    // The first listing waits for the event loop, after the constructor has returned. With `this`
    // as context it is dropped if the widget is destroyed before then.
    QTimer::singleShot(0, this, [this] { goHome(); });
}

// Also empty while the widget itself is not on screen, since `isVisible` depends on the parents
// too.
QString FireFilesEditTable::message() const { return message_->isVisible() ? message_->text() : QString(); }

// A plain flag, not a counter: an operation followed by `refresh` sets it twice, and the single
// `setBusy(false)` at the end of the listing clears it.
void FireFilesEditTable::setBusy(bool busy) {
    busy_ = busy;
    stack_->setCurrentIndex(busy ? 1 : 0);
}

void FireFilesEditTable::say(const QString& text, bool isError) {
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, isError ? KitColors::kError : KitColors::kText);
    message_->setPalette(palette);
    message_->setText(text);
    message_->show();
    // Starting a running timer restarts it, so a message that replaces another still gets its full
    // 4000 ms.
    messageTimer_->start(kMessageMs);
}

// The common end of a failed operation: the list page comes back before the error is shown, so the
// user can try again.
void FireFilesEditTable::fail(const QString& text) {
    setBusy(false);
    say(fireFilesText(u"storage_failed"_s, text), true);
}

// Sets the open folder at once and fills the rows when the listing answers. It does not look at
// `busy_`, so a second call may overtake a first one that is still waiting.
void FireFilesEditTable::openEntry(const std::optional<FireFilesEntry>& entry) {
    if (entry && !entry->isFolder) return;
    // The ".." of a first-level folder leads to the root, which has no entry.
    open_ = entry && !entry->path.isEmpty() ? entry : std::nullopt;
    path_->setText(open_ ? open_->path : u"/"_s);
    setBusy(true);
    if (!dependencies_.listAll) return fail(QString());
    // The path is kept by value to compare with when the answer comes; none stands for the root.
    const std::optional<QString> folder = open_ ? std::optional(open_->path) : std::nullopt;
    guarded(this, dependencies_.listAll(folder),
            [this, folder](const platform::Expected<std::vector<FireFilesEntry>>& listed) {
                const std::optional<QString> now = open_ ? std::optional(open_->path) : std::nullopt;
                // The late answer is dropped even if it is an error, and the busy state is left
                // for the newer listing to end.
                if (now != folder) return;  // another folder was opened meanwhile
                if (!listed) return fail(listed.error().message);
                entries_.clear();
                // With "a/b" open, ".." carries the path "a"; with "a" open its path is empty,
                // which `openEntry` turns into the root. Being protected, it has no delete mark.
                if (open_) entries_.push_back({u".."_s, fireFilesParentOf(open_->path), true, true});
                // Two passes put folders before files whatever order the listing has, and keep
                // that order within each group: x.txt, docs, a.png becomes docs, x.txt, a.png.
                for (const FireFilesEntry& e : *listed)
                    if (e.isFolder) entries_.push_back(e);
                for (const FireFilesEntry& e : *listed)
                    if (!e.isFolder) entries_.push_back(e);
                // The rows are rebuilt before the busy page goes away, so the old ones are not
                // shown again or clicked in between.
                fillList();
                setBusy(false);
            });
}

// Must run after each change to `entries_`: a row stores only an index, and an old row would point
// at the wrong entry or past the end.
void FireFilesEditTable::fillList() {
    model_->clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const FireFilesEntry& e = entries_[i];
        auto* item = new QStandardItem(e.name);
        item->setData(int(i), kFireFilesEntryRole);
        item->setData(e.isProtected, Qt::UserRole + 2);
        item->setData(e.isFolder, Qt::UserRole + 3);
        item->setData(QString(u"full_path_"_s + e.path), Qt::AccessibleDescriptionRole);
        // The model takes ownership of the item, and the next `clear` deletes it.
        model_->appendRow(item);
    }
}

// From "a/b/c" it opens "a/b" under the name "b". From a first-level folder, or the root itself,
// it lists the root.
void FireFilesEditTable::goUp() {
    if (!open_) return goHome();
    const QString parent = fireFilesParentOf(open_->path);
    if (parent.isEmpty()) return goHome();
    openEntry(FireFilesEntry{parent.section(u'/', -1), parent, true, false});
}

bool FireFilesEditTable::eventFilter(QObject* watched, QEvent* event) {
    // While busy the rows may belong to a folder that is being left, so no click or key is turned
    // into an action.
    if (busy_) return QWidget::eventFilter(watched, event);
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = list_->indexAt(mouse->position().toPoint());
        if (!index.isValid() || mouse->button() != Qt::LeftButton) return false;
        // Copied, not referenced: the action may open a folder, and its listing clears `entries_`,
        // possibly before the call returns.
        const FireFilesEntry entry = entries_.at(std::size_t(index.data(kFireFilesEntryRole).toInt()));
        // At x = 10 the click is on the delete mark, at x = 40 on the entry. On a protected entry
        // the empty column does nothing, yet the click is still consumed.
        if (mouse->position().x() < kFireFilesDeleteWidth) {
            if (!entry.isProtected) askDelete(entry);
        } else {
            tap(entry);
        }
        return true;
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex index = list_->currentIndex();
        if (!index.isValid()) return false;
        const FireFilesEntry entry = entries_.at(std::size_t(index.data(kFireFilesEntryRole).toInt()));
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            tap(entry);
            return true;
        }
        // Delete on a protected entry is not consumed and goes on to the default handling.
        if (key->key() == Qt::Key_Delete && !entry.isProtected) {
            askDelete(entry);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The dialog's callbacks run later and outside `guarded`, so each one checks a QPointer before it
// touches the table and holds its own copy of the entry.
void FireFilesEditTable::tap(const FireFilesEntry& entry) {
    if (entry.isFolder) return openEntry(entry);
    QPointer<FireFilesEditTable> self(this);
    auto* dialog = new ActionsDialog(fireFilesText(u"title_path_x"_s, entry.path),
                                     {{fireFilesText(u"update_metadata"_s),
                                       [self, entry] {
                                           if (self) self->askContentType(entry);
                                       }},
                                      {fireFilesText(u"btn_get_public_url"_s),
                                       [self, entry] {
                                           if (self) self->copyPublicAddress(entry);
                                       }},
                                      {locText(u"global"_s, u"delete"_s), [self, entry] {
                                           if (self) self->askDelete(entry);
                                       }}});
    ActionsDialog::showConfirmDialog(this, dialog);
}

void FireFilesEditTable::askDelete(const FireFilesEntry& entry) {
    // Checked here and again in `remove`, because both are public and can be called without going
    // through the list.
    if (entry.isProtected) return;
    auto* dialog = new MobileConfirmDialog(
        {.title = StringExtensions::inject(locText(u"app_constants"_s, u"delete_confirmation_title"_s), entry.name),
         .message = fireFilesText(u"title_path_x"_s, entry.path),
         .submitType = entry.isFolder ? ConfirmDialogSubmitType::DELETE_DELAY : ConfirmDialogSubmitType::DELETE,
         .delaySeconds = kFolderDeleteDelaySeconds});
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, dialog, {}), [this, entry](bool confirmed) {
        if (confirmed) remove(entry);
    });
}

void FireFilesEditTable::remove(const FireFilesEntry& entry) {
    if (entry.isProtected) return;
    // Both branches are members of the same type, so this is a reference to one of them and not a
    // copy. An operation that was not supplied ends the call before anything turns busy.
    const auto& removal = entry.isFolder ? dependencies_.deleteFolder : dependencies_.deleteFile;
    if (!removal) return;
    setBusy(true);
    say(fireFilesText(entry.isFolder ? u"snackbar_deleting_folder_x"_s : u"snackbar_deleting_x"_s, entry.name));
    guarded(this, removal(entry), [this, name = entry.name](const platform::Expected<void>& removed) {
        if (!removed) return fail(removed.error().message);
        say(fireFilesText(u"snackbar_x_deleted"_s, name));
        // Success does not clear the busy state here: the listing does that. If the listing fails,
        // its error replaces the message just shown.
        refresh();
    });
}

void FireFilesEditTable::askNewFolder() {
    QPointer<FireFilesEditTable> self(this);
    auto* dialog =
        new EnterTextDialog({.title = fireFilesText(u"title_create_folder_at_x"_s, open_ ? open_->path : u"/"_s),
                             .initialValue = QString(),
                             .onSubmit = [self](const QString& name) {
                                 if (self) self->createFolder(name.trimmed());
                             }});
    // The name comes through `onSubmit`, so nothing is left to do when the dialog's task ends.
    guarded(this, EnterTextDialog::show(this, dialog), [] {});
}

// A name that is blank after trimming is dropped without a message. The parent is the folder open
// at this moment, not the one open when the dialog was shown.
void FireFilesEditTable::createFolder(const QString& name) {
    if (!dependencies_.createFolder || name.isEmpty()) return;
    setBusy(true);
    say(fireFilesText(u"snackbar_folder_x_creating"_s, name));
    const std::optional<QString> parent = open_ ? std::optional(open_->path) : std::nullopt;
    guarded(this, dependencies_.createFolder(parent, name), [this, name](const platform::Expected<void>& made) {
        if (!made) return fail(made.error().message);
        say(fireFilesText(u"snackbar_folder_x_created"_s, name));
        refresh();
    });
}

// The table stays usable while a file is being picked and turns busy only when the start callback
// gives a name. That callback is run by the upload and not by `guarded`, hence its own QPointer
// check.
void FireFilesEditTable::upload() {
    if (!dependencies_.upload) return;
    QPointer<FireFilesEditTable> self(this);
    const std::optional<QString> folder = open_ ? std::optional(open_->path) : std::nullopt;
    auto uploading = dependencies_.upload(folder, [self](const QString& name) {
        if (!self) return;
        self->setBusy(true);
        self->say(fireFilesText(u"snackbar_uploading_file"_s, name));
    });
    guarded(this, std::move(uploading), [this](const platform::Expected<std::optional<QString>>& uploaded) {
        if (!uploaded) return fail(uploaded.error().message);
        // There are three outcomes: an error, success without a name, which changed nothing and
        // needs no new listing, and a name, which leads to `refresh`.
        if (!*uploaded) {
            setBusy(false);
            say(fireFilesText(u"snackbar_upload_file_error"_s, u"File was not uploaded"_s), true);
            return;
        }
        say(fireFilesText(u"snackbar_upload_file"_s, **uploaded));
        refresh();
    });
}

// Reads the present type first, so the dialog can open with it filled in, or empty if there is
// none.
void FireFilesEditTable::askContentType(const FireFilesEntry& file) {
    if (!dependencies_.contentType) return;
    setBusy(true);
    guarded(this, dependencies_.contentType(file.path),
            [this, file](const platform::Expected<std::optional<QString>>& current) {
                if (!current) return fail(current.error().message);
                // The busy state ends before the dialog opens, so cancelling it leaves nothing to
                // undo; `setContentType` turns it on again.
                setBusy(false);
                QPointer<FireFilesEditTable> self(this);
                auto* dialog = new EnterTextDialog({.title = fireFilesText(u"enter_content_type_x"_s, file.name),
                                                    .initialValue = current->value_or(QString()),
                                                    .onSubmit = [self, file](const QString& type) {
                                                        if (self) self->setContentType(file, type.trimmed());
                                                    }});
                guarded(this, EnterTextDialog::show(this, dialog), [] {});
            });
}

void FireFilesEditTable::setContentType(const FireFilesEntry& file, const QString& type) {
    if (!dependencies_.setContentType || type.isEmpty()) return;
    setBusy(true);
    say(fireFilesText(u"updating_content_type"_s));
    guarded(this, dependencies_.setContentType(file.path, type),
            [this, name = file.name, type](const platform::Expected<void>& changed) {
                if (!changed) return fail(changed.error().message);
                // No new listing is needed, because the rows do not show the content type.
                setBusy(false);
                // The text has two gaps: the name is filled in first, then the type.
                say(StringExtensions::inject(fireFilesText(u"updated_content_type_x_x"_s, name), type));
            });
}

// Changes nothing in the folder, so the list stays in view while the address is fetched and is not
// read again afterwards.
void FireFilesEditTable::copyPublicAddress(const FireFilesEntry& file) {
    if (!dependencies_.publicAddress) return;
    say(fireFilesText(u"snackbar_preparing_public_url"_s));
    guarded(this, dependencies_.publicAddress(file.path), [this](const platform::Expected<QString>& address) {
        if (!address) return fail(address.error().message);
        if (dependencies_.copyToClipboard) dependencies_.copyToClipboard(*address);
        say(fireFilesText(u"snackbar_public_url_copied"_s));
    });
}
