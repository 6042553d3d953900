#include "app/main/globals_provider.h"
#include "app/root/desktop_root.h"
#include "app/services/tracking/tracking_service.h"
#include "app/widget/kit_motion.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class DesktopRootToastTest : public testing_support::AppTest {};

TEST_F(DesktopRootToastTest, TheTrackingEnginesErrorsShowAsToastsOverTheWindow) {
    KitMotion::setReduced(true);
    GlobalsProvider& provider = container();
    auto* root = new DesktopRoot(provider);
    provider.layout()->addWidget(root);
    provider.show();
    // The root binds the engine's screens as it is made.
    provider.trackingService().showStyledToast(u"Tracking stopped"_s);
    // After the current turn.
    EXPECT_EQ(provider.toastOverlay()->findChild<DismissibleToast*>(), nullptr);
    testing_support::drainEvents();
    auto* toast = provider.toastOverlay()->findChild<DismissibleToast*>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->type(), ToastType::ERROR);
    EXPECT_EQ(toast->findChild<QLabel*>()->text(), u"Tracking stopped"_s);

    // Once the root is gone the engine is back to showing nothing.
    delete root;
    provider.trackingService().showStyledToast(u"After"_s);
    testing_support::drainEvents();
}

}  // namespace
