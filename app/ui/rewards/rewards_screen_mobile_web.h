#pragma once

#include "app/enum/toast_type.h"
#include "app/model/reward.h"
#include "app/widget/live_source.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

// One reward as the page lists it, its name worked out when the list arrived (the
// table's worker threads only read it).
struct RewardsPageRow {
    Reward reward;
    QString name;
};

// The parent's list of the family's reusable rewards: name, tokens and gems. A row opens
// the reward editor; the add button opens it for a new reward. It is the one place a
// reward is written back: the editor waits for the write and stays open when it fails,
// with an error toast.
class RewardsScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    // Stores the saved reward: true once stored.
    using Store = std::function<QCoro::Task<bool>(Reward reward)>;

    struct Dependencies {
        LiveSource<std::vector<Reward>> rewards;
        AdvancedTableWidget::Dependencies table;
        // The awaited writes: none once stored, else why not. A new reward is stored
        // under a fresh id.
        std::function<QCoro::Task<std::optional<QString>>(Reward reward)> add;
        std::function<QCoro::Task<std::optional<QString>>(QString id, platform::ValueMap fields)> update;
        // The reward editor over `reward`, which waits for `store` on Save: the saved
        // reward, none when it was closed or the reward deleted.
        std::function<QCoro::Task<std::optional<Reward>>(QWidget* from, Reward reward, Store store)> openEditor;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    static constexpr int kRowHeight = 56;

    explicit RewardsScreenMobileWeb(Dependencies dependencies, QWidget* parent = nullptr);
    ~RewardsScreenMobileWeb() override;

    AdvancedTableWidget* table() const { return table_; }

    // What the add button hands the editor: no id, 0 tokens, 0 gems, no names.
    static Reward newReward();
    static std::vector<RewardsPageRow> rowsOf(const std::vector<Reward>& rewards);

    // Opens the editor for `reward`, or for a new one.
    void openReward(const std::optional<Reward>& reward);

private:
    AdvancedTableWidget::Settings tableSettings();

    Dependencies dependencies_;
    QPointer<AdvancedTableWidget> table_;
};
