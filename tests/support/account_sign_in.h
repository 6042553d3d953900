#pragma once

#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "tests/support/test_support.h"

#include <QString>

#include <optional>

#include <gtest/gtest.h>

namespace testing_support {

// Signs up `email` on a back end that runs the service's reactions, waits for the
// sign-up to give the user a family of its own, moves the user into `accountId` and
// signs it in on the App's client. The user's id; nothing (and the test failed) when a
// step failed.
inline std::optional<QString> signInToAccount(platform::EmbeddedBackend& backend, const QString& email,
                                              const QString& accountId) {
    const QString password = QStringLiteral("Secret-pass-1");
    auto created = run(backend.authStore().createUser(email, password));
    if (!created) {
        ADD_FAILURE() << "the user was not created";
        return std::nullopt;
    }
    const bool provisioned = processEventsUntil([&] {
        const auto record = backend.authStore().userByUid(created->uid);
        return record && record->customClaims.find(u"account_id") != nullptr;
    });
    if (!provisioned) {
        ADD_FAILURE() << "the sign-up gave the user no family";
        return std::nullopt;
    }
    if (!backend.authStore().setCustomClaims(created->uid,
                                             platform::ValueMap{{QStringLiteral("account_id"), accountId}})) {
        ADD_FAILURE() << "the user's claims were not set";
        return std::nullopt;
    }
    if (!run(backend.clients().auth->signInWithEmailAndPassword(email, password))) {
        ADD_FAILURE() << "the user was not signed in";
        return std::nullopt;
    }
    return created->uid;
}

}  // namespace testing_support
