#pragma once

#include "app/model/account.h"
#include "app/model/activities_agenda.h"
#include "app/widget/activity_table/today_activities_table.h"
#include "app/widget/base/base_state.h"
#include "app/widget/live_source.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class CardOutlinedButton;
class QHBoxLayout;

// The summary tab of the parent's page of one member: the member's card with today's
// counters, beside it the member's map (with location tracking) or the call to create
// an activity for the member, and below them the member's open activities of today.
class MobileParentSelectedUserDashboard : public BaseState {
    Q_OBJECT
public:
    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<ActivitiesAgenda>> agendas;  // today's counts per avatar
        LiveSource<Account> account;
        // What the member is doing now; none leaves the space out.
        std::function<QWidget*(const QString& avatarId, bool onChildDashboard, QWidget* parent)> makeChildCard;
        // The member's map, for an account with location tracking; none shows the tile.
        std::function<QWidget*(const QString& avatarId, QWidget* parent)> makeMap;
        TodayActivitiesTable::Dependencies activities;
    };

    static constexpr int kTileWidth = 379;
    static constexpr int kGap = 16;

    MobileParentSelectedUserDashboard(Dependencies dependencies, QString avatarId, std::function<void(int)> selectTab,
                                      QWidget* parent = nullptr);
    ~MobileParentSelectedUserDashboard() override;

    const QString& avatarId() const { return avatarId_; }
    const std::optional<ActivitiesAgenda>& agenda() const { return agenda_; }
    // Whether the member's map shows in place of the create-activity tile.
    bool showsMap() const { return showsMap_; }
    TodayActivitiesTable& activitiesTable() { return *activitiesTable_; }

protected:
    QCoro::Task<void> postInit() override;
    void refresh() override;

private:
    void build();
    void showThirdCell();
    void openCreateActivity();

    Dependencies dependencies_;
    QString avatarId_;
    std::function<void(int)> selectTab_;
    std::optional<ActivitiesAgenda> agenda_;
    std::optional<Account> account_;
    bool showsMap_ = false;
    bool thirdCellShown_ = false;

    QWidget* spinner_ = nullptr;
    QWidget* content_ = nullptr;
    QHBoxLayout* topRow_ = nullptr;
    QWidget* thirdCell_ = nullptr;
    CardOutlinedButton* todo_ = nullptr;
    CardOutlinedButton* forApproval_ = nullptr;
    CardOutlinedButton* completed_ = nullptr;
    TodayActivitiesTable* activitiesTable_ = nullptr;
};
