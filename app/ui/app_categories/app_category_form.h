#pragma once

#include "app/enum/platform_enum.h"
#include "app/enum/toast_type.h"
#include "app/model/app_category.h"
#include "app/model/device.h"
#include "app/ui/app_categories/select_apps_dialog.h"
#include "app/widget/android_app_icon.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "platform/core/expected.h"

#include <QColor>
#include <QMetaType>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class ProgressButton;
class QHBoxLayout;
class QVBoxLayout;

// What the two category dialogs are given to edit a category and save it.
struct AppCategoryFormDependencies {
    LiveSource<std::vector<Device>> devices;  // the account's live device list
    LiveSource<bool> isSuperAdmin;
    // The awaited write of the whole category: its id, or the write's error.
    std::function<QCoro::Task<platform::Expected<QString>>(AppCategory)> save;
    std::function<QCoro::Task<platform::Expected<bool>>(AppCategory)> exportBackup;
    std::function<QCoro::Task<std::optional<platform::Expected<AppCategory>>>(AppCategory)> importBackup;
    std::function<QCoro::Task<std::optional<SelectAppsAnswer>>(QWidget* from, SelectAppsDialog::Options options)>
        selectApps;
    std::function<void(const QString& text, ToastType type)> showToast;
    // A failed step for the log: the message and the method's name.
    std::function<void(const QString& message, const QString& className, const QString& methodName)> logError;
    AndroidAppIcon::Dependencies androidIcon;
};

// The part of a platform that the category dialogs show and edit.
struct AppCategoryPlatform {
    PlatformEnum platform;
    QString testId;       // the section's
    QString titleKey;     // page "app_constants"
    QString manualValue;  // a manual application's `platform`; empty for iOS
};

// The frame the category dialogs share: a head with the title, the actions and close, the
// working copy's four platform sections with their summaries and clear links, the
// manage and picker flows, the staff backup and an awaited Save that leaves the dialog
// open with its working copy when the write fails. Nothing is written before Save.
class AppCategoryForm : public DialogFrame {
    Q_OBJECT
public:
    // The look of the sections.
    struct Accent {
        std::optional<QColor> icon;  // the section's square when the platform is present
        QColor text;                 // the summaries and badges
    };

    static constexpr int kMaxIosApps = 50;

    static const std::vector<AppCategoryPlatform>& platforms();
    static const AppCategoryPlatform& platformOf(PlatformEnum platform);
    static std::vector<AppIdentifier>& listOf(AppCategory& category, PlatformEnum platform);
    static const std::vector<AppIdentifier>& listOf(const AppCategory& category, PlatformEnum platform);
    static bool hasDevice(const std::optional<std::vector<Device>>& devices, PlatformEnum platform);
    // The picker's answer for a platform: its list replaced, the other platforms' manual
    // applications kept first in their order, the answered ones after them.
    static AppCategory withPickerAnswer(const AppCategory& category, PlatformEnum platform,
                                        const SelectAppsAnswer& answer);
    // The platform's list emptied; its manual applications stay.
    static AppCategory cleared(const AppCategory& category, PlatformEnum platform);
    // "apps_button" with 0, or the first two names (", " between), a space after the
    // second when more follow; the count beyond two for the "plus_more" badge.
    static QString summaryText(const std::vector<AppIdentifier>& apps);
    static int moreCount(const std::vector<AppIdentifier>& apps) { return std::max(0, int(apps.size()) - 2); }
    static QString iosCountsLine(const AppCategory& category);

    const AppCategory& workingCopy() const { return category_; }
    bool isStaff() const { return isStaff_; }
    bool isSaveShown() const;
    // The family has an iOS device and the category more than 50 iOS applications.
    bool isOverIosLimit() const;

    // The flows, as their controls run them.
    void manage(PlatformEnum platform);
    void clearApps(PlatformEnum platform);
    void exportCategory();
    void importCategory();
    void pressSave();
    // Sets the working copy and redraws.
    void setWorkingCopy(AppCategory category);

protected:
    AppCategoryForm(AppCategory category, QString className, Accent accent, AppCategoryFormDependencies dependencies,
                    QWidget* parent);
    ~AppCategoryForm() override;

    // Builds the frame around `fixedTop` (built once, kept across redraws) and starts
    // following the devices and the staff flag.
    void buildFrame(const QString& title, QWidget* fixedTop);
    // The parts a dialog adds: its own head actions before or after the staff backup, and
    // the rows below the sections; both asked again at every redraw.
    virtual void addHeadActions(QHBoxLayout* row, bool beforeBackup);
    virtual void addBelowSections(QVBoxLayout* column);
    virtual void staffChanged() {}
    // Whether staff get the backup actions (not for a category still to be created).
    virtual bool offersBackup() const { return true; }
    // What Save answers besides closing: none for the plain write.
    virtual bool validateBeforeSave() { return true; }
    void redraw();
    // The parent of what addBelowSections adds.
    QWidget* dynamicParent() const { return dynamic_; }
    QWidget* headAction(char16_t glyph, const QString& text, std::function<void()> onTap, QWidget* parent) const;

    AppCategoryFormDependencies dependencies_;
    std::optional<std::vector<Device>> devices_;
    SubscriptionBag subscriptions_;

private:
    void pickApps(PlatformEnum platform);
    QCoro::Task<void> showInfo(const QString& title, const QString& message);
    QWidget* section(const AppCategoryPlatform& platform, QWidget* parent);
    QWidget* clearLink(const AppCategoryPlatform& platform, QWidget* parent);
    QWidget* summary(const AppCategoryPlatform& platform, QWidget* parent);

    AppCategory category_;
    QString className_;
    Accent accent_;
    bool isStaff_ = false;
    bool saving_ = false;
    QHBoxLayout* actions_ = nullptr;
    QWidget* dynamic_ = nullptr;
    QVBoxLayout* dynamicColumn_ = nullptr;
    QWidget* bottom_ = nullptr;
    ProgressButton* save_ = nullptr;
};

Q_DECLARE_METATYPE(AppCategory)
