#pragma once

#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/cell_text_cache.h"
#include "platform/value/value.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// What the page holds of the family when it makes its rows: each list as last
// delivered, shared by the rows of one delivery.
struct ModeRulesLists {
    std::shared_ptr<const std::vector<ModeRule>> rules;
    std::shared_ptr<const std::vector<Avatar>> avatars;
    std::shared_ptr<const std::vector<Profile>> modes;
    std::shared_ptr<const std::vector<Device>> devices;
};

// What a rule's list of modes, members or devices shows, worked out once for all the
// rules that name the same ids.
struct ModeRulesNames {
    std::vector<std::size_t> places;  // of the records it names that exist, in the list's order
    TableValue values;                // {"ALL"} for a list holding the word, else the names found
    QString text;                     // the names found, else "ALL" for the word, else a dash
};

// One rule as the rules page shows it: the rule, the family's modes, members and devices
// it names, and its cells' texts, worked out on the UI thread when any of the lists
// arrives (the table's worker threads only read them).
struct ModeRulesRow {
    std::shared_ptr<const ModeRulesLists> lists;
    std::size_t index = 0;  // of the rule
    std::shared_ptr<const ModeRulesNames> modes;
    std::shared_ptr<const ModeRulesNames> avatars;
    std::shared_ptr<const ModeRulesNames> devices;
    QString schedules;

    const ModeRule& rule() const { return (*lists->rules)[index]; }
};

// The parent's page of the family's mode rules: one table row per rule with its type,
// the modes, members and devices it names, its schedules and a switch that enables it.
// A row opens the rule's editor and the add button a new rule's; the page stores what
// the editor answers.
class ModeRulesView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<ModeRule>> rules;  // every rule of the account, in delivered order
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Device>> devices;
        std::function<platform::Timestamp()> now;  // the corrected clock
        AdvancedTableWidget::Dependencies table;
        // The rule's editor: the edited rule after Save, none otherwise. None leaves the
        // add button out and the rows open nothing.
        std::function<QCoro::Task<std::optional<ModeRule>>(QWidget* from, const ModeRule& rule)> editRule;
        // The writes, not awaited (a failure is the service's to log).
        std::function<void(const ModeRule& rule)> addRule;
        std::function<void(const QString& ruleId, const platform::ValueMap& fields)> updateRule;
    };

    // What a rule shows for a list holding the word "ALL".
    static inline const QString kAll = QStringLiteral("ALL");

    explicit ModeRulesView(Dependencies dependencies, QWidget* parent = nullptr);
    ~ModeRulesView() override;

    AdvancedTableWidget* table() const { return table_; }
    // The rows of the rules over the other lists.
    static std::vector<ModeRulesRow> rowsOf(const ModeRulesLists& lists, const platform::Timestamp& now);

    // Opens the editor on `rule` (a new rule when none) and stores what it answers.
    void showModeRuleDialog(const std::optional<ModeRule>& rule);

private:
    void republish();
    AdvancedTableWidget::Settings tableSettings();

    Dependencies dependencies_;
    ModeRulesLists lists_;
    std::function<void(std::vector<ModeRulesRow>)> feed_;
    // The painted texts of the cells, kept across paints (the UI thread only).
    std::shared_ptr<CellTextCache> texts_ = std::make_shared<CellTextCache>();
    QPointer<AdvancedTableWidget> table_;
    SubscriptionBag subscriptions_;
};
