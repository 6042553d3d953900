#pragma once

#include "app/model/user.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform::firestore {
class CollectionReference;
class QuerySnapshot;
}

class CloudFunctionsClient;
class FirestoreProvider;
class LogService;

// The login identities of parents and children: the top-level collection "users",
// linked to family accounts through each user's "accountsMap". Also the service's
// functions that change a user's e-mail login. Reads give a neutral value after
// logging a failure; writes start at once and log their failure.
class UserService {
public:
    using UsersCallback = std::function<void(const std::vector<User>&)>;

    UserService(FirestoreProvider& firestore, LogService& log, CloudFunctionsClient& functions);

    // None for a blank id (without a read), a missing or unreadable document, or a
    // failed read (logged).
    QCoro::Task<std::optional<User>> userFuture(std::optional<QString> userId);
    // Every user of every family: the store's rules give this read to staff only. A
    // failure is logged and gives an empty list.
    QCoro::Task<std::vector<User>> allUsersFuture();
    // The users linked to the account (a text under the account id in "accountsMap").
    // A failed query is logged and, when `onError` is given, handed to it with the back
    // end's message.
    [[nodiscard]] platform::Subscription usersStream(const QString& accountId, UsersCallback onUsers,
                                                     std::function<void(const QString& error)> onError = {});
    // Every user with an e-mail; staff only, like allUsersFuture.
    [[nodiscard]] platform::Subscription usersWithEmailsStream(UsersCallback onUsers);
    // The users of a snapshot in its order; unreadable documents are logged and left out.
    std::vector<User> userListFromSnapshot(const platform::firestore::QuerySnapshot& snapshot);

    // Fails (logged) when the document does not exist.
    void update(const QString& userId, const platform::ValueMap& fields);
    // The same write, awaited: true once stored; a failure is logged (without the fields).
    QCoro::Task<bool> updateAndWait(QString userId, platform::ValueMap fields);
    void set(const QString& userId, const User& user);
    void remove(const QString& userId);
    // The same deletion, awaited: true once stored; false (logged) otherwise.
    QCoro::Task<bool> removeAndWait(QString userId);

    // Whether the address belongs to a user other than `currentUserId`. A failed call is
    // logged and passed on, so a failure never reads as "free".
    QCoro::Task<platform::Expected<bool>> isEmailAlreadyUsed(QString email, QString currentUserId);
    // Gives the user with this e-mail a password login; false when the service refused.
    // The service takes only an address shown to be the user's: `code` is an e-mail
    // sign-in code mailed to it (not needed for the caller's own confirmed address).
    // The password and the code travel only in the call's body and are never logged.
    QCoro::Task<platform::Expected<bool>> setEmailCredentials(QString email, QString password,
                                                              std::optional<QString> code = std::nullopt);
    // Removes a user's e-mail login. A failure is logged and passed on.
    QCoro::Task<platform::Expected<void>> unlinkUser(QString userId);
    // Invites the member `userId` of the signed-in family to sign in with `email` and
    // `password`: the service keeps a pending login and mails the address a confirmation
    // link; following it makes the login (replacing the member's old e-mail login, whose
    // sessions end) and stores the address, confirmed, in the user document. Nothing
    // changes before that. A refusal (another family's user, a bad address or password,
    // too many invitations) or an unreachable service is logged (without the password)
    // and passed on; "already-exists" when the address already belongs to another login.
    QCoro::Task<platform::Expected<void>> inviteEmailLogin(QString userId, QString email, QString password);

private:
    platform::firestore::CollectionReference users() const;

    FirestoreProvider& firestore_;
    LogService& log_;
    CloudFunctionsClient& functions_;
};
