#pragma once

#include "app/model/avatar.h"
#include "app/model/rule/mode_rule.h"
#include "app/utils/pin_set.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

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
    // The read-only view of an activity; `showAssignees` adds whom it is for.
    std::function<void(QWidget* from, const Activity& activity, bool showAssignees)> previewActivity;

    // The registry of the current process state.
    static Openers& current();
};
