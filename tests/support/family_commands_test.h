#pragma once

#include "app/main/globals_provider.h"
#include "app/services/global_data_holder.h"
#include "app/widget/kit_motion.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/app_test.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/test_support.h"

#include <QDateTime>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace testing_support {

// A screen that writes change-mode commands, over the real container and, once
// `signInFamily` ran, the server's reactions, signed in as a manager of the family "fam"
// (open commands are written by the family's managers only). Motion is reduced, so the
// screen's pages change at once.
class FamilyCommandsTest : public AppTest {
protected:
    explicit FamilyCommandsTest(const QDateTime& now) : AppTest(now) { KitMotion::setReduced(true); }
    void SetUp() override {
        backend().setAuthOptions(cheapAuthOptions());
        AppTest::SetUp();
    }
    // A deriving fixture drops its screen first, in its own destructor.
    ~FamilyCommandsTest() override { server_.reset(); }

    void signInFamily() {
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = signInToAccount(backend(), QStringLiteral("ann@family.test"), QStringLiteral("fam"));
        ASSERT_TRUE(uid);
        ASSERT_TRUE(run(backend()
                            .serverFirestore()
                            ->doc(QStringLiteral("accounts/fam"))
                            .set({{QStringLiteral("accountManagers"),
                                   platform::Value(platform::ValueList{platform::Value(*uid)})}})));
        container().globalDataHolder().accountId.add(QStringLiteral("fam"));
    }

    // The family's stored commands, none when they cannot be read.
    std::vector<platform::firestore::DocumentSnapshot> storedActions() {
        auto listing = run(backend().serverFirestore()->collection(QStringLiteral("accounts/fam/actions")).get());
        return listing ? listing->docs() : std::vector<platform::firestore::DocumentSnapshot>();
    }

    std::unique_ptr<server::Server> server_;
};

}  // namespace testing_support
