#pragma once

#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/session.h"
#include "app/widget/base/base_state.h"
#include "app/widget/live_source.h"
#include "app/widget/prod/session_cards.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class GroupedListView;
class QLabel;

// The recent sessions of one device, whoever used it: today's and those of the seven
// days before, newest first, grouped by day with each day's time paid with tokens and
// free time. The range is fixed when the panel opens. Managers open a session's details
// from its card; Esc and the close button close it.
class MobileDeviceSessionsOverlay : public BaseState {
    Q_OBJECT
public:
    using OnSessions = std::function<void(const std::vector<Session>&)>;
    using DayGroup = SessionCards::DayGroup;
    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Device>> devices;
        std::function<platform::Timestamp()> now;
        // The device's newest sessions created from start to end inclusive, newest first,
        // at most `limit`; none without an account.
        std::function<std::optional<platform::Subscription>(const QString& deviceId, const platform::Timestamp& start,
                                                            const platform::Timestamp& end, qint64 limit,
                                                            OnSessions onSessions)>
            newestSessions;
    };
    static constexpr qint64 kSessionLimit = 1000;

    MobileDeviceSessionsOverlay(Dependencies dependencies, QString deviceId, QWidget* parent = nullptr);
    ~MobileDeviceSessionsOverlay() override;

    const QString& deviceId() const { return deviceId_; }
    const std::optional<std::vector<DayGroup>>& groups() const { return groups_; }
    QString title() const;
    GroupedListView& list() const { return *list_; }
    const std::optional<platform::Timestamp>& rangeStart() const { return rangeStart_; }
    const std::optional<platform::Timestamp>& rangeEnd() const { return rangeEnd_; }

Q_SIGNALS:
    void closeRequested();

protected:
    QCoro::Task<void> postInit() override;
    void refresh() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSessions(const std::vector<Session>& sessions);
    void openSession(const QModelIndex& index);

    Dependencies dependencies_;
    QString deviceId_;
    std::optional<std::vector<DayGroup>> groups_;
    QHash<QString, Profile> modesById_;
    QHash<QString, Device> devicesById_;
    std::optional<platform::Timestamp> rangeStart_;
    std::optional<platform::Timestamp> rangeEnd_;
    QLabel* title_ = nullptr;
    GroupedListView* list_ = nullptr;
};
