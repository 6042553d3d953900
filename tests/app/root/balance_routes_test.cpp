/*
 * Checks that the openers filled by the balance routes put up the change-balance and exchange
 * dialogs in the test window, and that the strip built for a child opens the child-style exchange
 * when tapped.
 */
#include "app/root/balance_routes.h"

#include "app/routing/openers.h"
#include "tests/app/dialogs/transaction/balance_dialog_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class BalanceRoutesTest : public BalanceDialogTest {};

TEST_F(BalanceRoutesTest, TheOpenersShowTheParentsDialogsAndTheChildsStripItsExchange) {
    Openers& openers = Openers::current();
    BalanceRoutes::fillOpeners(openers, container());
    ASSERT_TRUE(openers.changeBalance);
    ASSERT_TRUE(openers.exchange);

    auto* anchor = show(new QWidget);
    QWidget* strip = BalanceRoutes::childBalanceStripFactory(container())(u"kid"_s, anchor);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->objectName(), u"tid_child_balance_exchange"_s);
    strip->show();
    // The hub has no such member here, so the strip is empty: Space taps it all the same.
    QTest::keyClick(strip, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return window().findChild<MobileChildStyleExchange*>() != nullptr; }));

    openers.changeBalance(anchor, {.avatarId = u"kid"_s, .withdraw = true});
    ASSERT_TRUE(waitUntil([&] { return window().findChild<MobileChangeBalance*>() != nullptr; }));
    openers.exchange(anchor, u"kid"_s);
    ASSERT_TRUE(waitUntil([&] {
        // The child-style exchange opened earlier may still be in the window, so finding just any
        // exchange would prove nothing; the wait ends on one that is not child style.
        for (MobileExchange* dialog : window().findChildren<MobileExchange*>())
            if (!dialog->isChildStyle()) return true;
        return false;
    }));
}

}  // namespace
