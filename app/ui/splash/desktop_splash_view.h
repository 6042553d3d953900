#pragma once

#include "app/utils/lang_enum.h"
#include "app/widget/subscription_bag.h"
#include "platform/core/subscription.h"

#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

// The desktop's first page ("/"), where every sign-out returns: loads the texts, then
// sends a computer nobody is signed in to to the sign-in page, and a signed-in one
// through the automatic login to the post-login check. A suspended account is told so
// and signed out.
class DesktopSplashView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<void>()> syncTexts;
        std::function<LangEnum()> selectedLanguage;
        std::function<bool()> signedIn;
        // Answers whether the signed-in user may be used; it may answer more than once.
        std::function<platform::Subscription(std::function<void(bool)>)> autologin;
        std::function<std::optional<QString>()> suspendedAccountId;
        std::function<void(const QString& route)> replaceTo;
        std::function<QCoro::Task<void>()> signOut;
    };

    explicit DesktopSplashView(Dependencies dependencies, QWidget* parent = nullptr);
    ~DesktopSplashView() override;

    QString statusText() const;
    // The start, as the page runs it after its first frame.
    void start();
    void checkUserSignInState();

private:
    bool mounted() const;
    void navigateToAuth();
    void autologinAnswered(bool usable);

    Dependencies dependencies_;
    QLabel* status_ = nullptr;
    platform::Subscription autologin_;
    bool answered_ = false;
};
