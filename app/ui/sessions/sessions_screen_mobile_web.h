#pragma once

#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/session.h"
#include "app/widget/base/base_state.h"
#include "app/widget/live_source.h"
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/table_enums.h"

#include "platform/value/value.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class NumberedOutlinedButtonNew;
class QStackedLayout;

// Whose sessions the page starts on: `DB` makes the avatar a condition of the query,
// `DATA_GRID` makes the avatar's name the user column's default filter.
struct SessionsAvatarFilter {
    std::optional<QString> avatarId;
    DataFilterTypeEnum type = DataFilterTypeEnum::DATA_GRID;

    // From a page request's argument: the list [avatar id or null, kind name]; none for
    // anything else.
    static std::optional<SessionsAvatarFilter> fromValue(const platform::Value& value);
    platform::Value toValue() const;
    friend bool operator==(const SessionsAvatarFilter&, const SessionsAvatarFilter&) = default;
};

// One session as the table lists it, with its names as they were when the row was made.
struct SessionsPageRow {
    Session session;
    QString device;  // the device's name, the manual-session text, or "—"
    QString user;    // the avatar's name, or "-"
    QString mode;    // the mode's display name, or empty
    std::optional<Avatar> avatar;
    std::optional<Device> deviceRecord;
    std::optional<Profile> modeRecord;
};

// The family's screen-time sessions: who used which device in which mode, when, whether
// it still runs or ran against the rules, and how much of it was free time and how much
// was paid with tokens. A row opens the session's details; the add button records a
// session by hand. Without an avatar filter the user column starts on the children and
// three quick filters (Kids, All, Mine) are offered.
class SessionsScreenMobileWeb : public BaseState {
    Q_OBJECT
public:
    using OnSessions = std::function<void(const std::vector<Session>&)>;
    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Device>> devices;
        LiveSource<Avatar> selectedAvatar;         // the avatar selected in this application
        std::function<platform::Timestamp()> now;  // the corrected clock
        // The account's sessions created in the range (an absent bound is open), of one
        // avatar or all, newest first, at most `limit`; none without an account.
        std::function<std::optional<platform::Subscription>(
            const std::optional<QString>& avatarId, const std::optional<platform::Timestamp>& start,
            const std::optional<platform::Timestamp>& end, qint64 limit, OnSessions onSessions)>
            sessionsTable;
        AdvancedTableWidget::Dependencies table;
    };

    static constexpr int kRowLimit = 500;
    static constexpr int kStaffRowLimit = 1000;
    static constexpr int kRowHeight = 64;
    static constexpr int kStatusRepaintMs = 5000;

    explicit SessionsScreenMobileWeb(Dependencies dependencies,
                                     std::optional<SessionsAvatarFilter> avatarFilter = std::nullopt,
                                     QWidget* parent = nullptr);
    ~SessionsScreenMobileWeb() override;

    AdvancedTableWidget* table() const { return table_; }
    int rowLimit() const { return isSuperAdmin() ? kStaffRowLimit : kRowLimit; }
    // The quick filters, none with an avatar filter.
    NumberedOutlinedButtonNew* kidsButton() const { return kids_; }
    NumberedOutlinedButtonNew* allButton() const { return all_; }
    NumberedOutlinedButtonNew* mineButton() const { return mine_; }

    // The texts of a session, given the family's records by id.
    static QString deviceText(const Session& session, const QHash<QString, Device>& devices);
    static QString avatarText(const Session& session, const QHash<QString, Avatar>& avatars);
    static QString modeText(const Session& session, const QHash<QString, Profile>& modes);
    // The end time for a finished session, "Live" or "Offline" for a running one.
    static QString statusText(SessionStatusEnum status, const Session& session);
    static qint64 tokenSeconds(const Session& session);
    static qint64 countedSeconds(const Session& session);
    static qint64 freeSeconds(const Session& session) { return countedSeconds(session) - tokenSeconds(session); }
    // The export's header and one row.
    static QStringList csvHeader();
    static QStringList csvRow(const SessionsPageRow& row, const platform::Timestamp& now);
    // The user column's filter values now, as texts.
    QStringList userFilterValues() const;
    // Paints the rows again, so a running session's status follows the clock (a timer
    // calls it).
    void refreshStatuses();
    // What the quick filters do.
    void showKids();
    void showAll();
    void showMine();

protected:
    QCoro::Task<void> postInit() override;
    void refresh() override;

private:
    void buildTable();
    AdvancedTableWidget::Settings settings();
    std::vector<SessionsPageRow> rowsOf(const std::vector<Session>& sessions) const;
    void deliver();
    void setUserFilter(const QStringList& names);
    void refreshQuickFilters();
    QStringList childNames() const;
    void openSession(const Session& session);

    Dependencies dependencies_;
    std::optional<SessionsAvatarFilter> avatarFilter_;
    std::optional<std::vector<Avatar>> avatarList_;
    QHash<QString, Avatar> avatars_;
    QHash<QString, Profile> modes_;
    QHash<QString, Device> devices_;
    std::optional<Avatar> selectedAvatar_;
    // The newest list of the table's query, and where its rows go.
    std::optional<std::vector<Session>> sessions_;
    TableEngine::DataHandler onRows_;
    int feedGeneration_ = 0;

    QTimer statusTimer_;
    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> panel_;
    QPointer<AdvancedTableWidget> table_;
    NumberedOutlinedButtonNew* kids_ = nullptr;
    NumberedOutlinedButtonNew* all_ = nullptr;
    NumberedOutlinedButtonNew* mine_ = nullptr;
};
