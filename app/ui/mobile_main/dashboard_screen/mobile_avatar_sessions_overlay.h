#pragma once

#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/session.h"
#include "app/model/session_status.h"
#include "app/widget/base/base_state.h"
#include "app/widget/live_source.h"
#include "app/widget/prod/session_cards.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class GroupedListView;
class QLabel;
class QPushButton;

// The recent sessions of one family member: today's and those of the seven days before,
// newest first, grouped by day with each day's time paid with tokens and free time. The
// range is fixed when the panel opens. Managers open a session's details from its card
// (a click, or Enter on the focused row); anyone may add a session by hand. Esc and the
// close button close it.
class MobileAvatarSessionsOverlay : public BaseState {
    Q_OBJECT
public:
    using OnSessions = std::function<void(const std::vector<Session>&)>;
    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<Device>> devices;
        LiveSource<Avatar> loggedAvatar;
        std::function<platform::Timestamp()> now;
        // The avatar's newest sessions created from start to end inclusive, newest first,
        // at most `limit`; none without an account.
        std::function<std::optional<platform::Subscription>(const QString& avatarId, const platform::Timestamp& start,
                                                            const platform::Timestamp& end, qint64 limit,
                                                            OnSessions onSessions)>
            newestSessions;
    };
    static constexpr qint64 kSessionLimit = 1000;

    using DayGroup = SessionCards::DayGroup;
    // Sorted newest first and cut into days (labels relative to `reference`), in the
    // order the days first appear.
    static std::vector<DayGroup> groupByDay(std::vector<Session> sessions, const QDateTime& reference);
    static qint64 tokenSeconds(const Session& session);
    static qint64 freeSeconds(const Session& session);

    MobileAvatarSessionsOverlay(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~MobileAvatarSessionsOverlay() override;

    const QString& avatarId() const { return avatarId_; }
    const std::optional<std::vector<DayGroup>>& groups() const { return groups_; }
    QString title() const;
    GroupedListView& list() const { return *list_; }
    // The range asked for, fixed when the panel opened.
    const std::optional<platform::Timestamp>& rangeStart() const { return rangeStart_; }
    const std::optional<platform::Timestamp>& rangeEnd() const { return rangeEnd_; }

Q_SIGNALS:
    // The close button or Esc; the opener takes the panel away.
    void closeRequested();

protected:
    QCoro::Task<void> postInit() override;
    void refresh() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSessions(const std::vector<Session>& sessions);
    void openSession(const QModelIndex& index);
    SessionCardData cardOf(const Session& session, const platform::Timestamp& now) const;

    Dependencies dependencies_;
    QString avatarId_;
    std::optional<std::vector<DayGroup>> groups_;
    QHash<QString, Profile> modesById_;
    QHash<QString, Device> devicesById_;
    std::optional<Avatar> avatar_;
    std::optional<QString> loggedAvatarId_;
    std::optional<platform::Timestamp> rangeStart_;
    std::optional<platform::Timestamp> rangeEnd_;

    QLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* addManual_ = nullptr;
    GroupedListView* list_ = nullptr;
};
