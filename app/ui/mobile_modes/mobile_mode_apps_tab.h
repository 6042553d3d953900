#pragma once

#include "app/enum/platform_enum.h"
#include "app/enum/select_app_category_view_type.h"
#include "app/enum/toast_type.h"
#include "app/model/app_category.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/web_manage_mode.h"
#include "app/ui/mobile_modes/mode_editor_tab.h"
#include "app/widget/live_source.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class RadioField;
class StyledExpandablePanel;

// The mode editor's applications tab: one of five ways of treating applications
// (all allowed, some blocked, only some allowed, categories blocked, only chosen
// categories allowed), the per-platform lists of the two "some" ways and the category
// choices of the other two. Every change is written at once, on its own: the four
// switches of the way always together, so at most one of them is ever true. The lists
// of the "some" ways live in two private categories of the mode ("<id>_blocked_apps",
// "<id>_allowed_apps"), which exist only once a first choice wrote them.
class MobileModeAppsTab : public ModeEditorTab {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<AppCategory>> categories;
        LiveSource<std::vector<Device>> devices;
        // Writes fields of the mode; true once the store took them.
        std::function<QCoro::Task<bool>(QString modeId, platform::ValueMap fields)> updateMode;
        // Writes the whole category; an error when the store refused it.
        std::function<QCoro::Task<platform::Expected<QString>>(AppCategory category)> updateCategory;
        // The category picker: the chosen ids after Apply, none after Cancel or close.
        std::function<QCoro::Task<std::optional<QStringList>>(QWidget* from, SelectAppCategoryViewType type,
                                                              QStringList selected)>
            selectCategories;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    enum class Selection { RESTRICT_APPS, ALLOW_APPS };

    static constexpr int kIosLimit = 50;

    MobileModeAppsTab(Dependencies dependencies, QString modeId, UpdateMode updateMode, QWidget* parent = nullptr);

    void setMode(const Profile& mode) override;
    const std::optional<Profile>& mode() const { return mode_; }
    AppsManageMode currentWay() const;

    // The four switches that choose `way`, exactly one true (none for all allowed).
    static platform::ValueMap wayFields(AppsManageMode way);
    // The mode's private category of that selection, or the record it starts from.
    static QString privateCategoryId(const QString& modeId, Selection selection);
    static AppCategory defaultPrivateCategory(const Profile& mode, Selection selection);
    // `category` with the picker's answer for one platform: its list replaced, the
    // hand-typed applications of the other platforms kept and the answered ones marked
    // with the platform's text.
    static AppCategory withPlatformApps(const AppCategory& category, PlatformEnum platform,
                                        const std::vector<AppIdentifier>& apps, const std::vector<ManualApp>& manual);
    static AppCategory withoutPlatformApps(const AppCategory& category, PlatformEnum platform);
    // The platform-row summary of an application list (the names of the first two).
    static QString appNames(const std::vector<AppIdentifier>& apps);

    // The tab's actions, as its controls call them.
    void setAppsManageMode(AppsManageMode way);
    void managePlatformApps(PlatformEnum platform, Selection selection);
    void clearPlatformApps(PlatformEnum platform, Selection selection);
    void selectCategories(SelectAppCategoryViewType type);
    void editAlwaysAllowed();

    // What the tab shows now (for tests): the private category of a selection, the
    // categories a category way lists, and whether the iOS warnings stand.
    AppCategory privateCategory(Selection selection) const;
    std::vector<AppCategory> shownCategories(SelectAppCategoryViewType type) const;
    bool showsIosWarning(Selection selection) const;
    bool showsCategoriesIosWarning(SelectAppCategoryViewType type) const;
    bool hasDevice(PlatformEnum platform) const;
    StyledExpandablePanel* panel(const QString& testId) const;
    RadioField* radio(AppsManageMode way) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // The tab's sections, top to bottom: all allowed, some blocked, only some allowed and
    // the advanced panel of the category ways. Each is made again only when what it shows
    // changed (its key), so a categories update redraws the sections that name them.
    enum Section { ALL_ALLOWED_SECTION, BLOCK_SOME_SECTION, ALLOW_SOME_SECTION, ADVANCED_SECTION, SECTION_COUNT };
    QWidget* buildSection(Section section, QWidget* parent);
    QString sectionKey(Section section) const;
    QWidget* allAllowedSection(QWidget* parent);
    QWidget* someAppsSection(Selection selection, QWidget* parent);
    QWidget* categoriesSection(SelectAppCategoryViewType type, QWidget* parent);
    QWidget* alwaysAllowedBox(QWidget* parent);
    QWidget* platformRow(PlatformEnum platform, const AppCategory& category, Selection selection, QWidget* parent);
    QWidget* clearButton(PlatformEnum platform, Selection selection, QWidget* parent);
    QWidget* iosWarning(QWidget* parent);
    QWidget* wayHeader(AppsManageMode way, const QString& title, const QColor& color, QWidget* parent,
                       std::optional<bool> expanded);
    StyledExpandablePanel* keepPanel(const QString& testId, bool wayOpens, std::function<QWidget*(bool)> header,
                                     QWidget* body, QWidget* parent);
    void writeMode(platform::ValueMap fields);
    void writeCategory(const AppCategory& category);
    QCoro::Task<void> showInfo(const QString& title, const QString& message);

    Dependencies dependencies_;
    QString modeId_;
    std::optional<Profile> mode_;
    std::optional<Profile> stored_;
    std::vector<AppCategory> categories_;
    std::optional<AppCategory> alwaysAllowed_;
    std::optional<std::vector<Device>> devices_;
    platform::Subscription categoriesSubscription_;
    platform::Subscription devicesSubscription_;

    QStackedLayout* stack_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentColumn_ = nullptr;
    struct ShownSection {
        QWidget* widget = nullptr;
        QString key;
    };
    std::array<ShownSection, SECTION_COUNT> sections_;
    // The panels' open state, by test id, kept across redraws until the way changes.
    std::map<QString, bool> expanded_;
    std::optional<AppsManageMode> shownWay_;
    std::map<AppsManageMode, RadioField*> radios_;
    std::map<QString, StyledExpandablePanel*> panels_;
};
