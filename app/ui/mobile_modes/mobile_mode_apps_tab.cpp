/*
 * Draws the tab that chooses how a mode allows or blocks applications and edits its app and
 * category lists. Data arrives through setMode and two subscriptions and leads to refresh, which
 * compares a text key per section and rebuilds the sections whose key changed. Controls write
 * through injected callbacks: changes to the mode show at once and are taken back on refusal,
 * while changes to a category show when the live list returns them. mode_ holds what is shown,
 * stored_ what setMode last delivered.
 */
#include "app/ui/mobile_modes/mobile_mode_apps_tab.h"

#include "app/extensions/string_extensions.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/app_category_tag.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/styled_section_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/radio_field.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/material_icons.h"
#include "app/widget/panels/styled_expandable_panel.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"mode_apps"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
const QString kAppsTabCategoriesPage = u"page_app_categories"_s;

// The theme's shades of the same values: green for allowing all, red for blocking,
// blue for allowing some.
const QColor kAppsTabGreen = KitColors::kHealthGood;
const QColor kAppsTabRed = KitColors::kDeleteMark;
const QColor kAppsTabBlue = KitColors::kFilterBlue;
const QColor kAppsTabLightBlue = KitColors::kPageDot;
const QColor kAppsTabAbsentGrey = KitColors::kControlOff;
const QColor kAppsTabBoxBorder = KitColors::kBorder;

constexpr char16_t kAppsTabExpandMore = 0xe5cf;
constexpr char16_t kAppsTabExpandLess = 0xe5ce;
constexpr char16_t kAppsTabEditGlyph = 0xe3c9;
constexpr char16_t kAppsTabDeleteGlyph = 0xe872;

// This order sets the platform rows, the count tags and the device digits in sectionKey.
const std::vector<PlatformEnum> kAppsTabPlatforms{PlatformEnum::IOS, PlatformEnum::ANDROID, PlatformEnum::WINDOWS,
                                                  PlatformEnum::MACOS};
// The arrow keys step through the ways in this order, wrapping at both ends, so it should follow
// the order in which the radios appear on screen.
const std::vector<AppsManageMode> kAppsTabWays{AppsManageMode::ALL_APPS_ALLOWED, AppsManageMode::RESTRICT_SOME_APPS,
                                               AppsManageMode::ALLOW_SOME_APPS,
                                               AppsManageMode::RESTRICT_SOME_APP_CATEGORIES,
                                               AppsManageMode::ALLOW_SOME_APP_CATEGORIES};

// Wraps a string list as the value list that writeMode sends for a category selection.
platform::ValueList appsTabIds(const QStringList& ids) {
    platform::ValueList list;
    for (const QString& id : ids) list.emplace_back(id);
    return list;
}

// Besides being test ids, these are the keys of panels_ and expanded_, so each panel needs its
// own.
const QString kAppsTabBlockPanel = u"tid_block_some_apps_expandable"_s;
const QString kAppsTabAllowPanel = u"tid_allow_some_apps_expandable"_s;
const QString kAppsTabAdvancedPanel = u"tid_advanced_options_expandable"_s;

QString appsTabPlatformName(PlatformEnum platform) {
    switch (platform) {
    case PlatformEnum::IOS: return loc(u"ios"_s, u"app_constants"_s);
    case PlatformEnum::ANDROID: return loc(u"android"_s, u"app_constants"_s);
    case PlatformEnum::WINDOWS: return loc(u"windows"_s, u"app_constants"_s);
    default: return loc(u"macos"_s, u"app_constants"_s);
    }
}

// These texts are compared with ManualApp::platform and written into it, so a changed spelling
// would no longer match entries already stored. iOS has none and gives an empty string.
QString appsTabManualPlatform(PlatformEnum platform) {
    switch (platform) {
    case PlatformEnum::MACOS: return u"Darwin"_s;
    case PlatformEnum::WINDOWS: return u"Win32"_s;
    case PlatformEnum::ANDROID: return u"Android"_s;
    default: return {};
    }
}

// Returns a reference into the given category, valid only as long as that object lives. A platform
// without its own case falls to the macOS list.
std::vector<AppIdentifier>& appsTabListOf(AppCategory& category, PlatformEnum platform) {
    switch (platform) {
    case PlatformEnum::IOS: return category.iosApps;
    case PlatformEnum::ANDROID: return category.androidApps;
    case PlatformEnum::WINDOWS: return category.windowsApps;
    default: return category.macOSApps;
    }
}

const std::vector<AppIdentifier>& appsTabListOf(const AppCategory& category, PlatformEnum platform) {
    // The cast lets both overloads share one switch. The other overload only picks a member and
    // writes nothing, and the result is const again.
    return appsTabListOf(const_cast<AppCategory&>(category), platform);
}

// An unlisted platform matches no device here, whereas the list and name helpers above treat it as
// macOS.
bool appsTabDeviceOf(const Device& device, PlatformEnum platform) {
    switch (platform) {
    case PlatformEnum::IOS: return device.isIos();
    case PlatformEnum::ANDROID: return device.isAndroid();
    case PlatformEnum::WINDOWS: return device.isWindows();
    case PlatformEnum::MACOS: return device.isMacOS();
    default: return false;
    }
}

QLabel* appsTabIcon(char16_t glyph, const QColor& color, int size, QWidget* parent) {
    auto* icon = new QLabel(MaterialIcons::glyph(glyph), parent);
    icon->setFont(MaterialIcons::font(size));
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, color);
    icon->setPalette(palette);
    return icon;
}

// A white rounded box with a border in its colour, strong while its way is the current
// one; a click on the box itself (not on a control inside) chooses its way.
class AppsTabSectionBox : public QWidget {
public:
    // onTap may be empty, which makes a box that draws its frame and ignores clicks, as the
    // always-allowed box does.
    AppsTabSectionBox(QColor color, bool current, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), color_(color), current_(current), onTap_(std::move(onTap)) {
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(path, KitColors::kSurface);
        // The current way gets its full colour, the others a tenth of its opacity; the fill comes
        // first so that it does not cover the inner half of the stroke.
        painter.setPen(QPen(current_ ? color_ : KitColors::withAlpha(color_, 0.1), 1));
        painter.drawPath(path);
    }
    // Accepting the press makes this box receive the release and stops the press from reaching a
    // box around it, which would otherwise choose its own way.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Dragging off the box before letting go cancels the click. The callback comes last
        // because it can lead to a refresh that replaces this box.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    QColor color_;
    bool current_;
    std::function<void()> onTap_;
};

}  // namespace

// The waiting page goes in first and the scroll area second, and refresh switches between them by
// the indexes 0 and 1. Both exist before the subscriptions start, since their callbacks call
// refresh.
MobileModeAppsTab::MobileModeAppsTab(Dependencies dependencies, QString modeId, UpdateMode updateMode, QWidget* parent)
    : ModeEditorTab(std::move(updateMode), parent), dependencies_(std::move(dependencies)), modeId_(std::move(modeId)) {
    stack_ = new QStackedLayout(this);
    auto* waiting = new QWidget(this);
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, waiting), 0, Qt::AlignCenter);
    stack_->addWidget(waiting);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    stack_->addWidget(scroll_);
    if (dependencies_.categories)
        categoriesSubscription_ = dependencies_.categories([this](const std::optional<std::vector<AppCategory>>& list) {
            // No list means no news, so the last known categories stay; an empty list, by
            // contrast, clears them.
            if (!list) return;
            categories_.clear();
            alwaysAllowed_.reset();
            // Splits the list in two: always-allowed categories stay out of categories_, so the
            // private-category lookup and the selections do not see them, and the first one found
            // is kept in alwaysAllowed_.
            for (const AppCategory& category : *list) {
                if (!category.isAlwaysAllowedCategory())
                    categories_.push_back(category);
                else if (!alwaysAllowed_)
                    alwaysAllowed_ = category;
            }
            refresh();
        });
    if (dependencies_.devices)
        devicesSubscription_ = dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            // An absent list is stored as it is, unlike with the categories, and hasDevice then
            // answers false for each platform.
            devices_ = devices;
            refresh();
        });
    refresh();
}

void MobileModeAppsTab::setMode(const Profile& mode) {
    // A mode with another id is ignored, so a late update for a different mode cannot replace this
    // one. An empty modeId_ lets any mode through.
    if (mode.id.value_or(QString()) != modeId_ && !modeId_.isEmpty()) return;
    mode_ = mode;
    // Local edits change mode_ alone; this second copy is what writeMode goes back to when a write
    // is refused.
    stored_ = mode;
    refresh();
}

AppsManageMode MobileModeAppsTab::currentWay() const {
    return mode_ ? mode_->appsManageMode() : AppsManageMode::ALL_APPS_ALLOWED;
}

// Writes all four flags together, so switching ways also turns the previous one off.
// RESTRICT_SOME_APPS gives simpleRestrictApps true and the rest false; ALL_APPS_ALLOWED gives four
// times false.
platform::ValueMap MobileModeAppsTab::wayFields(AppsManageMode way) {
    return {{u"restrictApps"_s, way == AppsManageMode::RESTRICT_SOME_APP_CATEGORIES},
            {u"allowApps"_s, way == AppsManageMode::ALLOW_SOME_APP_CATEGORIES},
            {u"simpleRestrictApps"_s, way == AppsManageMode::RESTRICT_SOME_APPS},
            {u"simpleAllowApps"_s, way == AppsManageMode::ALLOW_SOME_APPS}};
}

// For the mode id m1 the ids are m1_blocked_apps and m1_allowed_apps. privateCategory finds stored
// categories by this exact form, so changing a suffix would cut modes off from the lists they
// already have.
QString MobileModeAppsTab::privateCategoryId(const QString& modeId, Selection selection) {
    return modeId + (selection == Selection::RESTRICT_APPS ? u"_blocked_apps"_s : u"_allowed_apps"_s);
}

// Stands in while the live list has no private category for the selection. Building it stores
// nothing; it is first written when writeCategory gets a changed copy.
AppCategory MobileModeAppsTab::defaultPrivateCategory(const Profile& mode, Selection selection) {
    AppCategory category;
    category.id = privateCategoryId(mode.id.value_or(QString()), selection);
    category.name = mode.displayName();
    category.icon = kIconStarBorder;
    category.localizedName = QString();
    category.isPrivate = true;
    return category;
}

// Replaces one platform's share of a category and leaves the other platforms alone. With manual
// entries a for Win32 and b for Darwin, answering c for Windows gives b and then c, stamped Win32.
AppCategory MobileModeAppsTab::withPlatformApps(const AppCategory& category, PlatformEnum platform,
                                                const std::vector<AppIdentifier>& apps,
                                                const std::vector<ManualApp>& manual) {
    AppCategory changed = category;
    appsTabListOf(changed, platform) = apps;
    const QString text = appsTabManualPlatform(platform);
    std::vector<ManualApp> kept;
    for (const ManualApp& app : category.manualApps)
        if (app.platform != text) kept.push_back(app);
    // The platform text is set here whatever the entry carried, so the filter above finds it at
    // the next edit.
    for (const ManualApp& app : manual) kept.push_back(app.copyWith({.platform = text}));
    changed.manualApps = std::move(kept);
    return changed;
}

// Works on a copy, so the category held in categories_ stays as it is until the live list delivers
// the written one.
AppCategory MobileModeAppsTab::withoutPlatformApps(const AppCategory& category, PlatformEnum platform) {
    AppCategory changed = category;
    appsTabListOf(changed, platform).clear();
    return changed;
}

// Names two apps at most. For A, B, C, D and E the text is "A, B " with a trailing space, and
// platformRow adds a badge for the other three. An empty list gives the button text with the count
// 0.
QString MobileModeAppsTab::appNames(const std::vector<AppIdentifier>& apps) {
    if (apps.empty()) return StringExtensions::inject(loc(u"apps_button"_s, kAppsTabCategoriesPage), 0);
    // A name is optional; an entry without one shows its identifier.
    const auto nameOf = [](const AppIdentifier& app) { return app.name.value_or(app.identifier); };
    if (apps.size() > 2) return nameOf(apps[0]) + u", "_s + nameOf(apps[1]) + u" "_s;
    QStringList names;
    for (const AppIdentifier& app : apps) names.append(nameOf(app));
    return names.join(u", "_s);
}

// Answers false while the devices are still unknown, so a platform looks absent until the device
// list arrives.
bool MobileModeAppsTab::hasDevice(PlatformEnum platform) const {
    if (!devices_) return false;
    return std::any_of(devices_->begin(), devices_->end(),
                       [platform](const Device& device) { return appsTabDeviceOf(device, platform); });
}

// Returns a copy: the stored category if the live list has it, else a fresh default, else a blank
// one while there is no mode. Callers can alter the result without touching categories_.
AppCategory MobileModeAppsTab::privateCategory(Selection selection) const {
    const QString id = privateCategoryId(modeId_, selection);
    for (const AppCategory& category : categories_)
        if (category.id == id) return category;
    return mode_ ? defaultPrivateCategory(*mode_, selection) : AppCategory{};
}

// The result follows the order of categories_, not the order of the ids in the mode, and an id
// without a matching category is left out.
std::vector<AppCategory> MobileModeAppsTab::shownCategories(SelectAppCategoryViewType type) const {
    std::vector<AppCategory> shown;
    if (!mode_) return shown;
    const QStringList& ids = type == SelectAppCategoryViewType::RESTRICT_APP_CATEGORIES ? mode_->blockedCategories
                                                                                        : mode_->allowedCategories;
    for (const AppCategory& category : categories_)
        if (ids.contains(category.id)) shown.push_back(category);
    return shown;
}

// Allowed apps are counted together with the always-allowed ones, blocked apps on their own. A
// count exactly at the limit gives no warning, nor does a family without an iOS device.
bool MobileModeAppsTab::showsIosWarning(Selection selection) const {
    if (!hasDevice(PlatformEnum::IOS)) return false;
    int count = privateCategory(selection).iOSAppsCount();
    if (selection == Selection::ALLOW_APPS && alwaysAllowed_) count += alwaysAllowed_->iOSAppsCount();
    return count > kIosLimit;
}

// Adds up the counts category by category, so an app that belongs to two chosen categories counts
// twice towards the limit.
bool MobileModeAppsTab::showsCategoriesIosWarning(SelectAppCategoryViewType type) const {
    if (!hasDevice(PlatformEnum::IOS)) return false;
    int count = 0;
    for (const AppCategory& category : shownCategories(type)) count += category.iOSAppsCount();
    if (type == SelectAppCategoryViewType::ALLOW_APP_CATEGORIES && alwaysAllowed_)
        count += alwaysAllowed_->iOSAppsCount();
    return count > kIosLimit;
}

// Gives null for a panel not built yet, as before the first mode arrives; a rebuilt section
// replaces the entry.
StyledExpandablePanel* MobileModeAppsTab::panel(const QString& testId) const {
    const auto found = panels_.find(testId);
    return found == panels_.end() ? nullptr : found->second;
}

RadioField* MobileModeAppsTab::radio(AppsManageMode way) const {
    const auto found = radios_.find(way);
    return found == radios_.end() ? nullptr : found->second;
}

// Shows the new way before the write is answered. The order matters: mode_ changes first, so a
// refusal handled by writeMode afterwards has the last word.
void MobileModeAppsTab::setAppsManageMode(AppsManageMode way) {
    if (!mode_) return;
    // These four flags must agree with wayFields, or the tab would show a different way from the
    // one it writes.
    mode_ = mode_->copyWith({.restrictApps = way == AppsManageMode::RESTRICT_SOME_APP_CATEGORIES,
                             .allowApps = way == AppsManageMode::ALLOW_SOME_APP_CATEGORIES,
                             .simpleRestrictApps = way == AppsManageMode::RESTRICT_SOME_APPS,
                             .simpleAllowApps = way == AppsManageMode::ALLOW_SOME_APPS});
    writeMode(wayFields(way));
    refresh();
}

// Sends just the given fields, not the whole mode. Without an updateMode callback nothing is
// written and the local change stays on screen.
void MobileModeAppsTab::writeMode(platform::ValueMap fields) {
    if (!dependencies_.updateMode) return;
    guarded(this, dependencies_.updateMode(modeId_, std::move(fields)), [this](bool stored) {
        if (stored) return;
        // Refused (a member who does not manage the family): the stored mode comes back.
        if (dependencies_.showToast) dependencies_.showToast(loc(u"save_failed"_s), ToastType::ERROR);
        // Goes back to the latest mode setMode delivered, which may be newer than the one this
        // write started from. Other local edits not yet delivered back are dropped with it.
        if (stored_) {
            mode_ = stored_;
            refresh();
        }
    });
}

// A failure needs no rollback here, because callers do not change categories_ themselves; the
// message is enough.
void MobileModeAppsTab::writeCategory(const AppCategory& category) {
    if (!dependencies_.updateCategory) return;
    guarded(this, dependencies_.updateCategory(category), [this](const platform::Expected<QString>& written) {
        if (!written && dependencies_.showToast) dependencies_.showToast(loc(u"save_failed"_s), ToastType::ERROR);
    });
}

// Both parameters are references, and callers pass temporaries. They are read before the first
// co_await, and must not be used after it, when the temporaries may be gone.
QCoro::Task<void> MobileModeAppsTab::showInfo(const QString& title, const QString& message) {
    auto* dialog = new MobileConfirmDialog(
        {.title = title,
         .message = message,
         .submitButton =
             MobileConfirmDialog::ButtonDescription{ButtonText::OK().text(), ButtonStyles::PRIMARY(), std::nullopt},
         .showCancel = false});
    auto showing = MobileConfirmDialog::showConfirmDialog(this, dialog, nullptr);
    co_await std::move(showing);
}

// Leads to one of three outcomes: an explanation when the family has no device of the platform, a
// hint for iOS, or the selection dialog. The device test comes first, so iOS without a device gets
// the explanation and not the hint.
void MobileModeAppsTab::managePlatformApps(PlatformEnum platform, Selection selection) {
    if (!mode_) return;
    const QString name = appsTabPlatformName(platform);
    if (!hasDevice(platform)) {
        const QString message = StringExtensions::inject(
            StringExtensions::inject(loc(u"platform_not_supported_message"_s, kAppsTabCategoriesPage), name), name);
        guarded(this,
                showInfo(StringExtensions::inject(loc(u"platform_not_supported_title"_s, kAppsTabCategoriesPage), name),
                         message),
                [] {});
        return;
    }
    if (platform == PlatformEnum::IOS) {
        // iOS applications are chosen on the iOS device itself.
        guarded(this,
                showInfo(loc(u"ios_button_tooltip_title"_s, kAppsTabCategoriesPage),
                         loc(u"ios_button_tooltip_description"_s, kAppsTabCategoriesPage)),
                [] {});
        return;
    }
    const auto& opener = Openers::current().selectApps;
    if (!opener) return;
    // This copy fills the dialog and is also the base the answer is merged into, so both must come
    // from the same category.
    const AppCategory category = privateCategory(selection);
    Openers::SelectApps args;
    args.title = StringExtensions::inject(loc(selection == Selection::RESTRICT_APPS
                                                  ? u"select_restricted_apps_dialog_title"_s
                                                  : u"select_allowed_apps_dialog_title"_s,
                                              kAppsTabCategoriesPage),
                                          PlatformEnumExt::title(platform));
    // The dialog gets just the devices of the platform being edited.
    if (devices_)
        for (const Device& device : *devices_)
            if (appsTabDeviceOf(device, platform)) args.devices.push_back(device);
    args.selectedApps = appsTabListOf(category, platform);
    // Uses the same text as withPlatformApps, so the entries handed to the dialog are the ones its
    // answer replaces.
    for (const ManualApp& app : category.manualApps)
        if (app.platform == appsTabManualPlatform(platform)) args.manualApps.push_back(app);
    args.titleColor = selection == Selection::ALLOW_APPS ? kAppsTabBlue : kAppsTabRed;
    guarded(this, opener(this, args),
            [this, category, platform](const std::optional<Openers::SelectAppsAnswer>& answer) {
                // No answer means the dialog was left without a choice and nothing is written; an
                // answer with empty lists does get written and clears the platform.
                if (!answer) return;
                // The live list brings the written category back; nothing changes here.
                writeCategory(withPlatformApps(category, platform, answer->selectedApps, answer->manualApps));
            });
}

// The row keeps its old text until the live list brings back the cleared category, since refresh
// reads categories_.
void MobileModeAppsTab::clearPlatformApps(PlatformEnum platform, Selection selection) {
    writeCategory(withoutPlatformApps(privateCategory(selection), platform));
}

// Opens the chooser with the current ids and needs both a mode and the callback. An absent answer
// changes nothing, while an empty list removes the whole selection.
void MobileModeAppsTab::selectCategories(SelectAppCategoryViewType type) {
    if (!mode_ || !dependencies_.selectCategories) return;
    const bool restrict = type == SelectAppCategoryViewType::RESTRICT_APP_CATEGORIES;
    const QStringList current = restrict ? mode_->blockedCategories : mode_->allowedCategories;
    guarded(this, dependencies_.selectCategories(this, type, current),
            [this, restrict](const std::optional<QStringList>& chosen) {
                // mode_ is tested again because the answer arrives later than the check at the
                // top.
                if (!chosen || !mode_) return;
                if (restrict)
                    mode_->blockedCategories = *chosen;
                else
                    mode_->allowedCategories = *chosen;
                // One list is written, under the field that matches the type; the way and the
                // other list are not part of this write.
                writeMode({{restrict ? u"blockedCategories"_s : u"allowedCategories"_s,
                            platform::Value(appsTabIds(*chosen))}});
                refresh();
            });
}

void MobileModeAppsTab::editAlwaysAllowed() {
    const auto& opener = Openers::current().alwaysAllowedCategoryDialog;
    if (!opener) return;
    // The dialog saves the category itself; the live list brings it back.
    guarded(this, opener(this), [](const std::optional<AppCategory>&) {});
}

// wayHeader installs this filter on the radios, which sit in separate sections, so that the arrow
// keys treat them as one group. Other keys and other widgets go on to the base class.
bool MobileModeAppsTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int step = (key == Qt::Key_Down || key == Qt::Key_Right) ? 1
                         : (key == Qt::Key_Up || key == Qt::Key_Left)  ? -1
                                                                       : 0;
        if (step != 0) {
            for (const auto& [way, field] : radios_) {
                if (field != watched) continue;
                const auto at = std::find(kAppsTabWays.begin(), kAppsTabWays.end(), way) - kAppsTabWays.begin();
                // Adding the size keeps the value from going negative: of five ways, stepping back
                // from 0 gives (0 - 1 + 5) % 5 = 4, and stepping on from 4 gives (4 + 1 + 5) % 5 =
                // 0.
                const auto next = (at + step + qsizetype(kAppsTabWays.size())) % qsizetype(kAppsTabWays.size());
                const AppsManageMode chosen = kAppsTabWays[std::size_t(next)];
                // This refreshes and may replace the radios, so the target is looked up afterwards
                // and the loop ends at once with the return. Returning true also keeps the arrow
                // key from scrolling the page.
                setAppsManageMode(chosen);
                if (RadioField* target = radio(chosen)) target->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return ModeEditorTab::eventFilter(watched, event);
}

// Brings the widgets in line with the present state and may be called at any time. The order is
// fixed: focus and panel states are read from the old widgets before those are replaced, and the
// focus is given back last.
void MobileModeAppsTab::refresh() {
    if (!mode_) {
        stack_->setCurrentIndex(0);
        return;
    }
    // Which way had the focus, to give it back after the redraw.
    std::optional<AppsManageMode> focused;
    // Remembers the way and not the widget, because the radio that has the focus may be replaced
    // below.
    for (const auto& [way, field] : radios_)
        if (field && field->hasFocus()) focused = way;
    // The panels keep what the parent opened or closed until the way changes.
    const AppsManageMode way = currentWay();
    // A change of way forgets what was opened by hand, so keepPanel falls back to opening the
    // panel of the new way. With the same way, the present state is saved before the panels are
    // rebuilt.
    if (shownWay_ != way) {
        expanded_.clear();
        shownWay_ = way;
    } else {
        for (const auto& [id, shown] : panels_)
            if (shown) expanded_[id] = shown->isExpanded();
    }
    // The first mode builds the sections once and stores each with its key; later calls compare
    // against those keys.
    if (!content_) {
        content_ = new QWidget;
        contentColumn_ = new QVBoxLayout(content_);
        contentColumn_->setContentsMargins(16, 16, 16, 16);
        contentColumn_->setSpacing(12);
        for (int at = 0; at < SECTION_COUNT; ++at) {
            const auto section = Section(at);
            sections_[std::size_t(at)] = {buildSection(section, content_), sectionKey(section)};
            contentColumn_->addWidget(sections_[std::size_t(at)].widget);
        }
        contentColumn_->addStretch(1);
        scroll_->setWidget(content_);
    } else {
        for (int at = 0; at < SECTION_COUNT; ++at) {
            const auto section = Section(at);
            ShownSection& shown = sections_[std::size_t(at)];
            QString key = sectionKey(section);
            // An equal key means the section would look the same, so its widgets stay, along with
            // their focus.
            if (key == shown.key) continue;
            QWidget* fresh = buildSection(section, content_);
            // replaceWidget returns the layout item of the old widget, which now belongs to the
            // caller; the old widget itself is not deleted by it.
            delete contentColumn_->replaceWidget(shown.widget, fresh);
            // A control of the old section may be the one whose signal is running.
            shown.widget->hide();
            // Taken out of the tree, the old section is no longer found by a search for child
            // names, where its successor uses the same ones.
            shown.widget->setParent(nullptr);
            shown.widget->deleteLater();
            // A child added to a parent that is already visible stays hidden until it is shown.
            fresh->show();
            shown = {fresh, std::move(key)};
        }
    }
    stack_->setCurrentIndex(1);
    // A radio that survived still has the focus and is skipped; a rebuilt one gets it back.
    if (focused)
        if (RadioField* field = radio(*focused); field && !field->hasFocus()) field->setFocus(Qt::OtherFocusReason);
}

// A value that a section displays but that is missing here would leave the section stale after a
// change. Whatever a builder starts to read from changing state has to be added to the key.
QString MobileModeAppsTab::sectionKey(Section section) const {
    // Everything a section's controls read, written out.
    QString key = enumName(currentWay());
    const auto categoryKey = [](const AppCategory& category) -> QString {
        return category.toString() + u" icon: "_s + QString::number(category.icon);
    };
    // One digit per platform in the order of the list: iOS and Windows devices alone give 1010.
    for (PlatformEnum platform : kAppsTabPlatforms) key += hasDevice(platform) ? u'1' : u'0';
    const bool alwaysEditable = bool(Openers::current().alwaysAllowedCategoryDialog);
    switch (section) {
    case ALL_ALLOWED_SECTION: return key;
    // The first two sections return early because they have no always-allowed box, and so are not
    // rebuilt when that category changes.
    case BLOCK_SOME_SECTION: return key + categoryKey(privateCategory(Selection::RESTRICT_APPS));
    case ALLOW_SOME_SECTION: key += categoryKey(privateCategory(Selection::ALLOW_APPS)); break;
    case ADVANCED_SECTION:
        for (auto type :
             {SelectAppCategoryViewType::RESTRICT_APP_CATEGORIES, SelectAppCategoryViewType::ALLOW_APP_CATEGORIES}) {
            // The bar separates the two lists. Without it, moving category A from the restricted
            // to the allowed list would give the same key; with it, "|A|" becomes "||A".
            key += u"|"_s;
            for (const AppCategory& category : shownCategories(type)) key += categoryKey(category);
        }
        break;
    case SECTION_COUNT: return key;
    }
    // The always-allowed box has its edit icon only while the opener is set, so that too must
    // cause a rebuild.
    key += alwaysEditable ? u"|edit|"_s : u"|view|"_s;
    if (alwaysAllowed_) key += categoryKey(*alwaysAllowed_);
    return key;
}

// The advanced section has no method of its own and is built after the switch. SECTION_COUNT would
// take the same path, but refresh loops only below it.
QWidget* MobileModeAppsTab::buildSection(Section section, QWidget* parent) {
    switch (section) {
    case ALL_ALLOWED_SECTION: return allAllowedSection(parent);
    case BLOCK_SOME_SECTION: return someAppsSection(Selection::RESTRICT_APPS, parent);
    case ALLOW_SOME_SECTION: return someAppsSection(Selection::ALLOW_APPS, parent);
    case ADVANCED_SECTION:
    case SECTION_COUNT: break;
    }
    auto* advancedBody = new QWidget;
    auto* advancedColumn = new QVBoxLayout(advancedBody);
    advancedColumn->setContentsMargins(0, 8, 0, 0);
    advancedColumn->setSpacing(12);
    advancedColumn->addWidget(categoriesSection(SelectAppCategoryViewType::RESTRICT_APP_CATEGORIES, advancedBody));
    advancedColumn->addWidget(categoriesSection(SelectAppCategoryViewType::ALLOW_APP_CATEGORIES, advancedBody));
    const AppsManageMode way = currentWay();
    // The panel starts open when one of the two category ways inside it is current, so the chosen
    // radio is not hidden.
    const bool categoryWay =
        way == AppsManageMode::RESTRICT_SOME_APP_CATEGORIES || way == AppsManageMode::ALLOW_SOME_APP_CATEGORIES;
    return keepPanel(kAppsTabAdvancedPanel, categoryWay, {}, advancedBody, parent);
}

// A state saved by refresh wins over wayOpens, which counts only when there is none, as at the
// first build or after a change of way. An empty header function selects the plain header for the
// advanced options.
StyledExpandablePanel* MobileModeAppsTab::keepPanel(const QString& testId, bool wayOpens,
                                                    std::function<QWidget*(bool)> header, QWidget* body,
                                                    QWidget* parent) {
    const auto kept = expanded_.find(testId);
    const bool expanded = kept == expanded_.end() ? wayOpens : kept->second;
    StyledExpandablePanel::HeaderBuilder builder = std::move(header);
    if (!builder) {
        builder = [](bool open) {
            auto* row = new QWidget;
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(4, 8, 4, 8);
            layout->addWidget(TextT(std::nullopt, loc(u"advanced_options"_s),
                                    TextStyle{.color = KitColors::kText, .fontSize = 16, .fontWeight = QFont::Bold},
                                    row),
                              1);
            layout->addWidget(appsTabIcon(open ? kAppsTabExpandLess : kAppsTabExpandMore, KitColors::kText, 24, row));
            return row;
        };
    }
    auto* panel = new StyledExpandablePanel(
        {.testId = testId, .expanded = expanded, .headerBuilder = builder, .body = body, .radius = 16}, parent);
    // Overwrites the entry of the panel being replaced, so that the next refresh reads the open
    // state from the new one.
    panels_[testId] = panel;
    return panel;
}

// Builds the radio line of a way and registers the radio in radios_, where refresh, radio and
// eventFilter look for it.
QWidget* MobileModeAppsTab::wayHeader(AppsManageMode way, const QString& title, const QColor& color, QWidget* parent,
                                      std::optional<bool>) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* field = new RadioField(
        {.value = currentWay() == way,
         .onChanged = [this, way](bool on) {
             // A radio that is switched off, or on while its way is already current, must not
             // cause another write.
             if (on && currentWay() != way) setAppsManageMode(way);
         },
         .fillColor = color},
        row);
    field->setObjectName(u"tid_way_"_s + enumName(way));
    field->setAccessibleName(title);
    field->installEventFilter(this);
    // A panel header is built again at each toggle, so this has to replace the pointer to the
    // previous radio.
    radios_[way] = field;
    layout->addWidget(field);
    layout->addWidget(
        TextT(std::nullopt, title, TextStyle{.color = color, .fontSize = 16, .fontWeight = QFont::Bold}, row), 1);
    return row;
}

// This way has nothing to configure, so the box holds a radio line and a description without a
// panel.
QWidget* MobileModeAppsTab::allAllowedSection(QWidget* parent) {
    const AppsManageMode way = AppsManageMode::ALL_APPS_ALLOWED;
    auto* box = new AppsTabSectionBox(kAppsTabGreen, currentWay() == way,
                                      [this] { setAppsManageMode(AppsManageMode::ALL_APPS_ALLOWED); }, parent);
    box->setObjectName(u"tid_block_all_apps_allowed"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(wayHeader(way, loc(u"all_allowed_title"_s), kAppsTabGreen, box, std::nullopt));
    QLabel* description = TextT(std::nullopt, loc(u"all_allowed_description_new"_s),
                                TextStyle{.color = KitColors::kTextSecondary, .fontSize = 14}, box);
    description->setWordWrap(true);
    column->addWidget(description);
    return box;
}

// Serves both the block and the allow section; they differ in colour, texts, test ids, and where
// the always-allowed box and the iOS warning go.
QWidget* MobileModeAppsTab::someAppsSection(Selection selection, QWidget* parent) {
    const bool restrict = selection == Selection::RESTRICT_APPS;
    const AppsManageMode way = restrict ? AppsManageMode::RESTRICT_SOME_APPS : AppsManageMode::ALLOW_SOME_APPS;
    const QColor color = restrict ? kAppsTabRed : kAppsTabBlue;
    auto* box = new AppsTabSectionBox(color, currentWay() == way, [this, way] { setAppsManageMode(way); }, parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    const QString panelId = restrict ? kAppsTabBlockPanel : kAppsTabAllowPanel;

    // The panel draws its header again at each toggle: the radio is made anew each time.
    const auto header = [this, way, restrict, color](bool open) {
        // The header has no parent here; it is returned to the panel that asked for it.
        auto* header = new QWidget;
        auto* headerColumn = new QVBoxLayout(header);
        headerColumn->setContentsMargins(0, 0, 0, 0);
        auto* headerRow = new QWidget(header);
        auto* headerLayout = new QHBoxLayout(headerRow);
        headerLayout->setContentsMargins(0, 0, 0, 0);
        headerLayout->addWidget(wayHeader(way,
                                          loc(restrict ? u"block_some_apps_title"_s : u"allow_some_apps_title"_s),
                                          color, headerRow, std::nullopt),
                                1);
        headerLayout->addWidget(appsTabIcon(open ? kAppsTabExpandLess : kAppsTabExpandMore, KitColors::kText, 24,
                                            headerRow));
        headerColumn->addWidget(headerRow);
        QLabel* subtitle =
            TextT(std::nullopt, loc(restrict ? u"block_some_apps_subtitle"_s : u"allow_some_apps_subtitle"_s),
                  TextStyle{.color = KitColors::kTextSecondary, .fontSize = 14}, header);
        subtitle->setWordWrap(true);
        headerColumn->addWidget(subtitle);
        return header;
    };

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 8, 0, 0);
    bodyColumn->setSpacing(0);
    const AppCategory category = privateCategory(selection);
    for (PlatformEnum platform : kAppsTabPlatforms) {
        bodyColumn->addWidget(platformRow(platform, category, selection, body));
        // When blocking, just the iOS row counts towards the limit, so the warning stands right
        // below it. When allowing, the always-allowed apps count as well, and the warning follows
        // their box further down.
        if (restrict && platform == PlatformEnum::IOS && showsIosWarning(selection))
            bodyColumn->addWidget(iosWarning(body));
        // Added for each platform even with nothing to clear, since it then serves as the gap
        // between rows in a column whose spacing is 0.
        bodyColumn->addWidget(clearButton(platform, selection, body));
    }
    if (!restrict) {
        if (QWidget* always = alwaysAllowedBox(body)) bodyColumn->addWidget(always);
        if (showsIosWarning(selection)) bodyColumn->addWidget(iosWarning(body));
    }
    column->addWidget(keepPanel(panelId, currentWay() == way, header, body, box));
    return box;
}

QWidget* MobileModeAppsTab::iosWarning(QWidget* parent) {
    return new WarningLabel({.testId = u"tid_max_50_ios_apps"_s,
                             .text = loc(u"max_50_ios_apps_allowed"_s, kAppsTabCategoriesPage),
                             .color = kAppsTabRed},
                            parent);
}

// Describes the platform in one of three ways: a grey note without a device, counts for iOS, and
// app names for the others. The row stays clickable without a device, because managePlatformApps
// then explains why nothing can be chosen.
QWidget* MobileModeAppsTab::platformRow(PlatformEnum platform, const AppCategory& category, Selection selection,
                                        QWidget* parent) {
    const bool restrict = selection == Selection::RESTRICT_APPS;
    const bool present = hasDevice(platform);
    const QColor rowColor = restrict ? kAppsTabRed : kAppsTabLightBlue;
    const QString name = appsTabPlatformName(platform);
    QLabel* title = TextT(std::nullopt, name,
                          TextStyle{.color = present ? KitColors::kText : kAppsTabAbsentGrey,
                                    .fontSize = 16,
                                    .fontFamily = KitFonts::kBold,
                                    .fontWeight = QFont::Bold},
                          nullptr);
    auto* detail = new QWidget;
    auto* detailRow = new QHBoxLayout(detail);
    detailRow->setContentsMargins(0, 0, 0, 0);
    detailRow->setSpacing(4);
    const TextStyle style{.color = rowColor, .fontSize = 14};
    if (!present) {
        QLabel* absent = TextT(
            std::nullopt, StringExtensions::inject(loc(u"you_havent_logged_into"_s, kAppsTabCategoriesPage), name),
            TextStyle{.color = kAppsTabAbsentGrey, .fontSize = 14}, detail);
        absent->setWordWrap(true);
        detailRow->addWidget(absent, 1);
    } else if (platform == PlatformEnum::IOS) {
        // The app count is shown even when it is 0, the other two parts only from 1 on: 3 apps, no
        // categories and 2 domains give an apps part and a domains part.
        QString line =
            StringExtensions::inject(loc(u"ios_apps_label"_s, kAppsTabCategoriesPage), category.iOSAppsCount());
        if (category.iOSAppCategoriesCount() >= 1)
            line += u", "_s + StringExtensions::inject(loc(u"ios_categories_label"_s, kAppsTabCategoriesPage),
                                                       category.iOSAppCategoriesCount());
        if (category.iOSWebDomainsCount() >= 1)
            line += u", "_s + StringExtensions::inject(loc(u"ios_domains_label"_s, kAppsTabCategoriesPage),
                                                       category.iOSWebDomainsCount());
        detailRow->addWidget(TextT(std::nullopt, line, style, detail), 1);
    } else {
        const std::vector<AppIdentifier>& apps = appsTabListOf(category, platform);
        detailRow->addWidget(TextT(std::nullopt, appNames(apps), style, detail));
        // The threshold and the subtraction must match appNames, which writes out two names: with
        // five apps the badge counts 5 - 2 = 3.
        if (apps.size() > 2)
            detailRow->addWidget(new StatusBadge(
                {.text = StringExtensions::inject(loc(u"plus_more"_s, kAppsTabCategoriesPage), int(apps.size()) - 2),
                 .color = rowColor},
                detail));
        detailRow->addStretch(1);
    }
    const QString testId = (restrict ? u"tid_manage_blocked_"_s : u"tid_manage_allowed_"_s) +
                           enumName(platform).toLower() + u"_apps"_s;
    auto* button = new StyledSectionButton(
        {.testId = testId,
         .glyph = AppCategoryTag::osGlyph(platform).value_or(0),
         .iconColor = present ? rowColor : kAppsTabAbsentGrey,
         .content = {title, detail},
         .onTap = [this, platform, selection] { managePlatformApps(platform, selection); }},
        parent);
    button->card()->setAccessibleName(name);
    return button;
}

// Gives a link aligned to the right when the platform has listed apps, and otherwise an empty
// strip 8 pixels high, so the caller can add the result without a test.
QWidget* MobileModeAppsTab::clearButton(PlatformEnum platform, Selection selection, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    if (appsTabListOf(privateCategory(selection), platform).empty()) {
        holder->setFixedHeight(8);
        return holder;
    }
    row->addStretch(1);
    auto* link = new QWidget(holder);
    auto* linkRow = new QHBoxLayout(link);
    linkRow->setContentsMargins(4, 2, 4, 2);
    linkRow->setSpacing(4);
    linkRow->addWidget(appsTabIcon(kAppsTabDeleteGlyph, kAppsTabRed, 16, link));
    linkRow->addWidget(TextT(std::nullopt, loc(u"clear"_s, kAppsTabCategoriesPage),
                             TextStyle{.color = kAppsTabRed, .fontSize = 14}, link));
    row->addWidget(UIExtension::wrapInkWell(
        link, [this, platform, selection] { clearPlatformApps(platform, selection); },
        {.borderRadius = 6,
         .id = u"tid_clear_apps_"_s + enumName(platform),
         .accessibleName = loc(u"clear"_s, kAppsTabCategoriesPage) + u" "_s + appsTabPlatformName(platform)}));
    return holder;
}

// Returns null while no always-allowed category is known, so callers must test the result before
// adding it to a layout.
QWidget* MobileModeAppsTab::alwaysAllowedBox(QWidget* parent) {
    if (!alwaysAllowed_) return nullptr;
    // Passing true draws the border at full strength. The empty callback still leaves the box
    // accepting clicks, so a click here does not choose the way of the section around it.
    auto* box = new AppsTabSectionBox(kAppsTabBoxBorder, true, {}, parent);
    box->setObjectName(u"tid_always_allowed_box"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    auto* header = new QWidget(box);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(appsTabIcon(char16_t(alwaysAllowed_->icon), kAppsTabGreen, 22, header));
    headerRow->addWidget(TextT(std::nullopt, loc(u"manage_always_allowed_apps"_s, u"drawer_mobile"_s),
                               TextStyle{.color = kAppsTabGreen, .fontSize = 16, .fontWeight = QFont::Bold}, header),
                         1);
    // Without an opener the box is for viewing, and editAlwaysAllowed would do nothing.
    if (Openers::current().alwaysAllowedCategoryDialog) {
        QLabel* edit = appsTabIcon(kAppsTabEditGlyph, kAppsTabGreen, 20, header);
        headerRow->addWidget(UIExtension::wrapInkWell(
            edit, [this] { editAlwaysAllowed(); },
            {.borderRadius = 6,
             .id = u"tid_edit_always_allowed_apps"_s,
             .accessibleName = loc(u"manage_always_allowed_apps"_s, u"drawer_mobile"_s)}));
    }
    column->addWidget(header);
    column->addWidget(new MarkdownText(loc(u"always_allowed_apps_dialog_short_description"_s, kAppsTabCategoriesPage), {}, box));
    auto* tags = new QWidget(box);
    auto* tagRow = new QHBoxLayout(tags);
    tagRow->setContentsMargins(0, 0, 0, 0);
    for (PlatformEnum platform : kAppsTabPlatforms)
        if (hasDevice(platform))
            tagRow->addWidget(new AppCategoryTag(
                {.platform = platform,
                 .count = int(appsTabListOf(*alwaysAllowed_, platform).size()),
                 .color = kAppsTabGreen},
                tags));
    tagRow->addStretch(1);
    column->addWidget(tags);
    return box;
}

// Serves both category ways. With categories chosen it shows their names and totals per platform
// and an edit icon; with none it shows a hint and an add button, and both controls lead to
// selectCategories.
QWidget* MobileModeAppsTab::categoriesSection(SelectAppCategoryViewType type, QWidget* parent) {
    const bool restrict = type == SelectAppCategoryViewType::RESTRICT_APP_CATEGORIES;
    const AppsManageMode way =
        restrict ? AppsManageMode::RESTRICT_SOME_APP_CATEGORIES : AppsManageMode::ALLOW_SOME_APP_CATEGORIES;
    const QColor color = restrict ? kAppsTabRed : kAppsTabBlue;
    auto* box = new AppsTabSectionBox(color, currentWay() == way, [this, way] { setAppsManageMode(way); }, parent);
    box->setObjectName(restrict ? u"tid_restrict_categories_section"_s : u"tid_allow_categories_section"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    const std::vector<AppCategory> shown = shownCategories(type);
    auto* header = new QWidget(box);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(
        wayHeader(way, loc(restrict ? u"restrict_apps_title"_s : u"allow_apps_title"_s), color, header, std::nullopt),
        1);
    // The icon appears only with a selection, since the add button below does the same job for an
    // empty one.
    if (!shown.empty() && dependencies_.selectCategories)
        headerRow->addWidget(UIExtension::wrapInkWell(
            appsTabIcon(kAppsTabEditGlyph, color, 20, header), [this, type] { selectCategories(type); },
            {.borderRadius = 6,
             .id = restrict ? u"tid_edit_restricted_categories"_s : u"tid_edit_allowed_categories"_s,
             .accessibleName = loc(restrict ? u"restrict_apps_title"_s : u"allow_apps_title"_s)}));
    column->addWidget(header);
    if (!shown.empty()) {
        QStringList names;
        for (const AppCategory& category : shown) names.append(category.displayName());
        QLabel* list = TextT(restrict ? u"tid_restricted_category_names"_s : u"tid_allowed_category_names"_s,
                             names.join(u", "_s), TextStyle{.color = KitColors::kTextStrong, .fontSize = 14}, box);
        list->setWordWrap(true);
        column->addWidget(list);
        auto* tags = new QWidget(box);
        auto* tagRow = new QHBoxLayout(tags);
        tagRow->setContentsMargins(0, 0, 0, 0);
        for (PlatformEnum platform : kAppsTabPlatforms) {
            if (!hasDevice(platform)) continue;
            int count = 0;
            // The total is a plain sum over the shown categories: lists of 4 and 3 apps give 7,
            // even if one app is in both.
            for (const AppCategory& category : shown) count += int(appsTabListOf(category, platform).size());
            tagRow->addWidget(new AppCategoryTag({.platform = platform, .count = count, .color = color}, tags));
        }
        tagRow->addStretch(1);
        column->addWidget(tags);
        // A restricted selection can pass the limit only through its own categories, so the test
        // sits in the branch that has some.
        if (restrict && showsCategoriesIosWarning(type)) column->addWidget(iosWarning(box));
    } else {
        column->addWidget(TextT(std::nullopt, loc(u"no_categories_selected"_s),
                                TextStyle{.color = KitColors::kTextSecondary, .fontSize = 14}, box));
        const QString key = restrict ? u"add_restricted_categories"_s : u"add_allowed_categories"_s;
        auto* add = new ProgressButton({.testId = kLocPage + u"::"_s + key,
                                        .onPressed = [this, type] { selectCategories(type); },
                                        .style = restrict ? ButtonStyles::DANGER_OUTLINED()
                                                          : ButtonStyles::PRIMARY_OUTLINED(),
                                        .text = loc(key)},
                                       box);
        // Without the callback the button stays visible but disabled, in step with the edit icon,
        // which is left out.
        add->setEnabled(bool(dependencies_.selectCategories));
        column->addWidget(add);
    }
    if (!restrict) {
        if (QWidget* always = alwaysAllowedBox(box)) column->addWidget(always);
        // Stands outside the branches above because the always-allowed apps alone can pass the
        // limit, even with no category chosen.
        if (showsCategoriesIosWarning(type)) column->addWidget(iosWarning(box));
    }
    return box;
}
