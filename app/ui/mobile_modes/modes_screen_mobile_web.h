#pragma once

#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/routing/openers.h"
#include "app/widget/live_source.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

// One mode as the modes list shows it: the record and its cells' texts, worked out on
// the UI thread when the modes or the family arrive (the table's worker threads only
// read them).
struct ModesListRow {
    // The delivered list the row's mode stands in, shared by the rows of one delivery.
    std::shared_ptr<const std::vector<Profile>> modes;
    std::size_t index = 0;
    QString name;                       // the display name
    QStringList memberNames;            // the linked members' names, the users column's value
    bool membersKnown = false;          // false until the family has arrived
    QString todayTitle;                 // "Monday (today):"
    QStringList todaySlots;             // today's slots as friendly texts
    QString apps;                       // how the mode handles applications
    std::optional<QString> dailyLimit;  // today's limit, when the mode has one that counts
    QString multiplier;                 // the multiplier's name

    const Profile& mode() const { return (*modes)[index]; }
};

// The parent's page of the family's modes: one table row per mode with its members,
// today's access times, a summary of its settings and a switch that allows it for the
// family. A row opens the mode's editor; the add button creates a mode.
class ModesScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Profile>> modes;  // the account's live modes, in delivered order
        LiveSource<std::vector<Avatar>> avatars;
        std::function<QDateTime()> dateTimeNow;    // the corrected clock in the family's zone
        std::function<platform::Timestamp()> now;  // the corrected clock
        AdvancedTableWidget::Dependencies table;
        // Writes the mode's fields (not awaited; a failure is the service's to log).
        std::function<void(const QString& modeId, platform::ValueMap fields)> updateMode;
        // Whether disabling the mode leaves everyone a mode (asking the parent when it
        // would not); none: it does.
        std::function<QCoro::Task<bool>(QWidget* from, const Profile& mode)> lastModeCheck;
        // Creates a mode, answering its id and name; none leaves the add button out.
        std::function<QCoro::Task<std::optional<Openers::CreatedMode>>(QWidget* from)> createMode;
        std::function<void(QWidget* from, const QString& modeId)> openMode;
        std::function<void(const ToastOptions& toast)> showToast;
    };

    static constexpr int kCreatedToastMs = 5000;
    static constexpr int kRowHeight = 84;

    explicit ModesScreenMobileWeb(Dependencies dependencies, QWidget* parent = nullptr);
    ~ModesScreenMobileWeb() override;

    AdvancedTableWidget* table() const { return table_; }
    // The rows of a list of modes, as the table gets them.
    std::vector<ModesListRow> rowsOf(const std::shared_ptr<const std::vector<Profile>>& modes) const;
    // The name of a multiplier (page "multiplier_field").
    static QString multiplierName(double multiplier);

    // The add button's flow: the create dialog, then the toast that opens the new mode.
    void addMode();
    // A tap on a mode's switch: the guard of switching off, then the write. True when
    // the switch may flip. Runs to its end even when the row's switch is gone meanwhile.
    QCoro::Task<bool> toggleMode(QString modeId);

private:
    void onModes(const std::optional<std::vector<Profile>>& modes);
    void onAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void republish();
    AdvancedTableWidget::Settings tableSettings();
    void showCreatedToast(const Openers::CreatedMode& created);
    std::optional<Profile> latestMode(const QString& modeId) const;

    Dependencies dependencies_;
    std::shared_ptr<const std::vector<Profile>> modes_;
    std::optional<std::vector<Avatar>> avatars_;
    // The table's feed: the handler its subscription gave, called again when the family
    // changes the rows' members.
    std::function<void(std::vector<ModesListRow>)> feed_;
    QPointer<AdvancedTableWidget> table_;
    SubscriptionBag subscriptions_;
};
