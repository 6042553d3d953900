#pragma once

#include "app/enum/reward_size_enum.h"
#include "app/model/activity.h"
#include "app/model/activity_reward.h"
#include "app/widget/theme/kit_colors.h"

#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QTimer;

// The reward strip of an activity or template: the token symbol and amount, the gem
// symbol and amount, each followed by a chip with the bonus when there is one. Given an
// activity, it shows the reward times the content's multiply, "—" for a zero amount of an
// occurrence never saved, grey when approved amounts are muted, and the amounts crossed
// out while the activity's no-rewards consequence is overdue, which it checks again every
// 20 s for as long as the activity carries that consequence.
class ActivityRewards : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<ActivityReward> reward;  // a missing reward shows 0 and 0
        std::optional<ActivityBonuses> bonuses;
        double multiply = 1;
        RewardSizeEnum size = RewardSizeEnum::NORMAL;
        // Names the amounts for the UI tests: "tid_tokens_" and the display name.
        QString displayName;
        // The activity shown; its reward, bonuses, multiply and display name replace the
        // four fields above.
        std::optional<Activity> activity;
        // An approved activity's amounts in one grey, the chips untinted.
        bool muteApproved = false;
        // The family's present, for the no-rewards consequence; without it the amounts
        // are never crossed out.
        std::function<QDateTime()> now;
    };

    static constexpr int kRecheckMs = 20000;
    static inline const QColor kMutedGrey = KitColors::kControlOff;
    static inline const QString kNoAmount = QStringLiteral("\u2014");

    static inline const QColor kTokenGreen = KitColors::kLime;
    static inline const QColor kGemBlue = KitColors::kPrimary;
    static inline const QColor kNegativeRed = KitColors::kRed;

    explicit ActivityRewards(Options options, QWidget* parent = nullptr);

    // The symbol and amount type sizes of a size: symbols and amounts, then bonus chips.
    static int amountPixelSize(RewardSizeEnum size);
    static int chipPixelSize(RewardSizeEnum size);
    // The token and gem symbols, `side` pixels square, sharp on high-density screens.
    static QPixmap tokenIcon(int side, qreal devicePixelRatio = 2);
    static QPixmap gemIcon(int side, qreal devicePixelRatio = 2);
    // A label of one symbol, held to the symbol's size.
    static QLabel* symbolLabel(const QPixmap& symbol);
    // The amount editors' headings in `grid`'s first row: the tokens' picture over their
    // name in the first column, the gems' in the second.
    static void addAmountHeadings(QGridLayout* grid, QWidget* parent);

    QString tokensText() const;
    QString gemsText() const;

    // A new activity for a reused strip: nothing when it equals the shown one.
    void setActivity(const Activity& activity);
    // Whether the amounts are crossed out, and whether the 20 s re-check runs.
    bool crossedOut() const { return crossed_; }
    bool recheckRunning() const;
    // The 20 s re-check (the timer calls it; tests after moving the clock): true when the
    // crossed-out flag changed, which is the only time the strip is redrawn.
    bool recheck();
    // How often the flag changed since the strip was made (a list's cost).
    int flagChanges() const { return flagChanges_; }

private:
    void build();
    void startRecheck();
    void stopRecheck();
    bool overdueNow() const;
    void applyCrossed();
    bool muted() const;
    QLabel* amountLabel(const QString& text, const QColor& color, const QString& id);
    QLabel* bonusChip(double bonus, const QColor& color, const QString& id);
    void addCross(QWidget* over, const QColor& color);

    Options options_;
    QHBoxLayout* row_ = nullptr;
    QTimer* recheckTimer_ = nullptr;
    std::vector<QPointer<QWidget>> crosses_;
    bool crossed_ = false;
    int flagChanges_ = 0;
};
