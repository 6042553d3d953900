/*
 * Shows one family member in a stacked layout with two states: a waiting screen while the member
 * is unknown, and the content once the member is found. Three live sources feed the manager flag,
 * the selected id and the member list, and each change ends in refresh(), which picks the state.
 * The content is rebuilt when the member, the role or the self flag changes; otherwise the
 * existing widgets stay and the title is set again. Deletion runs separately through a confirm
 * dialog, whose outcome is turned into a toast and, on success, a request to close.
 */
#include "app/ui/mobile_settings/mobile_avatar_settings_view.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString memberSheetText(const QString& key, const QString& page = u"global"_s) { return locText(page, key); }

constexpr char16_t kMemberSheetCloseGlyph = 0xe5cd;    // close
constexpr char16_t kMemberSheetDeleteGlyph = 0xe872;   // delete
constexpr char16_t kMemberSheetSummaryGlyph = 0xe9b0;  // grid_view

QFrame* memberSheetDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    // With NoFrame the widget draws no line of its own; the visible line is the background fill,
    // which takes the Window colour set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, KitColors::kBorder);
    line->setPalette(palette);
    return line;
}

}  // namespace

// The stack and the waiting screen are set up before any source is subscribed, because the
// callbacks lead to refresh(), which uses both. A source left unset is skipped and its field keeps
// its default.
MobileAvatarSettingsView::MobileAvatarSettingsView(Dependencies dependencies, MobileAvatarSettingsArgs args,
                                                   QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), args_(std::move(args)) {
    setObjectName(u"tid_avatar_settings_sheet"_s);
    stack_ = new QStackedLayout(this);
    waiting_ = new WaitingScreen({.waitingClass = u"MobileAvatarSettingsView"_s,
                                  .awaited = {std::nullopt},
                                  .background = DesktopBackgroundType::TRANSPARENT},
                                 this);
    waiting_->setObjectName(u"tid_avatar_settings_waiting"_s);
    stack_->addWidget(waiting_);
    stack_->setCurrentWidget(waiting_);

    if (dependencies_.isManager)
        subscriptions_.add(dependencies_.isManager([this](const std::optional<bool>& manager) {
            // An unknown role counts as not a manager, so the delete button and the parents' tabs
            // do not appear before the role is confirmed.
            isManager_ = manager.value_or(false);
            refresh();
        }));
    if (dependencies_.selectedAvatar)
        subscriptions_.add(dependencies_.selectedAvatar([this](const std::optional<Avatar>& selected) {
            selectedId_ = selected ? std::optional<QString>(selected->id) : std::nullopt;
            // The selection can decide both which member is wanted and whether that member is the
            // selected one, so the stored list is searched again.
            setAvatars(avatars_);
        }));
    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& list) { setAvatars(list); }));
}

// The callbacks capture this, so they are dropped while all the fields they touch still exist.
MobileAvatarSettingsView::~MobileAvatarSettingsView() { subscriptions_.clear(); }

// Only the name is cut; the possessive ending and the word for settings are added afterwards, so
// the full title can be longer than the limit.
QString MobileAvatarSettingsView::titleFor(const QString& name) {
    return StringExtensions::truncateWithEllipsis(name) + u"’s "_s + memberSheetText(u"settings"_s);
}

// An id passed in the arguments wins over the selection, and an empty one counts as none. With
// neither, the result is empty, which setAvatars() treats as no member.
QString MobileAvatarSettingsView::wantedId() const {
    if (args_.avatarId && !args_.avatarId->isEmpty()) return *args_.avatarId;
    return selectedId_.value_or(QString());
}

// Finds the wanted member anew on every call, so a member missing from the new list leaves avatar_
// empty and refresh() returns to the waiting screen. The selection callback passes avatars_
// itself, which makes the assignment a harmless self-assignment. The match is copied, so avatar_
// does not point into a list that is replaced later.
void MobileAvatarSettingsView::setAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    avatars_ = avatars;
    avatar_.reset();
    const QString wanted = wantedId();
    if (avatars_ && !wanted.isEmpty()) {
        for (const Avatar& avatar : *avatars_) {
            if (avatar.id == wanted) {
                avatar_ = avatar;
                break;
            }
        }
    }
    refresh();
}

void MobileAvatarSettingsView::refresh() {
    if (!avatar_) {
        // Gone (or not yet there): the waiting screen, and no tab of a member that is not.
        stack_->setCurrentWidget(waiting_);
        if (content_) content_->deleteLater();
        // Cleared at once because deleteLater() leaves the widget alive until the event loop runs.
        // With built_ reset too, the same member coming back gets new content.
        content_ = nullptr;
        built_.reset();
        return;
    }
    const bool isSelf = selectedId_ && *selectedId_ == avatar_->id;
    // The key of the layout. For member "a", a role change turns {a, false, false} into {a, true,
    // false} and forces a rebuild; a changed name leaves the key equal, so the open tab is kept
    // and just the title changes.
    const Built wanted{avatar_->id, isManager_, isSelf};
    if (!built_ || *built_ != wanted) {
        if (content_) {
            stack_->removeWidget(content_);
            // Deletion is deferred, so a refresh that starts inside one of the old content's own
            // handlers does not destroy that widget in the middle of its call.
            content_->deleteLater();
        }
        content_ = isManager_ ? makeParentsView(isSelf) : makeKidsView();
        stack_->addWidget(content_);
        built_ = wanted;
    }
    if (title_) title_->setText(titleFor(avatar_->name));
    stack_->setCurrentWidget(content_);
}

// Also points title_ at the new label, through which refresh() later renames the member. Summary
// and delete need the parents' view and a member other than the selected one.
QWidget* MobileAvatarSettingsView::makeHeader(bool parentView, bool isSelf, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 4, 8, 4);
    row->setSpacing(4);
    title_ = TextT(
        u"tid_avatar_settings_title"_s, titleFor(avatar_ ? avatar_->name : QString()),
        TextStyle{.color = KitColors::kText, .fontSize = 18, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
        header);
    title_->setWordWrap(true);
    row->addWidget(title_, 1);
    if (parentView && !isSelf) {
        if (dependencies_.openSummary) {
            auto* summary = new ProgressButton({.testId = u"tid_user_summary"_s,
                                                .onPressed =
                                                    [this] {
                                                        Q_EMIT closeRequested();
                                                        // This button exists only when the member is not the
                                                        // selected one. Without an id in the arguments the
                                                        // sheet would show the selected member, so here the
                                                        // arguments hold the shown member's id.
                                                        const QString id = args_.avatarId.value_or(QString());
                                                        if (dependencies_.openSummary) dependencies_.openSummary(id);
                                                    },
                                                .style = ButtonStyles::PRIMARY_OUTLINED(),
                                                .text = memberSheetText(u"summary"_s),
                                                .icon = kMemberSheetSummaryGlyph,
                                                .height = 36},
                                               header);
            row->addWidget(summary);
        }
        auto* remove = new KsIconButton({.glyph = kMemberSheetDeleteGlyph,
                                         .onPressed = [this] { deleteMember(); },
                                         .tooltip = memberSheetText(u"delete"_s),
                                         .color = KitColors::kRed},
                                        header);
        remove->setObjectName(u"tid_avatar_settings_delete"_s);
        remove->setAccessibleName(memberSheetText(u"delete"_s));
        row->addWidget(remove);
    }
    auto* close = new KsIconButton({.glyph = kMemberSheetCloseGlyph,
                                    .onPressed = [this] { Q_EMIT closeRequested(); },
                                    .tooltip = memberSheetText(u"close"_s)},
                                   header);
    close->setObjectName(u"settings_close"_s);
    close->setAccessibleName(memberSheetText(u"close"_s));
    row->addWidget(close);
    return header;
}

// Reads avatar_ directly, so it may be called only while a member is set; refresh() checks that
// first. If no details page is supplied, the header and the version remain.
QWidget* MobileAvatarSettingsView::makeKidsView() {
    auto* view = new QWidget(this);
    view->setObjectName(u"tid_avatar_settings_kids"_s);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(makeHeader(false, false, view));
    column->addWidget(memberSheetDivider(view));
    if (dependencies_.makeTab)
        if (QWidget* details = dependencies_.makeTab(0, avatar_->id, view)) column->addWidget(details, 1);
    QLabel* version = TextT(u"tid_avatar_settings_version"_s,
                            locText(u"update_available"_s, u"version"_s) + u' ' + dependencies_.appVersion,
                            TextStyle{.color = KitColors::kTextSecondary, .fontSize = 11}, view);
    QFont mono = version->font();
    // The hint steers Qt to a fixed-width substitute when no font family of the given name is
    // installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(u"monospace"_s);
    version->setFont(mono);
    column->addWidget(version, 0, Qt::AlignHCenter);
    return view;
}

QWidget* MobileAvatarSettingsView::makeParentsView(bool isSelf) {
    auto* view = new QWidget(this);
    view->setObjectName(u"tid_avatar_settings_parents"_s);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader(true, isSelf, view));
    column->addWidget(memberSheetDivider(view));
    // The page builders get their own copy of the id, so they do not depend on avatar_, which can
    // be reset while they still exist.
    const QString avatarId = avatar_->id;
    std::vector<MaterialTab> tabs;
    std::vector<MaterialTabsNew::PageBuilder> pages;
    // The position in this list is the tab number handed to makeTab and used by initialTab:
    // "modes" is 2. A change of order or length must be matched there and in the count given to
    // getTabIndex().
    const QStringList labels{u"details"_s, u"allowance"_s, u"modes"_s, u"notifications"_s};
    for (int i = 0; i < labels.size(); ++i) {
        tabs.push_back({.label = memberSheetText(labels.at(i))});
        pages.push_back([this, i, avatarId]() -> QWidget* {
            QWidget* page = dependencies_.makeTab ? dependencies_.makeTab(i, avatarId, nullptr) : nullptr;
            // An empty widget stands in for a page that could not be made, so the builder does not
            // return null and the later tabs keep their numbers.
            return page ? page : new QWidget();
        });
    }
    auto* tabBar = new MaterialTabsNew({.tabs = std::move(tabs),
                                        .pages = std::move(pages),
                                        .initialIndex = MaterialTabsNew::getTabIndex(args_.initialTab, 4)},
                                       view);
    tabBar->setObjectName(u"tid_avatar_settings_tabs"_s);
    column->addWidget(tabBar, 1);
    return view;
}

void MobileAvatarSettingsView::toast(const QString& text, ToastType type) {
    if (dependencies_.showToast) dependencies_.showToast({.text = text, .type = type});
}

// Does nothing without a member or while an earlier dialog is still open.
void MobileAvatarSettingsView::deleteMember() {
    if (!avatar_ || deleting_) return;
    // A copy, because the list can change while the dialog is open or the deletion runs, and
    // avatar_ may then be empty; the toast still needs the name.
    const Avatar member = *avatar_;
    const std::optional<QString> logged = dependencies_.loggedUserId ? dependencies_.loggedUserId() : std::nullopt;
    // Compares the user id, not the avatar id used for isSelf: being selected here and being
    // signed in are separate things. With nobody signed in, the check is passed over.
    if (logged && *logged == member.userId) {
        toast(memberSheetText(u"not_allow_delete_current_logged_user"_s), ToastType::ERROR);
        return;
    }
    // The dialog answers once the deletion ran; whether it was stored decides the toast.
    auto stored = std::make_shared<std::optional<bool>>();
    MobileConfirmDialog::Options options{
        .title = memberSheetText(u"delete_user_confirm_title"_s),
        .message = StringExtensions::inject(memberSheetText(u"delete_user_confirm_message"_s), member.name),
        .submitType = ConfirmDialogSubmitType::DELETE_DELAY,
        .delaySeconds = 3,
    };
    // The shared result has three states: empty when no deletion finished, false when it finished
    // without being stored, true when stored. Sharing ownership keeps it alive for both this
    // coroutine and the popup's callback.
    options.onSubmit = [this, member, stored]() -> QCoro::Task<bool> {
        if (!dependencies_.deleteMember) co_return false;
        auto deleting = dependencies_.deleteMember(member);
        *stored = co_await std::move(deleting);
        // Submitting counts as done even if storing failed; the failure is reported by the toast
        // after the popup ends.
        co_return true;
    };
    auto* dialog = new MobileConfirmDialog(std::move(options));
    // Set before the popup is shown, so a second press cannot open another dialog; the callback
    // releases it for every outcome.
    deleting_ = true;
    guarded(this, PopupStack::showInPopup(this, dialog), [this, member, stored](const BlurredPopup::Result&) {
        deleting_ = false;
        if (!stored->has_value()) return;  // cancelled
        if (**stored) {
            toast(StringExtensions::inject(memberSheetText(u"delete_user_confirm_success"_s), member.name),
                  ToastType::SUCCESS);
            Q_EMIT closeRequested();
        } else {
            // The sheet stays open here, and since deleting_ is already false the deletion can be
            // tried again.
            toast(memberSheetText(u"delete_user_failed"_s), ToastType::ERROR);
        }
    });
}
