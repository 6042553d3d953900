#pragma once

#include "app/enum/last_mode_action.h"
#include "app/enum/toast_type.h"
#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/ui/mobile_modes/mode_editor_tab.h"
#include "app/widget/base/base_state.h"
#include "app/widget/live_source.h"
#include "platform/value/value.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class MaterialTabsNew;
struct MaterialTab;
class QLabel;
class QStackedLayout;

// The mode editor's argument: which mode, and the tab it opens on (always the first).
struct MobileModeViewArguments {
    QString modeId;
    int tabIndex = 0;
};

// The editor of one mode, shown as a sheet: the title with delete and close, and the
// tabs (general; access time; daily limits while the mode's time counts; applications;
// web where the family has web blocking). The general, access-time and daily-limit tabs
// hand every change to `updateMode`, which shows it at once and writes the whole mode a
// second after the last change; a change still waiting when the editor closes is
// written then. The toast tells how the write went.
class MobileModeView : public BaseState {
    Q_OBJECT
public:
    // The tabs, by what they show.
    enum class TabKind { general, accessTime, dailyLimits, applications, web };

    struct Dependencies {
        AccountFacts facts;
        LiveSource<Account> account;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Avatar>> avatars;
        // Writes the mode's stored fields; true once the store took them.
        std::function<QCoro::Task<bool>(QString modeId, platform::ValueMap fields)> saveMode;
        // Deletes the mode (not awaited; a failure is logged).
        std::function<void(const QString& modeId)> deleteMode;
        // Notes the deletion in the family's action log, by the member signed in here.
        std::function<void(const Profile& mode)> logDeletion;
        // True when the change may go ahead (the last-mode check).
        std::function<QCoro::Task<bool>(QWidget* from, const Profile& mode, const std::optional<QString>& avatarId,
                                        LastModeAction action)>
            lastModeCheck;
        std::function<void(const QString& text, ToastType type)> showToast;
        // The tabs other features build; an empty one shows a note naming the tab.
        ModeEditorTabFactory accessTimeTab;
        ModeEditorTabFactory dailyLimitsTab;
        ModeEditorTabFactory applicationsTab;
        ModeEditorTabFactory webTab;
    };

    static constexpr int kSaveDelayMs = 1000;
    static constexpr int kTitleLength = 30;

    MobileModeView(Dependencies dependencies, MobileModeViewArguments arguments, QWidget* parent = nullptr);
    // Writes an edit still waiting for its second.
    ~MobileModeView() override;

    // The debounced save: the editor shows `mode` at once and writes it a second after
    // the last call.
    void updateMode(const Profile& mode);
    // What the save timer does when its second is up: writes the waiting edit.
    void savePending();
    bool hasPendingSave() const { return pending_.has_value(); }

    const std::optional<Profile>& mode() const { return mode_; }
    const MobileModeViewArguments& arguments() const { return arguments_; }
    int activeTab() const { return activeTab_; }
    std::vector<TabKind> tabKinds() const { return tabKinds_; }
    QStringList tabTitles() const;
    MaterialTabsNew* tabs() const { return tabs_; }
    // The tab shown now, when it is one of the editor's tabs.
    ModeEditorTab* currentTab() const { return currentTab_; }
    // The title's text: the name cut to 30 characters and "…", then "settings".
    static QString titleText(const Profile& mode);
    static QString tabTitle(TabKind kind);

    // The delete button's flow: confirmation, the last-mode check, the log, the delete.
    void confirmDelete();

Q_SIGNALS:
    // The close button, or the mode was deleted here: the sheet should close.
    void closeRequested();

protected:
    QCoro::Task<void> postInit() override;
    void refresh() override;

private:
    void onModes(const std::optional<std::vector<Profile>>& modes);
    void buildContent();
    void showWaiting();
    std::vector<TabKind> currentKinds() const;
    QWidget* makeTab(TabKind kind);
    std::pair<std::vector<MaterialTab>, std::vector<std::function<QWidget*()>>> tabsOf(
        const std::vector<TabKind>& kinds);
    void startWrite(const Profile& mode);
    void deleteConfirmed(const Profile& mode);

    Dependencies dependencies_;
    MobileModeViewArguments arguments_;
    std::optional<Profile> mode_;
    std::optional<Account> account_;
    std::vector<Avatar> avatars_;
    int activeTab_ = 0;
    // The edit waiting for its second, and the writes under way: deliveries of the
    // modes list do not replace the parent's edit while either lasts.
    std::optional<Profile> pending_;
    int writesUnderWay_ = 0;
    QTimer saveTimer_;

    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> waiting_;
    QWidget* content_ = nullptr;
    QLabel* title_ = nullptr;
    MaterialTabsNew* tabs_ = nullptr;
    std::vector<TabKind> tabKinds_;
    QPointer<ModeEditorTab> currentTab_;
};
