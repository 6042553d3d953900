/*
 * Gives a route test a window, a back end of its own and a signed-in manager of family "fam", with
 * helpers that write and read store documents directly. SetUp configures the back end before it
 * starts the server, signs in, and announces the account id last, once the account document
 * exists.
 */
#pragma once

#include "app/main/globals_provider.h"
#include "app/services/global_data_holder.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

// A route's page over the store of family "fam": its own back end, Ann signed in and
// the account's manager. The page a test shows is deleted before the window goes.
class FamilyRoutesFixture : public DialogTestWindow {
protected:
    void SetUp() override {
        using namespace Qt::StringLiterals;
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        DialogTestWindow::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        // A failure here ends only this SetUp, so a derived SetUp has to check HasFatalFailure()
        // before it goes on.
        ASSERT_TRUE(uid);
        uid_ = *uid;
        store(u"accounts/fam"_s,
              {{u"accountManagers"_s, platform::Value(platform::ValueList{platform::Value(*uid)})}});
        container().globalDataHolder().accountId.add(u"fam"_s);
    }
    void TearDown() override {
        // The QPointer is null if the page has already gone, and deleting null does nothing.
        delete page_.data();
        DialogTestWindow::TearDown();
    }

    void store(const QString& path, const platform::ValueMap& fields) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(fields)));
    }
    std::optional<platform::ValueMap> stored(const QString& path) {
        auto read = testing_support::run(backend().serverFirestore()->doc(path).get());
        if (!read || !read->exists()) return std::nullopt;
        return read->data();
    }

    std::unique_ptr<server::Server> server_;
    QPointer<QWidget> page_;
    QString uid_;  // Ann's
};
