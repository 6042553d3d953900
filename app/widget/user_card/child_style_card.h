#pragma once

#include "app/enum/device_health.h"
#include "app/enum/user_card_header_type.h"
#include "app/model/action.h"
#include "app/model/activity_reward.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/utils/pin_set.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/user_card/mode_details_row_widget.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class QVariantAnimation;
class QVBoxLayout;

// The thin bar of a child's time left today: the grey track, the blue share of the
// day's total still available and, at its start, the green share that is token time.
class ChildTimeBar : public QWidget {
    Q_OBJECT
public:
    explicit ChildTimeBar(QWidget* parent = nullptr);

    // Percent of the day's total (any value; whole parts, capped at 100, are drawn).
    void setProgress(double base, double token);
    // The whole parts out of 100 of the width that the blue and the green layer take.
    int bluePart() const { return blue_; }
    int greenPart() const { return green_; }

    QSize sizeHint() const override { return {200, kHeight}; }
    static constexpr int kHeight = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int blue_ = 0;
    int green_ = 0;
};

// The mode's icon turning once every two seconds while a mode change waits on the
// child's device; a press (click, Space or Enter) cancels the change. It turns only
// while shown and never under "reduce animations".
class PendingModeButton : public QAbstractButton {
    Q_OBJECT
public:
    PendingModeButton(char16_t glyph, QColor color, QWidget* parent = nullptr);

    // Whether the icon is meant to turn (a change waits and the button is shown);
    // under "reduce animations" it then stands still.
    bool isTurning() const { return turning_; }
    bool isAnimating() const;
    qreal angle() const { return angle_; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    char16_t glyph_;
    QColor color_;
    qreal angle_ = 0;
    bool turning_ = false;
    QVariantAnimation* spin_ = nullptr;
};

// The live summary of one child: what it does now (mode and device of the session it
// is on, or when it was last active), whether that mode may still be used, the time
// left today as a two-colour bar, what needs fixing on the device and, while a mode
// change waits on the device, a turning icon that cancels it. Everything comes from
// the family's live lists; the card writes only the cancellation.
class ChildStyleCard : public QWidget {
    Q_OBJECT
public:
    using Balances = std::vector<std::pair<QString, ActivityReward>>;
    // (seconds the child can still use today; seconds possible today without a token limit)
    using TimeLeft = std::pair<qint64, qint64>;

    // What the figures of the card are worked out from.
    struct Facts {
        std::optional<QString> accountId;
        const Avatar* avatar = nullptr;
        const std::vector<Session>* todaysSessions = nullptr;  // the child's, newest first
        const Profile* mode = nullptr;
        const Session* session = nullptr;
        double tokens = 0;
        const Device* device = nullptr;
    };
    struct TimeBarFigures {
        double baseProgress = 0;   // free time left, percent of the day's total
        double tokenProgress = 0;  // token time left, the same
        QString baseText;          // hours and minutes, "—" for none
        QString tokenText;
        friend bool operator==(const TimeBarFigures&, const TimeBarFigures&) = default;
    };

    struct Dependencies {
        // The family's live lists; each calls back at once with its current value.
        LiveSource<std::vector<Profile>> modes;
        LiveSource<Balances> balances;
        LiveSource<std::vector<Session>> todaysSessions;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<Device>> devices;
        LiveSource<std::vector<Action>> unhandledActions;
        LiveSource<std::vector<ModeRule>> modeRules;
        LiveSource<bool> isManager;
        LiveSource<QString> accountId;
        // The id of this computer's device record once the record is loaded, read at the
        // moment: the card then prefers the session still open on this computer.
        std::function<std::optional<QString>()> selectedDeviceId;
        // This computer's device id as selected at start (the sender of commands).
        std::function<std::optional<QString>()> thisDeviceId;
        std::function<PinSet()> adminPins;
        // The child's most recently updated session of any day; none when there is
        // none or it cannot be read.
        std::function<QCoro::Task<std::optional<Session>>(QString avatarId)> lastSession;
        // The enabled rules that name the child or everybody.
        std::function<std::vector<ModeRule>(const std::vector<ModeRule>& rules, const QString& avatarId)> avatarRules;
        // Those of the rules with a calendar that matches now.
        std::function<std::vector<ModeRule>(const std::vector<ModeRule>& rules)> matchedNow;
        std::function<UserCardHeaderType(const Facts& facts, const std::vector<ModeRule>& matchedRules)> headerType;
        std::function<TimeBarFigures(const Facts& facts)> timeBar;
        std::function<TimeLeft(const Facts& facts)> timeLeftToday;
        // The row of the mode in use; `rules` are the child's.
        std::function<ModeDetailsFigures(const Facts& facts, const std::vector<ModeRule>& rules, TimeLeft timeLeft)>
            modeFigures;
        // The corrected clock in the family zone.
        std::function<QDateTime()> now;
        // Stores the action whole; not awaited, a failure is logged.
        std::function<void(const Action& action)> writeAction;
    };

    // What a cancelled mode change is marked with.
    static inline const QString kCanceledReason = QStringLiteral("The action was canceled");

    // `onChildDashboard`: the card sits right under the child's own top bar.
    ChildStyleCard(Dependencies dependencies, QString avatarId, bool onChildDashboard, QWidget* parent = nullptr);
    ~ChildStyleCard() override;

    const QString& avatarId() const { return avatarId_; }
    // None while the card shows nothing (no child or balance yet).
    std::optional<UserCardHeaderType> headerState() const {
        return shown_ ? std::optional(shown_->header) : std::nullopt;
    }
    const std::optional<Session>& session() const { return session_; }
    const std::optional<Action>& pendingModeChange() const { return pending_; }
    std::optional<TimeBarFigures> timeBarFigures() const;
    // Writes the pending mode change back as cancelled; nothing without one.
    void cancelPendingModeChange();

private:
    // Everything the card shows, so an update that changes none of it redraws nothing
    // (and the keyboard focus stays where it is).
    struct Shown {
        UserCardHeaderType header = UserCardHeaderType::PENDING;
        QString avatarName;
        TimeBarFigures bar;
        std::optional<QString> multiplierText;
        qint64 multiplierMinutes = 0;  // what 30 minutes in the mode count as
        std::optional<ModeDetailsFigures> modeRow;
        bool endsSoon = false;
        std::optional<QString> modeName;
        QColor modeColor;
        char16_t modeGlyph = 0;
        QString devicePart;  // " on <device>", or empty
        QString lastActive;
        bool hasSession = false;
        bool runningToday = false;
        bool pending = false;
        bool manager = false;
        std::optional<DeviceHealth> health;
        QString healthText;
        bool fixLocation = false;   // the location permission of a phone
        bool onThisDevice = false;  // the session's device is this computer
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    void setModes(const std::optional<std::vector<Profile>>& modes);
    void setBalances(const std::optional<Balances>& balances);
    void setTodaysSessions(const std::optional<std::vector<Session>>& sessions);
    void setAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void setDevices(const std::optional<std::vector<Device>>& devices);
    void setUnhandledActions(const std::optional<std::vector<Action>>& actions);
    void setModeRules(const std::optional<std::vector<ModeRule>>& rules);
    void fetchLastSession();
    void resolveSessionContext();
    bool runningToday() const;
    Facts facts() const;
    std::optional<Shown> compute() const;
    void refresh();
    void build(const Shown& shown);

    void buildHeader(const Shown& shown, QVBoxLayout* column);
    QWidget* buildTintedBox(const Shown& shown, QWidget* parent);
    QWidget* buildModeBox(const Shown& shown, QWidget* parent);
    QWidget* buildHealthLine(const Shown& shown, QWidget* parent);
    QWidget* buildViewModesButton(const Shown& shown, QWidget* parent);
    QWidget* buildTapArea(const Shown& shown, QWidget* parent);

    void openSessions();
    void openSessionDetail();
    void openSwitchMode(bool viewOnly);
    void openDeviceDetail();
    void showDeviceDetail();
    bool pinNeeded() const;

    Dependencies dependencies_;
    QString avatarId_;
    bool onChildDashboard_;
    SubscriptionBag subscriptions_;

    std::optional<Avatar> avatar_;
    std::optional<ActivityReward> balance_;
    std::vector<Session> todaysSessions_;
    std::optional<Session> session_;
    std::optional<Profile> mode_;
    std::optional<Device> device_;
    std::optional<Action> pending_;
    std::vector<ModeRule> avatarRules_;
    std::vector<Profile> modes_;
    std::vector<Device> devices_;
    std::vector<Action> unhandledActions_;
    bool isManager_ = false;
    std::optional<QString> accountId_;
    bool fetchingLastSession_ = false;
    bool starting_ = true;

    std::optional<Shown> shown_;
    QVBoxLayout* layout_ = nullptr;
    QPointer<QWidget> content_;

protected:
    void paintEvent(QPaintEvent* event) override;
};
