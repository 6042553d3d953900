/*
 * Checks two helpers for the lifetime of widgets: guarded, which runs a callback after a coroutine
 * only if its widget still exists, and SubscriptionBag, which ends the subscriptions it holds. The
 * first test keeps the end of the read (finished) apart from the run of the callback (continued).
 */
#include "app/widget/guarded.h"
#include "app/widget/subscription_bag.h"
#include "platform/firestore/firestore.h"
#include "tests/support/app_test.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A service's read: it finishes whether or not the widget that started it still exists.
QCoro::Task<bool> guardedTestRead(platform::firestore::Firestore& store, bool& finished) {
    auto reading = store.doc(u"families/f"_s).get();
    auto snapshot = co_await std::move(reading);
    finished = true;
    co_return snapshot.hasValue();
}

class GuardedTest : public testing_support::AppTest {};

TEST_F(GuardedTest, TheRestRunsOnlyWhileTheWidgetLives) {
    for (const bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "closed while reading" : "open");
        auto* widget = new QWidget;
        bool finished = false;
        bool continued = false;
        guarded(widget, guardedTestRead(*backend().firestore(), finished), [widget, &continued](bool read) {
            // Touches the widget: a fault under the address sanitizer when it is gone.
            widget->setObjectName(u"tid_read"_s);
            continued = read;
        });
        EXPECT_FALSE(finished);
        if (closeFirst) delete widget;
        // The read writes to finished by reference, so the loop must not leave this round before
        // it is done, even when the widget is gone.
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return finished; }));
        EXPECT_EQ(continued, !closeFirst);
        if (!closeFirst) delete widget;
    }
}

TEST(SubscriptionBag, EndsEverySubscriptionOnceTheNewestFirst) {
    QStringList ended;
    {
        SubscriptionBag bag;
        bag.add(platform::Subscription([&] { ended.append(u"first"_s); }));
        bag.add(platform::Subscription([&] { ended.append(u"second"_s); }));
        bag.clear();
        EXPECT_TRUE(bag.empty());
        // Added after clear and ended by the bag's destructor at the end of the block, so it comes
        // last in the list.
        bag.add(platform::Subscription([&] { ended.append(u"third"_s); }));
    }
    EXPECT_EQ(ended, (QStringList{u"second"_s, u"first"_s, u"third"_s}));
}

}  // namespace
