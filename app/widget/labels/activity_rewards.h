#pragma once

#include "app/enum/reward_size_enum.h"
#include "app/model/activity_reward.h"
#include "app/widget/theme/kit_colors.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

class QLabel;

// The reward strip of an activity or template: the token symbol and amount, the gem
// symbol and amount, each followed by a chip with the bonus when there is one.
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
    };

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

    QString tokensText() const;
    QString gemsText() const;

private:
    QLabel* amountLabel(const QString& text, const QColor& color, const QString& id);
    QLabel* bonusChip(double bonus, const QColor& color, const QString& id);

    Options options_;
};
