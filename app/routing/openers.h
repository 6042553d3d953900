#pragma once

#include "app/enum/issue_type.h"
#include "app/enum/last_mode_action.h"
#include "app/model/activity.h"
#include "app/model/activity_template.h"
#include "app/model/app_category.h"
#include "app/model/avatar.h"
#include "app/model/bonus.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/quiz_question.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/transaction.h"
#include "app/utils/pin_set.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Activity;
class QWidget;

// Who opens the screens a widget or a screen links to. A screen never includes
// another feature's screen; the roots fill a slot once its target exists, and a
// control whose slot is empty is left out (a menu entry) or not tappable (a chip, a
// tap area). One registry per process state, so every test starts with none filled.
struct Openers {
    struct SwitchMode {
        QString avatarId;
        QString viewerAvatarId;
        std::optional<QString> deviceId;
        bool closable = false;
        // The sender of the command when not `deviceId` itself (a parent's computer
        // choosing for a child's); only to look at the modes with `viewOnly`.
        std::optional<QString> currentDeviceId;
        bool viewOnly = false;
    };
    struct PinPad {
        PinSet pins;  // empty: choose a new PIN
        std::optional<Avatar> currentAvatar;
        std::optional<Avatar> avatar;
    };
    struct PlayQuiz {
        QStringList questionIds;  // empty: ten random public questions
        int pauseAfterAnswerMs = 1000;
    };
    struct ChangeBalance {
        std::optional<QString> avatarId;
        bool withdraw = false;  // else a deposit
    };
    struct ImagePicker {
        std::optional<QString> currentUrl;
        std::optional<QString> searchText;  // the item's name, searched at once
    };
    struct MediaView {
        std::optional<QString> url;
        qreal height = 200;
        std::optional<qreal> width;  // none: the width the view is given
        bool autoPlay = false;
        bool showControls = false;
        std::function<void()> onTap;
    };
    struct SelectApps {
        QString title;
        std::optional<QString> subtitle;
        std::vector<Device> devices;  // of one platform
        std::vector<AppIdentifier> selectedApps;
        std::vector<ManualApp> manualApps;  // of that platform
        std::optional<QColor> titleColor;
    };
    struct SelectAppsAnswer {
        std::vector<AppIdentifier> selectedApps;
        std::vector<ManualApp> manualApps;
    };

    std::function<void(QWidget* from, const QString& modeId)> modeEditor;
    std::function<void(QWidget* from, const SwitchMode& args)> switchMode;
    // True once the PIN was proved (or a new one chosen); false on cancel.
    std::function<QCoro::Task<bool>(QWidget* from, const PinPad& args)> pinPad;
    std::function<void(QWidget* from, const QString& avatarId)> sessionsOverlay;
    std::function<void(QWidget* from, const QString& sessionId)> sessionDetail;
    std::function<void(QWidget* from, const QString& deviceId)> deviceDetail;
    // The member's settings, opened on the tab `initialTab` (0: details).
    std::function<void(QWidget* from, const QString& avatarId, int initialTab)> avatarSettings;
    std::function<void(QWidget* from, const QString& avatarId)> blockDialog;
    std::function<void(QWidget* from, const QString& avatarId)> accessPassDialog;
    std::function<void(QWidget* from, const QString& avatarId)> locationHistory;
    std::function<void(QWidget* from)> switchUser;
    // The optional avatar is whom the new item is for; none lets the dialog ask.
    std::function<void(QWidget* from, const std::optional<QString>& avatarId)> createActivity;
    std::function<void(QWidget* from, const std::optional<QString>& avatarId)> addManualSession;
    std::function<void(QWidget* from, const PlayQuiz& args)> playQuiz;
    std::function<void(QWidget* from, const std::optional<QString>& avatarId)> exchange;
    std::function<void(QWidget* from, const ChangeBalance& args)> changeBalance;
    // The dashboard tour over the parent shell; `onCompleted` runs once it was seen through.
    std::function<void(QWidget* from, std::function<void()> onCompleted)> dashboardCoachMark;
    // The block and access-pass dialogs over a rule in force, to change it.
    std::function<void(QWidget* from, const QString& avatarId, const ModeRule& rule)> editBlockDialog;
    std::function<void(QWidget* from, const QString& avatarId, const ModeRule& rule)> editAccessPassDialog;
    // The member's look chosen in a panel: the changed member after Save, none after
    // Cancel or close.
    std::function<QCoro::Task<std::optional<Avatar>>(QWidget* from, const Avatar& avatar)> avatarImageEditor;
    // The chooser of a member's look inside the caller's page, reporting every change.
    std::function<QWidget*(QWidget* parent, const Avatar& avatar, std::function<void(const Avatar&)> onChanged)>
        avatarImageEditorInline;
    // The chosen picture's address, an empty optional for no picture; none when closed
    // without applying.
    std::function<QCoro::Task<std::optional<std::optional<QString>>>(QWidget* from, const ImagePicker& args)>
        imagePicker;
    // A view of one picture or video by address, made in `parent`.
    std::function<QWidget*(QWidget* parent, const MediaView& args)> mediaView;
    std::function<void(QWidget* from, const QuizQuestion& question)> editQuiz;
    // The dialog in which the parent types the pairing code of a device to link.
    std::function<void(QWidget* from)> devicePairing;
    // The read-only view of an activity; `showAssignees` adds whom it is for.
    std::function<void(QWidget* from, const Activity& activity, bool showAssignees)> previewActivity;
    std::function<QCoro::Task<std::optional<Activity>>(QWidget* from, const Activity& activity, bool save)> chooseBonuses;
    // The application category dialog (none: a new category): the saved category, none
    // after a deletion or close.
    std::function<QCoro::Task<std::optional<AppCategory>>(QWidget* from, const std::optional<AppCategory>& category)>
        appCategoryDialog;
    // The always-allowed category's dialog: the saved category, none after close or when
    // the family has none.
    std::function<QCoro::Task<std::optional<AppCategory>>(QWidget* from)> alwaysAllowedCategoryDialog;
    // The application picker for one platform: the choice after Apply, none after Cancel.
    std::function<QCoro::Task<std::optional<SelectAppsAnswer>>(QWidget* from, const SelectApps& args)> selectApps;
    // A mode the parent just made: its id and name; none when the parent cancelled.
    struct CreatedMode {
        QString id;
        QString name;
    };
    std::function<QCoro::Task<std::optional<CreatedMode>>(QWidget* from)> createMode;
    // The editor of one mode rule (a new one when it has no id): the edited rule after
    // Save, none after Cancel, close or its own delete. It stores nothing on Save: the
    // caller writes the rule it answers.
    std::function<QCoro::Task<std::optional<ModeRule>>(QWidget* from, const ModeRule& rule)> modeRuleDialog;
    // Asked before a mode is deleted, switched off for the family or unlinked from one
    // member (`avatarId`; none: every member): true when the change may go ahead, at
    // once when it leaves nobody without a mode, else after the parent confirmed.
    std::function<QCoro::Task<bool>(QWidget* from, const Profile& mode, const std::optional<QString>& avatarId,
                                    LastModeAction action)>
        lastModeCheck;
    // The bonus editor over `bonus`: the bonus to store after Save, none when closed.
    std::function<QCoro::Task<std::optional<Bonus>>(QWidget* from, const Bonus& bonus)> bonusDialog;
    // The editor of one calendar of a mode rule: the edited calendar, or none when closed.
    std::function<QCoro::Task<std::optional<Calendar>>(QWidget* from, const Calendar& calendar)> calendarDialog;
    // The schedule of one activity with its consequence rule: the edited pair after
    // Save, none when closed. Writes nothing.
    std::function<QCoro::Task<std::optional<std::pair<Activity, std::optional<ModeRule>>>>(
        QWidget* from, const Activity& activity, const std::optional<ModeRule>& modeRule)>
        activitySchedule;
    // The activity editor over `activity` (new when it has no id): true when it saved
    // or deleted, false when closed.
    std::function<QCoro::Task<bool>(QWidget* from, const Activity& activity)> activityEditor;
    // The template editor over `activityTemplate` (new when it has no id): true when it
    // saved or deleted, false when closed.
    std::function<QCoro::Task<bool>(QWidget* from, const ActivityTemplate& activityTemplate)> templateEditor;
    // The child's pick of a new activity from the catalogue: the activity taken on or
    // reported done, or `editorSaved` after the child's own one was saved in the editor;
    // none when closed.
    struct ChosenActivity {
        std::optional<Activity> activity;
        bool editorSaved = false;
    };
    std::function<QCoro::Task<std::optional<ChosenActivity>>(QWidget* from, const QString& avatarId)> chooseActivity;
    // The child's own exchange of the member `avatarId`.
    std::function<void(QWidget* from, const QString& avatarId)> childExchange;
    // A standing order opened to change it: in the parent's exchange or in the balance
    // change, which saves it under its id.
    struct EditTransaction {
        Transaction transaction;
        bool asExchange = false;
    };
    std::function<void(QWidget* from, const EditTransaction& args)> editTransaction;
    // The issue report dialog of the ideas and issues board for one kind (an IssueType):
    // true once the report was stored, false when closed.
    std::function<QCoro::Task<bool>(QWidget* from, IssueType kind)> reportIssue;
    // The device's settings, its general tab scrolled to the end when asked (the time
    // panel and the sign-out controls).
    std::function<void(QWidget* from, const QString& deviceId, bool scrollToBottom)> deviceDetailScrolled;
    // The wizard that adds a member to the family: true once the member was stored.
    std::function<QCoro::Task<bool>(QWidget* from)> addUser;
    // The device's heartbeats, minute by minute over the last hours.
    std::function<void(QWidget* from, const Device& device)> deviceHeartbeat;
    // One report of the ideas and issues board, live, with its votes (and staff's edits).
    std::function<void(QWidget* from, const QString& reportId)> reportIssuePreview;

    // The registry of the current process state.
    static Openers& current();
};
