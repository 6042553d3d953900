/*
 * Shows one mode in tabs and writes its edits back after a short pause. postInit subscribes to the
 * account, the modes and the avatars; refresh keeps a waiting screen up until both mode and
 * account are there, then builds the content once and afterwards only updates it. An edit in a tab
 * enters through updateMode, waits in pending_ for saveTimer_, and goes through savePending and
 * startWrite to writeEditedMode. While an edit waits or a write runs, onModes leaves mode_ alone,
 * so an older copy from the store cannot replace what the user sees.
 */
#include "app/ui/mobile_modes/mobile_mode_view.h"

#include "app/extensions/string_extensions.h"
#include "app/ui/mobile_modes/mode_general_tab.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kModeViewDeleteGlyph = 0xe872;
constexpr char16_t kModeViewCloseGlyph = 0xe5cd;

using ModeViewSave = std::function<QCoro::Task<bool>(QString, platform::ValueMap)>;
using ModeViewToast = std::function<void(const QString&, ToastType)>;

// Writes the whole mode and then says how it went. Holds nothing of the editor, so it
// runs to its end when the editor has closed meanwhile.
QCoro::Task<bool> writeEditedMode(ModeViewSave save, ModeViewToast toast, Profile mode) {
    // Stays false when there is nothing to write with, so a mode without fields or id, or a
    // missing save function, ends in the failure toast too.
    bool written = false;
    const auto fields = mode.forRequest();
    if (fields && mode.id && save) {
        // The parameters are taken by value and live in the coroutine's frame, so they stay valid
        // across the co_await even if the view is gone.
        auto writing = save(*mode.id, *fields);
        written = co_await std::move(writing);
    }
    if (toast) {
        if (written)
            toast(locText(u"global"_s, u"message_save"_s), ToastType::SUCCESS);
        else
            toast(locText(u"page_modes_view"_s, u"message_save_failed"_s), ToastType::ERROR);
    }
    co_return written;
}

}  // namespace

MobileModeView::MobileModeView(Dependencies dependencies, MobileModeViewArguments arguments, QWidget* parent)
    : BaseState(dependencies.facts, parent), dependencies_(std::move(dependencies)), arguments_(std::move(arguments)) {
    // The base class is initialised before dependencies_, so the facts are read before the
    // dependencies are moved from.
    setObjectName(u"tid_mobile_mode_view"_s);
    stack_ = new QStackedLayout(this);
    saveTimer_.setSingleShot(true);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { savePending(); });
    // Gives the stack something to show before the first delivery arrives.
    showWaiting();
}

MobileModeView::~MobileModeView() {
    saveTimer_.stop();
    // An edit made just before closing is kept: it is written after the editor went.
    if (pending_) {
        // The task handle is dropped on purpose: a QCoro task starts at once and runs on without
        // it. startWrite is not used here because its callback needs the view, which is going
        // away.
        auto running = writeEditedMode(dependencies_.saveMode, dependencies_.showToast, *std::exchange(pending_, {}));
        (void)running;
    }
}

QCoro::Task<void> MobileModeView::postInit() {
    activeTab_ = 0;
    // A source that is not set is skipped. Without the account or the modes the view stays on its
    // waiting screen; without avatars it still opens, with an empty list.
    if (dependencies_.account)
        subscriptions().add(dependencies_.account(
            [this](const std::optional<Account>& account) { updState([this, account] { account_ = account; }); }));
    if (dependencies_.modes)
        subscriptions().add(
            dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) { onModes(modes); }));
    if (dependencies_.avatars)
        subscriptions().add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            updState([this, avatars] { avatars_ = avatars.value_or(std::vector<Avatar>{}); });
        }));
    co_return;
}

void MobileModeView::onModes(const std::optional<std::vector<Profile>>& modes) {
    // No list yet is not the same as a list without this mode: only the latter counts as deleted.
    if (!modes) return;
    const auto found = std::find_if(modes->begin(), modes->end(),
                                    [this](const Profile& mode) { return mode.id == arguments_.modeId; });
    if (found == modes->end()) {
        // Deleted here or elsewhere: there is nothing left to write to.
        pending_.reset();
        saveTimer_.stop();
        // Without a mode refresh goes back to the waiting screen.
        updState([this] { mode_.reset(); });
        return;
    }
    // The parent's edit stands until it is written; the store's copy follows it then.
    if (pending_ || writesUnderWay_ > 0) return;
    updState([this, mode = *found] { mode_ = mode; });
}

// Each call restarts the timer: edits at 0 and 600 ms give one write at about 1600 ms. Replacing
// pending_ loses nothing as long as the tabs pass the whole mode, earlier edits included.
void MobileModeView::updateMode(const Profile& mode) {
    mode_ = mode;
    pending_ = mode;
    saveTimer_.start(kSaveDelayMs);
    updState();
}

void MobileModeView::savePending() {
    // Needed when the close button calls this before the timer has run out.
    saveTimer_.stop();
    if (!pending_) return;
    // Emptying pending_ as it is taken ensures the edit is written once: the destructor then finds
    // nothing left to write.
    startWrite(*std::exchange(pending_, {}));
}

void MobileModeView::startWrite(const Profile& mode) {
    // A count and not a flag, because a second write can start before the first has ended: with
    // two running, the first to finish leaves 1 and deliveries are still held back. It is raised
    // before the write starts, since a write may finish without suspending.
    ++writesUnderWay_;
    guarded(this, writeEditedMode(dependencies_.saveMode, dependencies_.showToast, mode),
            [this](bool) { --writesUnderWay_; });
}

QString MobileModeView::titleText(const Profile& mode) {
    return StringExtensions::truncateWithEllipsis(mode.displayName()) + u" "_s + locText(u"global"_s, u"settings"_s);
}

QString MobileModeView::tabTitle(TabKind kind) {
    const QString page = u"page_mode_detail_view"_s;
    // The web tab takes its title from a different text page than the others.
    switch (kind) {
    case TabKind::general: return locText(page, u"general_tab_title"_s);
    case TabKind::accessTime: return locText(page, u"access_time_tab_title"_s);
    case TabKind::dailyLimits: return locText(page, u"daily_limits_tab_title"_s);
    case TabKind::applications: return locText(page, u"app_tab_title"_s);
    case TabKind::web: return locText(u"mode_web"_s, u"tab_title"_s);
    }
    return {};
}

QStringList MobileModeView::tabTitles() const {
    QStringList titles;
    for (TabKind kind : tabKinds_) titles.append(tabTitle(kind));
    return titles;
}

// The order here is the order on screen. A mode with multiplier 0 has no daily-limit tab, so the
// list runs from three tabs to five, and later tabs change their index when an optional one comes
// or goes.
std::vector<MobileModeView::TabKind> MobileModeView::currentKinds() const {
    std::vector<TabKind> kinds{TabKind::general, TabKind::accessTime};
    if (mode_ && mode_->multiplier != 0) kinds.push_back(TabKind::dailyLimits);
    kinds.push_back(TabKind::applications);
    if (account_ && account_->isFeautureEnabled(AccountFeatures::WEB_BLOCKING)) kinds.push_back(TabKind::web);
    return kinds;
}

void MobileModeView::showWaiting() {
    // Made anew on each call, as the awaited entries are handed over at construction and depend on
    // what has arrived: an entry is filled when its data is there and nullopt while it is missing.
    // Deleting the old one also clears waiting_, which is a QPointer.
    if (waiting_) {
        stack_->removeWidget(waiting_);
        delete waiting_;
    }
    waiting_ = new WaitingScreen({.waitingClass = u"MobileModeView"_s,
                                  .awaited = {mode_ ? std::optional(u"Profile"_s) : std::nullopt,
                                              account_ ? std::optional(u"Account"_s) : std::nullopt},
                                  .background = DesktopBackgroundType::TRANSPARENT},
                                 this);
    stack_->addWidget(waiting_);
    stack_->setCurrentWidget(waiting_);
}

void MobileModeView::refresh() {
    // Also reached after the mode was deleted; content_ then stays built in the stack behind the
    // waiting screen.
    if (!mode_ || !account_) {
        showWaiting();
        return;
    }
    if (!content_) buildContent();
    if (waiting_) {
        stack_->removeWidget(waiting_);
        delete waiting_;
    }
    stack_->setCurrentWidget(content_);
    title_->setText(titleText(*mode_));
    const std::vector<TabKind> kinds = currentKinds();
    // Right after buildContent the kinds are equal, so the tabs are not made twice. Later they
    // differ when the multiplier turns to or from 0, or web blocking is switched.
    if (kinds != tabKinds_) {
        // The tab shown stays the one shown, wherever it moved to.
        const std::optional<TabKind> shown = activeTab_ >= 0 && activeTab_ < int(tabKinds_.size())
                                                 ? std::optional(tabKinds_[std::size_t(activeTab_)])
                                                 : std::nullopt;
        tabKinds_ = kinds;
        const auto at = shown ? std::find(kinds.begin(), kinds.end(), *shown) : kinds.end();
        // If applications is shown at index 3 and daily limits goes away, it is found again at 2.
        // If the daily-limit tab itself was shown at 2, it is not found, and min(2, 3 - 1) leaves
        // index 2, now applications.
        activeTab_ = at == kinds.end() ? std::min(activeTab_, int(kinds.size()) - 1) : int(at - kinds.begin());
        auto [tabs, pages] = tabsOf(kinds);
        tabs_->setTabs(std::move(tabs), std::move(pages));
        // Brings the bar to the wanted tab if setTabs left it on another one.
        if (tabs_->currentIndex() != activeTab_) tabs_->tabBar()->setCurrentIndex(activeTab_);
    }
    // currentTab_ is null while a placeholder is shown. The tab that made the edit gets its own
    // mode back here, so a tab's setMode must not report an edit.
    if (currentTab_) currentTab_->setMode(*mode_);
    if (auto* general = qobject_cast<ModeGeneralTab*>(currentTab_.data()))
        general->setContext(isSuperAdmin(), *account_, avatars_);
}

void MobileModeView::buildContent() {
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 8, 8, 8);
    title_ = TextT(
        u"tid_mode_view_title"_s, QString(),
        TextStyle{.color = KitColors::kText, .fontSize = 24, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
        content_);
    head->addWidget(title_, 1);
    auto* remove = new KsIconButton({.glyph = kModeViewDeleteGlyph,
                                     .onPressed = [this] { confirmDelete(); },
                                     .tooltip = locText(u"global"_s, u"delete"_s),
                                     .color = KitColors::kDeleteMark},
                                    content_);
    remove->setObjectName(u"manage_mode_delete"_s);
    head->addWidget(remove);
    auto* close = new KsIconButton({.glyph = kModeViewCloseGlyph,
                                    .onPressed =
                                        [this] {
                                            // Saved before the signal, so the write starts while
                                            // the view still exists and is counted in
                                            // writesUnderWay_.
                                            savePending();
                                            Q_EMIT closeRequested();
                                        },
                                    .tooltip = locText(u"global"_s, u"close"_s)},
                                   content_);
    close->setObjectName(u"manage_mode_close"_s);
    head->addWidget(close);
    column->addLayout(head);
    auto* divider = new QWidget(content_);
    divider->setFixedHeight(1);
    // Without this Qt would not paint the palette's window colour, and the line would not show.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, KitColors::kBorder);
    divider->setPalette(palette);
    column->addWidget(divider);
    // The bar is made with its tabs, so it takes its size at once.
    tabKinds_ = currentKinds();
    auto [tabs, pages] = tabsOf(tabKinds_);
    tabs_ = new MaterialTabsNew({.tabs = std::move(tabs),
                                 .pages = std::move(pages),
                                 .initialIndex = activeTab_,
                                 .scrollable = true,
                                 .onTabChanged = [this](int index) { activeTab_ = index; }},
                                content_);
    tabs_->setObjectName(u"tid_mode_view_tabs"_s);
    column->addWidget(tabs_, 1);
    stack_->addWidget(content_);
}

std::pair<std::vector<MaterialTab>, std::vector<MaterialTabsNew::PageBuilder>> MobileModeView::tabsOf(
    const std::vector<TabKind>& kinds) {
    std::vector<MaterialTab> tabs;
    std::vector<MaterialTabsNew::PageBuilder> pages;
    for (TabKind kind : kinds) {
        tabs.push_back({.label = tabTitle(kind)});
        // The page is made when the builder is called, not here. The kind is captured by value
        // because the builder outlives the loop.
        pages.push_back([this, kind] { return makeTab(kind); });
    }
    return {std::move(tabs), std::move(pages)};
}

QWidget* MobileModeView::makeTab(TabKind kind) {
    // Cleared first so that a placeholder leaves it null, and refresh does not go on filling the
    // previous tab.
    currentTab_ = nullptr;
    const ModeEditorTab::UpdateMode update = [this](const Profile& mode) { updateMode(mode); };
    if (kind == TabKind::general) {
        auto* tab = new ModeGeneralTab(update, dependencies_.lastModeCheck);
        // Filled before it is handed over, so the page does not first appear empty; refresh
        // repeats both calls on later changes.
        if (mode_) tab->setMode(*mode_);
        if (account_) tab->setContext(isSuperAdmin(), *account_, avatars_);
        currentTab_ = tab;
        return tab;
    }
    // A pointer avoids copying the factory. It stays null only for the general kind, which has
    // already returned above.
    const ModeEditorTabFactory* factory = nullptr;
    switch (kind) {
    case TabKind::accessTime: factory = &dependencies_.accessTimeTab; break;
    case TabKind::dailyLimits: factory = &dependencies_.dailyLimitsTab; break;
    case TabKind::applications: factory = &dependencies_.applicationsTab; break;
    case TabKind::web: factory = &dependencies_.webTab; break;
    case TabKind::general: break;
    }
    // A placeholder appears if the factory is empty, the mode or its id is missing, or the factory
    // returns null.
    if (factory && *factory && mode_ && mode_->id) {
        if (ModeEditorTab* tab = (*factory)(*mode_->id, update, nullptr)) {
            tab->setMode(*mode_);
            currentTab_ = tab;
            return tab;
        }
    }
    // A tab not built yet names itself.
    auto* placeholder =
        new QLabel(StringExtensions::inject(locText(u"page_modes_view"_s, u"tab_placeholder"_s), tabTitle(kind)));
    placeholder->setObjectName(u"tid_mode_tab_placeholder"_s);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setWordWrap(true);
    placeholder->setMinimumHeight(120);
    return placeholder;
}

void MobileModeView::confirmDelete() {
    if (!mode_) return;
    // A copy, because mode_ can change or be reset while the dialogs are open; the check and the
    // deletion then still concern the mode the user was asked about.
    const Profile mode = *mode_;
    MobileConfirmDialog::Options options;
    options.title = locText(u"global"_s, u"delete_mode_confirm_title"_s);
    options.message =
        StringExtensions::inject(locText(u"global"_s, u"delete_mode_confirm_message"_s), mode.displayName());
    options.submitType = ConfirmDialogSubmitType::DELETE;
    auto* dialog = new MobileConfirmDialog(std::move(options));
    dialog->setObjectName(u"tid_delete_mode_dialog"_s);
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, dialog, {}), [this, mode](bool confirmed) {
        if (!confirmed) return;
        // Without the check nobody can tell whom the deletion leaves without a mode.
        if (!dependencies_.lastModeCheck) return;
        // Runs only after the user confirmed, and the deletion waits for its answer: false leaves
        // everything as it was.
        guarded(this, dependencies_.lastModeCheck(this, mode, std::nullopt, LastModeAction::DELETE),
                [this, mode](bool go) {
                    if (go) deleteConfirmed(mode);
                });
    });
}

void MobileModeView::deleteConfirmed(const Profile& mode) {
    // Dropped first, so that neither the timer nor the destructor writes the mode again after its
    // deletion.
    pending_.reset();
    saveTimer_.stop();
    // Logged ahead of the delete call, while the mode has not yet been removed.
    if (dependencies_.logDeletion) dependencies_.logDeletion(mode);
    if (dependencies_.deleteMode && mode.id) dependencies_.deleteMode(*mode.id);
    // Sent without waiting for the deletion to finish, so the sheet can close at once.
    Q_EMIT closeRequested();
}
