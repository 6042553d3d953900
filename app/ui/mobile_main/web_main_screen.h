#pragma once

#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/ui/mobile_main/dashboard_screen/dashboard_screen_new.h"
#include "app/widget/base/base_state.h"
#include "app/widget/live_source.h"

#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

// The web edition's main screen, for parents: the side menu and the same page area as the
// desktop shell under a simpler top bar, with the staff bar above for staff. No tracking,
// floating actions or offline bar. A child signed in on the web gets a message instead.
class WebMainScreen : public BaseState {
    Q_OBJECT
public:
    using PageRequest = GlobalDataHolder::PageRequest;
    using SideMenu = DashboardScreenNew::SideMenu;

    struct Dependencies {
        AccountFacts facts;
        LiveSource<Avatar> loggedAvatar;
        LiveSource<Account> account;
        LiveSource<PageRequest> pageRequest;
        std::function<QWidget*(const PageRequest& request, QWidget* parent)> makePage;
        std::function<QWidget*(const SideMenu& menu, QWidget* parent)> makeSideMenu;
        // The staff bar in its family form; none leaves staff without it.
        std::function<QWidget*(QWidget* parent)> makeStaffBar;
        std::function<void()> navigateToDashboard;
        // Signs the whole account out.
        std::function<QCoro::Task<void>()> signOut;
        bool production = false;
        QString buildType;
        QString version;
    };

    static constexpr int kContentWidth = 1240;
    static constexpr int kTopBarHeight = 80;
    static constexpr int kStaffBarHeight = 32;

    explicit WebMainScreen(Dependencies dependencies, QWidget* parent = nullptr);
    ~WebMainScreen() override;

    bool isWaiting() const { return !content_ || content_->objectName() == u"tid_web_main_waiting"; }
    const PageRequest& selectedPage() const { return selected_; }
    QWidget* page() const { return page_; }
    QWidget* sideMenu() const { return menuColumn_ ? menuColumn_->menu() : nullptr; }
    QWidget* staffBar() const { return staffBar_; }
    bool sideMenuCollapsed() const { return menuColumn_ && menuColumn_->collapsed(); }
    void toggleSideMenu();

protected:
    QCoro::Task<void> postInit() override;
    void refresh() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Shown { none, waiting, child, parent };
    void showContent(Shown shown);
    QWidget* buildParentFrame();
    void showSelectedPage();
    void rebuildSideMenu();
    void placeVersionNote();

    Dependencies dependencies_;
    PageRequest selected_{QStringLiteral("/main"), {}};
    std::optional<PageRequest> shownRequest_;
    std::optional<Avatar> avatar_;
    std::optional<Account> account_;
    Shown shown_ = Shown::none;
    bool shownForStaff_ = false;
    QString shownAccountName_;

    QVBoxLayout* layout_ = nullptr;
    QPointer<QWidget> content_;
    SideMenuColumn* menuColumn_ = nullptr;
    QWidget* pageHost_ = nullptr;
    QWidget* versionNote_ = nullptr;
    QPointer<QWidget> staffBar_;
    QPointer<QWidget> page_;
};
