/*
 * Holds a working copy of a category and draws its editor: a section for each platform, the head
 * actions and Save. A subclass calls buildFrame() from its constructor; this lays out the fixed
 * parts, subscribes to the devices and the staff flag and draws for the first time. Picking,
 * clearing and importing each make a changed copy and pass it to setWorkingCopy(), which stores it
 * and calls redraw(), so the screen follows category_. pressSave() hands the copy to the save
 * dependency and closes the dialog with it on success; after a failure the dialog stays open for
 * another try.
 */
#include "app/ui/app_categories/app_category_form.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/app_category_tag.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/styled_section_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_app_categories"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// The grey of a platform the family has no device of.
const QColor kAppCategoryAbsentGrey = KitColors::kControlOff;
constexpr char16_t kAppCategoryClearGlyph = 0xe872;  // delete

// Lets listOf() return a reference for a platform that has no list in the category. It is shared,
// so it must stay empty.
std::vector<AppIdentifier> kAppCategoryNoApps;

// Takes a redrawn part away: gone at once for anyone looking a control up by its id
// (its own and its children's), deleted once the event that asked for the redraw ended.
void retireAppCategoryPart(QWidget* part) {
    part->setObjectName(QString());
    for (QObject* child : part->findChildren<QObject*>()) child->setObjectName(QString());
    part->hide();
    part->deleteLater();
}

}  // namespace

// One table drives the sections, their titles and the matching of manual applications. Its order
// is the order of the sections on screen, and its first entry is the fallback of platformOf(). It
// is built at the first call and then lives on, so references into it may be kept.
const std::vector<AppCategoryPlatform>& AppCategoryForm::platforms() {
    static const std::vector<AppCategoryPlatform> all = {
        {PlatformEnum::IOS, u"tid_manage_ios_apps"_s, u"ios"_s, QString()},
        {PlatformEnum::ANDROID, u"tid_manage_android_apps"_s, u"android"_s, u"Android"_s},
        {PlatformEnum::WINDOWS, u"tid_manage_windows_apps"_s, u"windows"_s, u"Win32"_s},
        {PlatformEnum::MACOS, u"tid_manage_macos_apps"_s, u"macos"_s, u"Darwin"_s},
    };
    return all;
}

// A platform missing from the table gets the first entry, iOS, so there is a valid reference to
// return in any case.
const AppCategoryPlatform& AppCategoryForm::platformOf(PlatformEnum platform) {
    for (const AppCategoryPlatform& p : platforms())
        if (p.platform == platform) return p;
    return platforms().front();
}

// The one place that ties a platform to its member of the category. Reading, clearing and taking
// the picker's answer go through it, so a new platform needs a case here as well as an entry in
// platforms().
std::vector<AppIdentifier>& AppCategoryForm::listOf(AppCategory& category, PlatformEnum platform) {
    switch (platform) {
    case PlatformEnum::IOS: return category.iosApps;
    case PlatformEnum::ANDROID: return category.androidApps;
    case PlatformEnum::WINDOWS: return category.windowsApps;
    case PlatformEnum::MACOS: return category.macOSApps;
    default: return kAppCategoryNoApps;
    }
}

const std::vector<AppIdentifier>& AppCategoryForm::listOf(const AppCategory& category, PlatformEnum platform) {
    // Reuses the switch above. The cast does not let a caller change the category, since the list
    // is returned as const.
    return listOf(const_cast<AppCategory&>(category), platform);
}

// Devices not yet delivered count as none. Until they arrive each platform is drawn as absent,
// manage() explains instead of opening the picker, and the iOS limit does not apply.
bool AppCategoryForm::hasDevice(const std::optional<std::vector<Device>>& devices, PlatformEnum platform) {
    if (!devices) return false;
    return std::any_of(devices->begin(), devices->end(), [platform](const Device& device) {
        switch (platform) {
        case PlatformEnum::IOS: return device.isIos();
        case PlatformEnum::ANDROID: return device.isAndroid();
        case PlatformEnum::WINDOWS: return device.isWindows();
        case PlatformEnum::MACOS: return device.isMacOS();
        default: return false;
        }
    });
}

// Replaces what the category holds for one platform and keeps the rest. With a manual Android
// application A and a manual Windows application B, a Windows answer holding only C leaves A and
// C: B is dropped because it has the platform's value and the answer no longer lists it.
AppCategory AppCategoryForm::withPickerAnswer(const AppCategory& category, PlatformEnum platform,
                                              const SelectAppsAnswer& answer) {
    AppCategory changed = category;
    listOf(changed, platform) = answer.selectedApps;
    const QString value = platformOf(platform).manualValue;
    std::vector<ManualApp> manual;
    for (const ManualApp& app : category.manualApps)
        if (app.platform != value) manual.push_back(app);
    // The answer's entries are stamped with this platform's value, whatever they carried, so that
    // the next call finds them again by that value.
    for (const ManualApp& app : answer.manualApps) manual.push_back(app.copyWith({.platform = value}));
    changed.manualApps = std::move(manual);
    return changed;
}

// Empties the platform's list alone; manualApps is left as it is.
AppCategory AppCategoryForm::cleared(const AppCategory& category, PlatformEnum platform) {
    AppCategory changed = category;
    listOf(changed, platform).clear();
    return changed;
}

// Names at most the first two applications, using the identifier where there is no name. One
// application gives "A", two give "A, B", and three or more also give "A, B" with a space at the
// end, which parts the text from the badge that summary() puts after it.
QString AppCategoryForm::summaryText(const std::vector<AppIdentifier>& apps) {
    if (apps.empty()) return StringExtensions::inject(loc(u"apps_button"_s), 0);
    const auto nameOf = [](const AppIdentifier& app) { return app.name ? *app.name : app.identifier; };
    QString text = nameOf(apps[0]);
    if (apps.size() >= 2) text += u", "_s + nameOf(apps[1]);
    if (apps.size() >= 3) text += u" "_s;
    return text;
}

// The number of applications is shown even at 0; categories and web domains appear from 1 on. With
// 3 applications, no category and 2 domains the line has the first and the last part, joined by a
// comma.
QString AppCategoryForm::iosCountsLine(const AppCategory& category) {
    QString line = StringExtensions::inject(loc(u"ios_apps_label"_s), category.iOSAppsCount());
    if (category.iOSAppCategoriesCount() >= 1)
        line += u", "_s + StringExtensions::inject(loc(u"ios_categories_label"_s), category.iOSAppCategoriesCount());
    if (category.iOSWebDomainsCount() >= 1)
        line += u", "_s + StringExtensions::inject(loc(u"ios_domains_label"_s), category.iOSWebDomainsCount());
    return line;
}

// Only stores its arguments. The widgets wait for buildFrame(), since building them calls virtual
// methods that a subclass overrides.
AppCategoryForm::AppCategoryForm(AppCategory category, QString className, Accent accent,
                                 AppCategoryFormDependencies dependencies, QWidget* parent)
    : DialogFrame(parent),
      dependencies_(std::move(dependencies)),
      category_(std::move(category)),
      className_(std::move(className)),
      accent_(std::move(accent)) {}

// The callbacks capture this, so they end before the members they write to are destroyed.
AppCategoryForm::~AppCategoryForm() { subscriptions_.clear(); }

// Must be called once, from the subclass's constructor, when whatever its overrides use is ready,
// because the first redraw happens before this returns. The title row, the given top and the Save
// bar are made here for good; redraw() later refills just actions_ and dynamicColumn_.
void AppCategoryForm::buildFrame(const QString& title, QWidget* fixedTop) {
    setTitle(title);
    setPreferredWidth(620);
    setMaximumWidth(620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(24, 0, 24, 0);
    head->addWidget(titleLabel(u"dialog_title"_s, title, 24, this), 1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(8);
    head->addLayout(actions_);
    head->addWidget(makeCloseButton([this] { closeWith(); }));
    column->addLayout(head);
    column->addSpacing(12);
    column->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"tid_dialog_content"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the width of the scroll area, so long texts wrap instead of being cut off, as
    // there is no horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(24, 16, 24, 16);
    bodyColumn->setSpacing(12);
    // Placed beside the dynamic part and not in it, so a redraw leaves the subclass's fields with
    // their text and focus.
    if (fixedTop) bodyColumn->addWidget(fixedTop);
    dynamic_ = new QWidget(body);
    dynamicColumn_ = new QVBoxLayout(dynamic_);
    dynamicColumn_->setContentsMargins(0, 0, 0, 0);
    dynamicColumn_->setSpacing(4);
    bodyColumn->addWidget(dynamic_);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    bottom_ = new QWidget(this);
    auto* bottomRow = new QHBoxLayout(bottom_);
    bottomRow->setContentsMargins(24, 24, 24, 24);
    save_ = dialogButton(
        u"tid_dialog_submit"_s, DialogTexts::save(), ButtonStyles::PRIMARY(), [this] { pressSave(); }, bottom_);
    bottomRow->addStretch();
    bottomRow->addWidget(save_);
    save_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    save_->setFixedWidth(320);
    bottomRow->addStretch();
    column->addWidget(bottom_);
    setEscapeAction([this] { closeWith(); });

    // Subscribed only now because a delivery calls redraw(), which checks dynamicColumn_ but also
    // uses actions_ and save_.
    if (dependencies_.devices)
        subscriptions_.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            devices_ = devices;
            redraw();
        }));
    if (dependencies_.isSuperAdmin)
        subscriptions_.add(dependencies_.isSuperAdmin([this](const std::optional<bool>& staff) {
            // A missing value counts as not staff, and an unchanged flag saves a rebuild.
            if (isStaff_ == staff.value_or(false)) return;
            isStaff_ = staff.value_or(false);
            // The subclass updates the widgets that redraw() does not reach; the redraw after it
            // adds or removes the backup buttons.
            staffChanged();
            redraw();
        }));
    // Draws the form even if neither source has delivered anything yet.
    redraw();
}

// A category with exactly the maximum still passes. Without an iOS device the number does not
// matter, so a family that has none can save a longer list unchanged.
bool AppCategoryForm::isOverIosLimit() const {
    return hasDevice(devices_, PlatformEnum::IOS) && category_.iOSAppsCount() > kMaxIosApps;
}

// isHidden() looks at the button's own state, so the answer does not depend on whether the dialog
// is already on screen.
bool AppCategoryForm::isSaveShown() const { return save_ && !save_->isHidden(); }

// The way for changes to reach category_: storing a copy without the redraw would leave old
// summaries, clear links and an outdated Save button on screen. The argument is a value of its
// own, so callers may build it from category_.
void AppCategoryForm::setWorkingCopy(AppCategory category) {
    category_ = std::move(category);
    redraw();
}

QWidget* AppCategoryForm::headAction(char16_t glyph, const QString& text, std::function<void()> onTap,
                                     QWidget* parent) const {
    auto* button = new KsIconButton({.glyph = glyph,
                                     .onPressed = onTap,
                                     .tooltip = text,
                                     .iconSize = 20,
                                     .color = actionColor(glyph),
                                     .showTooltipOnTap = !onTap},
                                    parent);
    button->setObjectName(u"bar_right_side_action_"_s + text);
    return button;
}

void AppCategoryForm::addHeadActions(QHBoxLayout*, bool) {}
void AppCategoryForm::addBelowSections(QVBoxLayout*) {}

// Rebuilds the head actions and the part below the fixed top from the current state, without
// comparing old and new. It can be started by a control inside the very part it replaces, such as
// a clear link, so old widgets are retired and not deleted on the spot.
void AppCategoryForm::redraw() {
    // A redraw asked for before buildFrame() has nothing to draw on.
    if (!dynamicColumn_) return;
    // takeAt() hands over the layout item, which has to be deleted here. Deleting it does not
    // delete the widget, so the widget is retired separately.
    while (QLayoutItem* item = actions_->takeAt(0)) {
        if (QWidget* w = item->widget()) retireAppCategoryPart(w);
        delete item;
    }
    // The subclass is asked twice so that it can place its buttons on either side of the backup
    // pair.
    addHeadActions(actions_, true);
    // Both conditions are needed: being staff is not enough when the subclass offers no backup, as
    // for a category that is still being created.
    if (isStaff_ && offersBackup()) {
        actions_->addWidget(headAction(
            DialogIcons::kDownload, loc(u"export"_s, u"page_settings"_s), [this] { exportCategory(); }, this));
        actions_->addWidget(headAction(
            DialogIcons::kUpload, loc(u"import"_s, u"page_settings"_s), [this] { importCategory(); }, this));
    }
    addHeadActions(actions_, false);

    while (QLayoutItem* item = dynamicColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) retireAppCategoryPart(w);
        delete item;
    }
    // The sections share one parent, so the next redraw retires them together as a single item.
    auto* sections = new QWidget(dynamic_);
    auto* sectionColumn = new QVBoxLayout(sections);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(4);
    for (const AppCategoryPlatform& platform : platforms()) {
        sectionColumn->addWidget(section(platform, sections));
        // The warning stands directly under the iOS section and explains why Save is gone.
        if (platform.platform == PlatformEnum::IOS && isOverIosLimit()) {
            QLabel* warning = TextT(u"tid_max_50_ios_apps"_s, loc(u"max_50_ios_apps_allowed"_s),
                                    TextStyle{.color = KitColors::kRed, .fontSize = 14}, sections);
            warning->setWordWrap(true);
            sectionColumn->addWidget(warning);
        }
        // Added for each platform, even with nothing to clear, because the holder also makes the
        // space between sections.
        sectionColumn->addWidget(clearLink(platform, sections));
    }
    dynamicColumn_->addWidget(sections);
    addBelowSections(dynamicColumn_);
    // More than 50 iOS applications cannot be saved while the family has an iOS device.
    save_->setVisible(!isOverIosLimit());
    setSubmitButton(save_->isVisible() ? save_ : nullptr);
}

// Gives one of three lines: a grey note when the family has no such device, the counts for iOS, or
// the first names with a badge for the other platforms.
QWidget* AppCategoryForm::summary(const AppCategoryPlatform& platform, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const TextStyle style{.color = accent_.text, .fontSize = 14};
    // Tested first, so a platform without a device shows the note even if the category holds
    // applications for it.
    if (!hasDevice(devices_, platform.platform)) {
        QLabel* absent = TextT(
            u"tid_not_logged_into_"_s + enumName(platform.platform),
            StringExtensions::inject(loc(u"you_havent_logged_into"_s), loc(platform.titleKey, u"app_constants"_s)),
            TextStyle{.color = kAppCategoryAbsentGrey, .fontSize = 14}, line);
        absent->setWordWrap(true);
        row->addWidget(absent, 1);
        return line;
    }
    if (platform.platform == PlatformEnum::IOS) {
        row->addWidget(TextT(u"tid_summary_IOS"_s, iosCountsLine(category_), style, line), 1);
        return line;
    }
    const std::vector<AppIdentifier>& apps = listOf(category_, platform.platform);
    // Two icons at most, to match the two names of summaryText(). With one application only one is
    // made; with five, two icons, two names and the badge stand in the line.
    if (platform.platform == PlatformEnum::ANDROID && dependencies_.androidIcon.appInfo)
        for (std::size_t i = 0; i < std::min<std::size_t>(2, apps.size()); ++i)
            row->addWidget(new AndroidAppIcon(dependencies_.androidIcon, apps[i].identifier, 18, line));
    row->addWidget(TextT(u"tid_summary_"_s + enumName(platform.platform), summaryText(apps), style, line));
    // The badge appears only when moreCount() leaves something over, so a short list ends with its
    // names.
    if (moreCount(apps) > 0)
        row->addWidget(new StatusBadge({.text = StringExtensions::inject(loc(u"plus_more"_s), moreCount(apps)),
                                        .color = accent_.text,
                                        .testId = u"tid_plus_more_"_s + enumName(platform.platform)},
                                       line));
    row->addStretch(1);
    return line;
}

// A platform without a device is greyed but can still be tapped: manage() then tells the user why
// there is nothing to choose.
QWidget* AppCategoryForm::section(const AppCategoryPlatform& platform, QWidget* parent) {
    const bool present = hasDevice(devices_, platform.platform);
    QLabel* title = TextT(std::nullopt, loc(platform.titleKey, u"app_constants"_s),
                          TextStyle{.color = present ? KitColors::kText : kAppCategoryAbsentGrey,
                                    .fontSize = 16,
                                    .fontFamily = KitFonts::kBold,
                                    .fontWeight = QFont::Bold},
                          nullptr);
    auto* button = new StyledSectionButton({.testId = platform.testId,
                                            .glyph = AppCategoryTag::osGlyph(platform.platform).value_or(0),
                                            .iconColor = present ? accent_.icon : kAppCategoryAbsentGrey,
                                            .content = {title, summary(platform, nullptr)},
                                            .onTap = [this, p = platform.platform] { manage(p); }},
                                           parent);
    // Named by platform for assistive tools.
    button->card()->setAccessibleName(loc(platform.titleKey, u"app_constants"_s));
    return button;
}

QWidget* AppCategoryForm::clearLink(const AppCategoryPlatform& platform, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    holder->setFixedHeight(28);
    // The holder has its fixed height by now, so an empty list keeps the same distance and the
    // sections below do not jump when a list is cleared or filled.
    if (listOf(category_, platform.platform).empty()) return holder;
    row->addStretch(1);
    auto* link = new QWidget(holder);
    auto* linkRow = new QHBoxLayout(link);
    linkRow->setContentsMargins(4, 2, 4, 2);
    linkRow->setSpacing(4);
    auto* icon = new QLabel(MaterialIcons::glyph(kAppCategoryClearGlyph), link);
    icon->setFont(MaterialIcons::font(16));
    QPalette red = icon->palette();
    red.setColor(QPalette::WindowText, KitColors::kRed);
    icon->setPalette(red);
    linkRow->addWidget(icon);
    linkRow->addWidget(TextT(std::nullopt, loc(u"clear"_s), TextStyle{.color = KitColors::kRed, .fontSize = 14}, link));
    row->addWidget(UIExtension::wrapInkWell(
        link, [this, p = platform.platform] { clearApps(p); },
        {.borderRadius = 6,
         .id = u"tid_clear_apps_"_s + enumName(platform.platform),
         .accessibleName = loc(u"clear"_s) + u" "_s + loc(platform.titleKey, u"app_constants"_s)}));
    return holder;
}

// Changes the working copy only: closing without Save leaves the stored list as it was.
void AppCategoryForm::clearApps(PlatformEnum platform) { setWorkingCopy(cleared(category_, platform)); }

// Title and message are references, and callers pass temporaries. They are read while the dialog
// is built, before the coroutine is first suspended, and must not be used after the co_await.
QCoro::Task<void> AppCategoryForm::showInfo(const QString& title, const QString& message) {
    auto* dialog = new MobileConfirmDialog(
        {.title = title,
         .message = message,
         .submitButton =
             MobileConfirmDialog::ButtonDescription{ButtonText::OK().text(), ButtonStyles::PRIMARY(), std::nullopt},
         .showCancel = false});
    auto showing = MobileConfirmDialog::showConfirmDialog(this, dialog, nullptr);
    co_await std::move(showing);
}

// Decides what a tap on a section does. The device test comes first, so an iOS section without an
// iOS device gets the not supported message and not the iOS explanation; for iOS the picker is not
// opened in either case.
void AppCategoryForm::manage(PlatformEnum platform) {
    if (!hasDevice(devices_, platform)) {
        const QString name = PlatformEnumExt::title(platform);
        // The name is injected twice, one call for each place in the message.
        const QString message =
            StringExtensions::inject(StringExtensions::inject(loc(u"platform_not_supported_message"_s), name), name);
        guarded(this, showInfo(StringExtensions::inject(loc(u"platform_not_supported_title"_s), name), message), [] {});
        return;
    }
    if (platform == PlatformEnum::IOS) {
        guarded(this, showInfo(loc(u"ios_button_tooltip_title"_s), loc(u"ios_button_tooltip_description"_s)), [] {});
        return;
    }
    pickApps(platform);
}

// Gives the picker the platform's part of the category: its applications, its manual applications
// and its devices. manage() has already turned away iOS and platforms without a device.
void AppCategoryForm::pickApps(PlatformEnum platform) {
    if (!dependencies_.selectApps) return;
    const QString titleKey = platform == PlatformEnum::ANDROID ? u"android_dialog_title"_s
                             : platform == PlatformEnum::MACOS ? u"macos_dialog_title"_s
                                                               : u"windows_dialog_title"_s;
    SelectAppsDialog::Options options{
        .title = loc(titleKey),
        .subtitle = StringExtensions::inject(loc(u"dialog_subtitle"_s), category_.displayName()),
        .selectedApps = listOf(category_, platform),
        .titleColor = accent_.icon};
    if (devices_)
        for (const Device& device : *devices_)
            if (hasDevice(std::vector<Device>{device}, platform)) options.devices.push_back(device);
    const QString value = platformOf(platform).manualValue;
    // Entries of other platforms stay out of the picker; withPickerAnswer() keeps them in the
    // category when the answer comes back.
    for (const ManualApp& app : category_.manualApps)
        if (app.platform == value) options.manualApps.push_back(app);
    guarded(this, dependencies_.selectApps(this, std::move(options)),
            [this, platform](std::optional<SelectAppsAnswer> answer) {
                // The answer is merged into category_ as it is when the picker closes. No answer
                // leaves the copy as it was, while an answer with an empty list empties the
                // platform.
                if (answer) setWorkingCopy(withPickerAnswer(category_, platform, *answer));
            });
}

// Refuses while a save is running, above the iOS limit or without a save dependency, and then lets
// the subclass check its fields. The limit is tested here too, so it does not rest on the button
// being hidden.
void AppCategoryForm::pressSave() {
    if (saving_ || isOverIosLimit() || !dependencies_.save) return;
    if (!validateBeforeSave()) return;
    // Set before the write begins, so a second press in the meantime does not write twice.
    saving_ = true;
    save_->setBusy(true);
    // A copy is taken because category_ may change while the write runs. The dialog then closes
    // with what was written and not with a later edit.
    const AppCategory saved = category_;
    guarded(this, dependencies_.save(saved), [this, saved](platform::Expected<QString> written) {
        // Reset for both outcomes, so that Save can be pressed again after a failure.
        saving_ = false;
        save_->setBusy(false);
        if (!written) {
            // The working copy stays, for another try.
            if (dependencies_.showToast) dependencies_.showToast(loc(u"app_category_save_failed"_s), ToastType::ERROR);
            return;
        }
        // The saved category travels as a QVariant, which is what tells a saved category from a
        // plain close.
        closeWith(QVariant::fromValue(saved));
    });
}

// Exports the working copy, including edits not saved yet. An error is logged and shown in a
// dialog; a result of false ends quietly, and only true brings the success toast.
void AppCategoryForm::exportCategory() {
    if (!dependencies_.exportBackup) return;
    guarded(this, dependencies_.exportBackup(category_), [this](platform::Expected<bool> exported) {
        if (!exported) {
            if (dependencies_.logError)
                dependencies_.logError(u"Export app category failed: "_s + exported.error().message, className_,
                                       u"_exportAppCategory"_s);
            guarded(this, showInfo(loc(u"export_failed"_s, u"global"_s), loc(u"export_failed_message"_s, u"global"_s)),
                    [] {});
            return;
        }
        if (*exported && dependencies_.showToast)
            dependencies_.showToast(loc(u"app_category_exported"_s, u"global"_s), ToastType::SUCCESS);
    });
}

// The result has two layers: no value at all ends quietly, a value holding an error is logged and
// shown, and a value holding a category is taken over.
void AppCategoryForm::importCategory() {
    if (!dependencies_.importBackup) return;
    guarded(
        this, dependencies_.importBackup(category_), [this](std::optional<platform::Expected<AppCategory>> imported) {
            if (!imported) return;  // nothing chosen
            if (!*imported) {
                if (dependencies_.logError)
                    dependencies_.logError(u"Import app category failed: "_s + imported->error().message, className_,
                                           u"_importAppCategory"_s);
                guarded(this,
                        showInfo(loc(u"import_failed"_s, u"global"_s), loc(u"import_failed_message"_s, u"global"_s)),
                        [] {});
                return;
            }
            // Only the five lists come from the file; nothing is written before Save.
            AppCategory changed = category_;
            changed.iosApps = (*imported)->iosApps;
            changed.androidApps = (*imported)->androidApps;
            changed.macOSApps = (*imported)->macOSApps;
            changed.windowsApps = (*imported)->windowsApps;
            changed.manualApps = (*imported)->manualApps;
            // The redraw that follows applies the iOS limit to the imported list as well, so an
            // import that is too long shows the warning and hides Save until the list is shorter.
            setWorkingCopy(std::move(changed));
            if (dependencies_.showToast)
                dependencies_.showToast(loc(u"app_category_imported"_s, u"global"_s), ToastType::SUCCESS);
        });
}
