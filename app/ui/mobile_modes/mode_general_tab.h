#pragma once

#include "app/enum/last_mode_action.h"
#include "app/enum/registered_avatars_group.h"
#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/ui/mobile_modes/mode_editor_tab.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class IconSelectorWidget;
class InputDropdownFieldBase;
class InputField;
class MultiplierField;
class QLabel;
class QVBoxLayout;
class SwitchField;
class SwitchTextField;
template <typename T>
class InputDropdownField;

// The mode editor's general settings: icon and colour, name (and, for staff, the key of
// the translated name), the family switch, use on several devices, the multipliers and
// which members the mode is linked to. Every change goes back through `updateMode`.
class ModeGeneralTab : public ModeEditorTab {
    Q_OBJECT
public:
    // True when the change may go ahead (the last-mode check).
    using LastModeCheck = std::function<QCoro::Task<bool>(
        QWidget* from, const Profile& mode, const std::optional<QString>& avatarId, LastModeAction action)>;

    static constexpr int kNameMaxLength = 35;
    static constexpr int kExplainerMinutes = 30;

    ModeGeneralTab(UpdateMode updateMode, LastModeCheck lastModeCheck, QWidget* parent = nullptr);

    void setMode(const Profile& mode) override;
    // The staff flag, the account's features and the family, as the editor holds them.
    void setContext(bool staff, const Account& account, const std::vector<Avatar>& avatars);

    std::optional<RegisteredAvatarsGroup> quickPick() const { return quickPick_; }
    // "In this mode, 30 minutes … count as N minutes": N is the whole part of the
    // multiplier times 30, worked out in hundredths so 0.3 gives 9, not 8.
    static qint64 explainerMinutes(double multiplier);
    static QString explainerText(double multiplier);

    // What a tap on a member's card does: links at once, or unlinks after the check.
    void tapMember(const QString& avatarId);

private:
    void build();
    void change(const Profile& mode);
    void refreshFromMode();
    void rebuildMembers();
    void onQuickPick(RegisteredAvatarsGroup group);
    void toggleAvatar(const QString& avatarId);
    bool isLinked(const QString& avatarId) const;
    QCoro::Task<bool> unlinkGuard(QString avatarId);

    LastModeCheck lastModeCheck_;
    std::optional<Profile> mode_;
    std::optional<Account> account_;
    std::vector<Avatar> avatars_;
    bool avatarsKnown_ = false;
    bool staff_ = false;
    std::optional<RegisteredAvatarsGroup> quickPick_;
    bool applying_ = false;  // widgets set from the mode, not by the parent

    IconSelectorWidget* icon_ = nullptr;
    QWidget* staffBox_ = nullptr;
    InputField* localizedName_ = nullptr;
    QLabel* localizedValue_ = nullptr;
    QLabel* autoFix_ = nullptr;
    InputField* name_ = nullptr;
    SwitchTextField* family_ = nullptr;
    SwitchTextField* concurrency_ = nullptr;
    MultiplierField* multiplier_ = nullptr;
    QLabel* explainer_ = nullptr;
    QWidget* illegalBlock_ = nullptr;
    MultiplierField* illegalMultiplier_ = nullptr;
    QLabel* illegalExplainer_ = nullptr;
    InputDropdownField<RegisteredAvatarsGroup>* quickPicker_ = nullptr;
    QVBoxLayout* members_ = nullptr;
    std::vector<std::pair<QString, QPointer<SwitchField>>> memberSwitches_;
};
