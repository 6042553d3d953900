#pragma once

#include "app/ui/update_available/desktop_version_status.h"
#include "app/widget/base/base_state.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

// Over the dashboards' bottom-right corner: a card with an Update button when the web
// site publishes a newer desktop version, else (and once the card is closed) a small
// caption with the installed version that lets clicks through. The versions page is
// read when the banner starts and then every hour.
class DesktopUpdateAvailable : public BaseState {
    Q_OBJECT
public:
    struct Dependencies {
        AccountFacts facts;  // isManager: a parent is signed in on this computer
        QString installedVersion;  // "1.40.2 + 410"
        bool isProd = true;
        QString buildType;
        // The published version of this build's platform; the empty status when the page
        // cannot be read.
        std::function<QCoro::Task<DesktopVersionStatus>()> fetchStatus;
        std::function<void()> stopRelaunchAgent;  // macOS: before the download opens
        std::function<bool(const QUrl&)> openUrl;
        std::function<void(const QString&)> showWarning;  // a warning toast
    };

    static constexpr int kCheckIntervalMs = 3'600'000;

    explicit DesktopUpdateAvailable(Dependencies dependencies, QWidget* parent = nullptr);
    ~DesktopUpdateAvailable() override;

    const std::optional<DesktopVersionStatus>& status() const { return status_; }
    bool isCardShown() const;
    bool isDismissed() const { return dismissed_; }
    const QTimer& checkTimer() const { return timer_; }

    // The hourly check: reads the versions page and shows what it says.
    QCoro::Task<void> check();
    // The card's Update button and close icon.
    void update();
    void dismiss();

protected:
    QCoro::Task<void> postInit() override;
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* makeCard();
    QWidget* makeCaption();

    Dependencies dependencies_;
    std::optional<DesktopVersionStatus> status_;
    bool dismissed_ = false;
    std::optional<bool> shownCard_;
    std::optional<bool> shownManager_;
    QTimer timer_;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> content_;
};
