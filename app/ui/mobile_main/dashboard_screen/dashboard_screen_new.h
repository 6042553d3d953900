#pragma once

#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/model/user.h"
#include "app/services/global_data_holder.h"
#include "app/ui/mobile_main/side_menu_column.h"
#include "app/widget/base/base_state.h"
#include "app/widget/live_source.h"

#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <vector>

class QToolButton;
class QVBoxLayout;

// The parent's console on the desktop: the top bar, the side menu of management pages
// and one page area, with the floating actions and the version note. Which page shows is
// decided by the page requests of the selection holder, so every link to a management
// page switches the page inside this one screen. As it opens it starts the parent's own
// session on this computer.
class DashboardScreenNew : public BaseState {
    Q_OBJECT
public:
    using PageRequest = GlobalDataHolder::PageRequest;

    using SideMenu = SideMenuColumn::Menu;

    struct Dependencies {
        AccountFacts facts;
        LiveSource<Account> account;
        LiveSource<std::vector<Avatar>> avatars;  // the account's avatars
        LiveSource<User> user;                    // the selected user
        LiveSource<Profile> mode;                 // the selected mode
        LiveSource<PageRequest> pageRequest;
        // The link that opened the application, and clearing it once handled.
        LiveSource<QString> links;
        std::function<void()> clearLink;
        // Starts the parent's session on this computer (three tries, nobody waits); none
        // where nothing is tracked.
        std::function<void()> startSession;

        // The parts of the frame.
        std::function<QWidget*(const PageRequest& request, QWidget* parent)> makePage;
        std::function<QWidget*(const SideMenu& menu, QWidget* parent)> makeSideMenu;
        std::function<QWidget*(QWidget* parent)> makeTopBar;
        std::function<QWidget*(const QString& pageName, QWidget* parent)> makeFloatingActions;
        std::function<QWidget*(QWidget* parent)> makeUpdateAvailable;
        std::function<QWidget*(QWidget* parent)> makeOfflineBar;
        // The waiting screen's way out.
        std::function<QCoro::Task<void>()> signOut;

        // The dashboard tour: raised when the learning card is laid out, whether the UI-test
        // automation runs, whether both of the tour's targets have a size, and the write
        // of the user's flag once the tour was seen.
        LiveSource<int> learningCardReady;
        std::function<bool()> automationEnabled;
        std::function<bool()> coachMarkTargetsLaidOut;
        std::function<void(const QString& userId, const QString& field)> markUserFlag;

        // The links' actions.
        std::function<void(QWidget* from, const QString& oobCode)> showResetPassword;
        std::function<void(QWidget* from, const QUrlQuery& parameters)> showOneOffAction;
        std::function<void(const QString& route, const platform::Value& arguments)> pushRoute;
        std::function<void(QWidget* from, const QString& message)> showToast;
    };

    static constexpr int kContentWidth = 1240;
    static constexpr int kTopBarHeight = 80;
    static constexpr char16_t kCoachMarkFlag[] = u"dashboardCoachMarkShownDesktop";

    DashboardScreenNew(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~DashboardScreenNew() override;

    const QString& avatarId() const { return avatarId_; }
    bool isWaiting() const { return !frame_; }
    const PageRequest& selectedPage() const { return selected_; }
    // The page shown, none while waiting.
    QWidget* page() const { return page_; }
    QWidget* sideMenu() const { return menuColumn_ ? menuColumn_->menu() : nullptr; }
    bool sideMenuCollapsed() const { return menuColumn_ && menuColumn_->collapsed(); }
    void toggleSideMenu();

    // Shows the dashboard tour when everything it needs is there, at most once per shell.
    void showDashboardCoachMarkIfReady();
    bool coachMarkShown() const { return coachMarkShown_; }

    // Acts on a link that opened the application.
    void processLink(const std::optional<QString>& link);
    // A link's parameters: those of its query and of its fragment's query (a link into
    // the web edition's pages carries them there).
    static QUrlQuery linkParameters(const QString& link);

protected:
    QCoro::Task<void> postInit() override;
    void refresh() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ready() const;
    void showWaiting();
    void buildFrame();
    void dropFrame();
    void showSelectedPage();
    void rebuildSideMenu();
    void rebuildFloatingActions();
    void placeCorner();

    Dependencies dependencies_;
    QString avatarId_;
    PageRequest selected_{QStringLiteral("/main"), {}};
    std::optional<PageRequest> shownRequest_;
    bool coachMarkShown_ = false;

    std::optional<Account> account_;
    std::optional<Avatar> avatar_;
    std::optional<User> user_;
    std::optional<Profile> mode_;

    QVBoxLayout* layout_ = nullptr;
    QPointer<QWidget> waiting_;
    QPointer<QWidget> frame_;
    QWidget* body_ = nullptr;
    SideMenuColumn* menuColumn_ = nullptr;
    QWidget* pageHost_ = nullptr;
    QWidget* fabHost_ = nullptr;
    QWidget* corner_ = nullptr;
    QPointer<QWidget> page_;
    QPointer<QWidget> floating_;
};
