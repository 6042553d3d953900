#pragma once

#include "app/enum/toast_type.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QStackedLayout;
class QVBoxLayout;

// Which modes may run on one device: a card per mode of the family with its access
// times and a switch. Forbidding adds a restricting rule for this mode on this device;
// allowing deletes that rule again. A broader rule in force (all modes, all devices)
// is left alone: the switch stays off and a toast names it.
class DeviceModeTab : public QWidget {
    Q_OBJECT
public:
    // The name of the rules this tab makes.
    static inline const QString kRuleName = QStringLiteral("Blocked in Device Settings");

    struct Dependencies {
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Device>> devices;
        LiveSource<std::vector<ModeRule>> modeRules;
        std::function<QDateTime()> dateTimeNow;
        // The enabled restricting rule for every avatar among `rules` that blocks the mode
        // on the device at `now`, or none.
        std::function<std::optional<ModeRule>(const std::vector<ModeRule>& rules, const QDateTime& now,
                                              const QString& deviceId, const QString& modeId)>
            ruleInForce;
        // Adds this tab's rule for the mode on the device; true once stored.
        std::function<QCoro::Task<bool>(Profile mode, QString deviceId)> blockMode;
        std::function<QCoro::Task<bool>(QString ruleId)> removeRule;
        // The family's event log entry; true once stored.
        std::function<QCoro::Task<bool>(QString reason, QString deviceId)> logModeRule;
        std::function<void(const QString& text, ToastType type)> showToast;
        // The mode editor; the edit links are left out when empty.
        std::function<void(QWidget* from, const QString& modeId)> openModeEditor;
    };

    DeviceModeTab(Dependencies dependencies, QString deviceId, QWidget* parent = nullptr);
    ~DeviceModeTab() override;

    // The modes in the order shown: by display name, character code by character code.
    const std::vector<Profile>& modes() const { return modes_; }
    bool isBlocked(const Profile& mode) const;
    // Whether `rule` is one this tab made for the mode on this device.
    bool isOwnRule(const ModeRule& rule, const QString& modeId) const;
    const std::optional<QString>& expandedMode() const { return expanded_; }
    void setExpanded(const std::optional<QString>& modeId);
    bool isBusy(const QString& modeId) const { return busy_.contains(modeId); }
    // The switch of a mode: `allow` false forbids it on the device.
    QCoro::Task<void> toggle(Profile mode, bool allow);

private:
    void rebuild();
    QWidget* makeCard(const Profile& mode, QWidget* parent);

    Dependencies dependencies_;
    QString deviceId_;
    std::vector<Profile> modes_;
    bool modesArrived_ = false;
    std::optional<Device> device_;
    std::vector<ModeRule> rules_;
    std::optional<QString> expanded_;
    QSet<QString> busy_;
    QStackedLayout* stack_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    class QLabel* info_ = nullptr;
    SubscriptionBag subscriptions_;
};
