#pragma once

#include "app/enum/toast_type.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/bonus.h"
#include "app/widget/base/account_facts.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class ChooseBonusesCardsModel;
class QLabel;
class QListView;
class QTimer;
class ProgressButton;

// What the bonus chooser is opened with: the activity, and whether confirming completes
// or approves it at once (else the adjusted activity goes back to the opener to store).
struct ChooseBonusesDialogArguments {
    Activity activity;
    bool saveOnConfirm = false;
};

// The panel in which an activity is reported done or approved with how many times it was
// done (1 to 9) and which of the family's bonuses apply, showing what that pays. When the
// count and the bonuses cannot change the outcome (a 0/0 reward, an activity without
// bonuses, a no-rewards consequence that has struck) it confirms on its own as soon as
// the acting member and the family are known, behind a spinner.
class ChooseBonusesView : public DialogFrame {
    Q_OBJECT
public:
    // Completes or approves: none once stored, else the error text.
    using Approve = std::function<QCoro::Task<std::optional<QString>>(
        Activity activity, std::optional<Avatar> actingAvatar, std::vector<Bonus> bonuses, QString accountId,
        bool isManager, std::vector<Avatar> avatars)>;

    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<Bonus>> bonuses;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<Avatar> actingAvatar;  // the member using the application
        std::function<QDateTime()> now;   // the corrected present in the family's time zone
        std::function<platform::Timestamp()> timestamp;
        Approve approveActivity;
        // Runs after each approval of `count` activities: shows a due rating prompt over
        // `from`, waits for it and counts the approvals.
        std::function<QCoro::Task<void>(QWidget* from, qint64 count)> afterApproval;
        std::function<void(const QString& text, ToastType type)> showToast;
        // The bonus editor over a new bonus: the bonus to store, none when closed. None:
        // the add-bonus button is not shown.
        std::function<QCoro::Task<std::optional<Bonus>>(QWidget* from, const Bonus& bonus)> editBonus;
        std::function<void(const Bonus& bonus)> addBonus;
    };

    // The totals the footer and the confirm button show.
    struct Amounts {
        double tokens = 0;  // count × the reward's tokens
        double gems = 0;
        double bonusTokens = 0;  // what the ticked bonuses add for all completions
        double bonusGems = 0;
        bool anySelected = false;
        double totalTokens() const;
        double totalGems() const;
    };

    static constexpr int kMinCount = 1;
    static constexpr int kMaxCount = 9;
    static constexpr int kSelfConfirmCheckMs = 100;
    // A card's role: the UI-test names of its name, tick box and shares.
    static constexpr int kTestIdsRole = Qt::UserRole + 20;

    ChooseBonusesView(Dependencies dependencies, ChooseBonusesDialogArguments arguments, QWidget* parent = nullptr);
    ~ChooseBonusesView() override;

    // Shows the view as a bottom sheet over the window of `from` and gives the adjusted
    // activity once confirmed, none when it was closed.
    static QCoro::Task<std::optional<Activity>> open(QWidget* from, Dependencies dependencies,
                                                     ChooseBonusesDialogArguments arguments);

    // Whether it waits to confirm on its own (only the spinner shows).
    bool confirmsOnItsOwn() const { return selfConfirming_; }
    int count() const { return count_; }
    const platform::ValueMap& selection() const { return selection_; }
    const std::vector<Bonus>& bonuses() const { return bonuses_; }
    Amounts amounts() const;
    // The working activity with the count, the ticks and the bonus amounts they give.
    Activity adjustedActivity() const;
    // What the view closed with.
    const std::optional<Activity>& result() const { return result_; }

    void decreaseCount();
    void increaseCount();
    // Ticks or unticks a bonus by its id (a bonus without one changes nothing).
    void toggleBonus(const Bonus& bonus);
    // While confirming on its own: confirms once the acting member and the family are
    // known; true when it started. A timer asks every 100 ms; tests ask after moving the clock.
    bool tryConfirmOnItsOwn();

    QListView* bonusGrid() const { return grid_; }
    // The texts of the footer's chips, empty while hidden.
    QString tokensChipText() const;
    QString gemsChipText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class ConfirmKind { approve, complete, apply };
    ConfirmKind confirmKind() const;
    void rebuildConfirmButton();
    void refresh();
    QCoro::Task<void> confirm();
    void addBonus();

    Dependencies dependencies_;
    Activity activity_;
    bool saveOnConfirm_ = false;
    int count_ = 1;
    platform::ValueMap selection_;
    std::vector<Bonus> bonuses_;
    std::vector<Avatar> avatars_;
    std::optional<Avatar> actingAvatar_;
    bool isManager_ = false;
    QString accountId_;
    bool selfConfirming_ = false;
    bool confirming_ = false;
    std::optional<Activity> result_;
    std::optional<ConfirmKind> shownKind_;
    SubscriptionBag subscriptions_;

    QWidget* spinnerPage_ = nullptr;
    QWidget* panel_ = nullptr;
    QWidget* addBonus_ = nullptr;
    QListView* grid_ = nullptr;
    ChooseBonusesCardsModel* model_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* tokens_ = nullptr;
    QLabel* tokensChip_ = nullptr;
    QLabel* gems_ = nullptr;
    QLabel* gemsChip_ = nullptr;
    QWidget* confirmHost_ = nullptr;
    QPointer<ProgressButton> confirm_;
    QLabel* confirmTokens_ = nullptr;
    QLabel* confirmGems_ = nullptr;
    QTimer* selfConfirmTimer_ = nullptr;
};
