#pragma once

#include "app/enum/toast_type.h"
#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/services/access_type.h"
#include "app/widget/dialogs/basic_dialog_headless_new.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;
class RadioWidgetField;
template <typename T>
class MultiDropdownField;

// The body both temporary-rule dialogs share: how long (30 or 60 minutes, the rest of
// the day or a chosen end), which modes (All modes or chosen ones, the child's most used
// today first), for a pass its kind, and the save that replaces the child's current
// pass or block. The pass offers every mode of the family; the block offers the modes
// linked to the child, plus those the edited block names.
class TemporaryRuleForm : public QWidget {
    Q_OBJECT
public:
    enum class Kind { accessPass, block };

    struct Dependencies {
        LiveSource<std::vector<Profile>> modes;     // every mode of the family
        LiveSource<std::vector<Session>> sessions;  // today's sessions of the family
        std::function<QDateTime()> now;             // the corrected present, in the family's zone
        std::optional<QString> accountId;           // to tell modes linked to the whole family
        // The writes, each true once stored.
        std::function<QCoro::Task<bool>(QString ruleId)> deleteRule;
        std::function<QCoro::Task<bool>(Avatar child, QStringList modes, platform::Timestamp end, AccessType type)>
            addPass;
        std::function<QCoro::Task<bool>(Avatar child, platform::Timestamp end, QStringList modes)> addBlock;
        std::function<QCoro::Task<bool>(QString reason, QString targetUserId)> logRuleAction;
        // Marks the parents' learning card of this kind carried out (when an account is loaded).
        std::function<void(Kind kind)> markLearningCard;
        // The learning card's title, none when it or the account is missing; opening it.
        std::function<std::optional<QString>(const QString& cardId)> learningCardTitle;
        std::function<void(QWidget* from, const QString& cardId)> openLearningCard;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    // The durations the radios choose, in minutes, or one of these.
    static constexpr int kRestOfDay = -1;
    static constexpr int kCustom = -2;
    static inline const QString kAllModesId = QStringLiteral("ALL");

    TemporaryRuleForm(Kind kind, Dependencies dependencies, Avatar child, std::optional<ModeRule> current,
                      QWidget* parent = nullptr);
    ~TemporaryRuleForm() override;

    // The frame around the form, its save and check the form's own.
    BasicDialogHeadlessNew::Options frameOptions();
    // Called once the save went through (the dialog closes itself).
    void setOnSaved(std::function<void()> onSaved) { onSaved_ = std::move(onSaved); }

    Kind kind() const { return kind_; }
    int duration() const { return duration_; }
    void setDuration(int duration);
    const QDateTime& customEnd() const { return customEnd_; }
    void setCustomEnd(const QDateTime& end);
    const std::vector<Profile>& offeredModes() const { return offered_; }
    const std::vector<Profile>& selectedModes() const { return selected_; }
    // A selection change as the mode field reports it (the selection rules applied).
    void changeSelection(const std::vector<Profile>& next);
    AccessType accessType() const { return accessType_; }
    void setAccessType(AccessType type);
    const std::optional<QString>& modeError() const { return modeError_; }
    const std::optional<QString>& endError() const { return endError_; }
    // The end the chosen duration gives now.
    QDateTime end() const;

    // The All-modes entry, built anew each time (modes compare by value).
    static Profile allModes();
    // Modes with more of the child's sessions today first, the rest by display name
    // (compared code point by code point); stable.
    static std::vector<Profile> sortModes(std::vector<Profile> modes, const QHash<QString, int>& sessionCounts);
    // The selection after a change: All modes ticked alone, or dropped once a mode is
    // ticked beside it.
    static std::vector<Profile> nextSelection(const std::vector<Profile>& previous, const std::vector<Profile>& next);
    // The kind of pass the stored multiplier stands for.
    static AccessType accessTypeOf(double multiplier);

    // Refuses an empty selection (the error under the modes) and an end not after now
    // (the error under the end): false then, nothing written.
    bool validate();
    // Replaces the current rule and writes the new one, each step once the one before
    // is stored; a failed step stops there with an error toast (false).
    QCoro::Task<bool> save();

private:
    void setModes(const std::vector<Profile>& modes);
    void setSessions(const std::vector<Session>& sessions);
    void presetWhenReady();
    void rebuildModeField();
    void rebuildEndField();
    void refreshRadios();
    void moveDuration(int step);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString pageKey() const;
    QString modeNames(const QStringList& ids) const;

    Kind kind_;
    Dependencies dependencies_;
    Avatar child_;
    std::optional<ModeRule> current_;
    int duration_ = 30;
    QDateTime customEnd_;
    std::optional<std::vector<Profile>> modes_;
    std::vector<Profile> offered_;
    std::optional<QHash<QString, int>> sessionCounts_;
    std::vector<Profile> selected_;
    bool preset_ = false;
    bool written_ = false;  // the new rule is stored
    AccessType accessType_ = AccessType::FREE_PASS;
    std::optional<QString> modeError_;
    std::optional<QString> endError_;
    std::function<void()> onSaved_;
    SubscriptionBag listeners_;

    std::vector<RadioWidgetField*> radios_;
    QVBoxLayout* column_ = nullptr;
    QWidget* endHolder_ = nullptr;
    QLabel* endErrorLabel_ = nullptr;
    QWidget* modeHolder_ = nullptr;
    QPointer<MultiDropdownField<Profile>> modeField_;
};
