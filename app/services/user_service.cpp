/*
 * Reads and writes the documents of the "users" collection and forwards e-mail login changes to
 * the cloud functions client. Every read turns documents into users through the same converter;
 * the one-shot reads replace a failure with none or an empty list, while the cloud function calls
 * log it and still hand the Expected back. Writes come in two forms: those handed to startLogged,
 * whose outcome the caller never sees, and awaited ones that report it as a bool. The object holds
 * only references, so the provider, the log and the functions client must outlive it and its
 * running coroutines.
 */
#include "app/services/user_service.h"

#include "app/services/cloud_functions_client.h"
#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kUserServiceClass = u"UserService"_s;

// Passed as the converter to every read and listener below, so a document becomes a User in one
// place.
Expected<User> readUser(const QString& id, const ValueMap& data) { return User::fromDocumentSnapshot(id, data); }

}  // namespace

UserService::UserService(FirestoreProvider& firestore, LogService& log, CloudFunctionsClient& functions)
    : firestore_(firestore), log_(log), functions_(functions) {}

// Built from the provider's current instance on each call; no collection reference is kept in the
// object.
platform::firestore::CollectionReference UserService::users() const {
    return firestore_.instance().collection(u"users"_s);
}

QCoro::Task<std::optional<User>> UserService::userFuture(std::optional<QString> userId) {
    // Trimming serves the check alone: "  " ends here, while " ab " is looked up with its spaces.
    if (!userId || userId->trimmed().isEmpty()) co_return std::nullopt;
    auto read = record_query::get<User>(users().doc(*userId), kUserServiceClass + u".userFuture", readUser);
    auto user = co_await std::move(read);
    if (!user) {
        log_.error(u"userFuture: "_s + user.error().message, origin(kUserServiceClass, u"userFuture"_s));
        co_return std::nullopt;
    }
    co_return *user;
}

QCoro::Task<std::vector<User>> UserService::allUsersFuture() {
    // LogAndSkip deals with single unreadable documents; the error branch below is for a query
    // that failed as a whole.
    auto read = record_query::get<User>(users(), kUserServiceClass + u".allUsersFuture", readUser, log_,
                                        record_query::OnFailure::LogAndSkip);
    auto all = co_await std::move(read);
    if (!all) {
        log_.error(u"allUsersFuture: "_s + all.error().message, origin(kUserServiceClass, u"allUsersStream"_s));
        co_return std::vector<User>{};
    }
    co_return *all;
}

// Both branches listen to the same query. A Firestore range filter leaves out documents that lack
// the field, so a user with no entry for this account does not match.
platform::Subscription UserService::usersStream(const QString& accountId, UsersCallback onUsers,
                                                std::function<void(const QString& error)> onError) {
    // A text under the account's key: ids with dots stay one key.
    const auto linked = users().where(platform::firestore::FieldPath::fromSegments({u"accountsMap"_s, accountId}),
                                      u">=", Value(QString()));
    // The lambda further down calls onError without a check, and calling an empty std::function
    // throws, so a missing one has to be dealt with here.
    if (!onError)
        return service_reads::listenList<User>(linked, kUserServiceClass + u".usersStream", readUser, log_,
                                               origin(kUserServiceClass, u"usersStream"_s), std::move(onUsers));
    const QString trackerName = kUserServiceClass + u".usersStream";
    // The lambda captures `this` to reach log_, so the service must live for as long as the
    // subscription can deliver.
    return record_query::listen<User>(
        linked, trackerName, readUser, log_, record_query::OnFailure::LogAndSkip,
        [this, trackerName, onUsers = std::move(onUsers),
         onError = std::move(onError)](const record_query::Records<User>& records) {
            // A failed query goes to onError alone. onUsers is not called with an empty list, so
            // the caller can tell a failure from an account without users.
            if (!records) {
                log_.error(trackerName + u": " + records.error().message, origin(kUserServiceClass, u"usersStream"_s));
                onError(records.error().message);
                return;
            }
            onUsers(*records);
        });
}

platform::Subscription UserService::usersWithEmailsStream(UsersCallback onUsers) {
    // In Firestore a != filter also leaves out documents that lack the field, so a user document
    // with no "email" at all does not come through either.
    return service_reads::listenList<User>(users().where(u"email", u"!=", Value()), kUserServiceClass + u".usersWithEmailsStream",
                                           readUser, log_, origin(kUserServiceClass, u"usersWithEmailsStream"_s),
                                           std::move(onUsers));
}

// Converts a snapshot the caller already holds, so unlike the other reads it neither queries nor
// waits.
std::vector<User> UserService::userListFromSnapshot(const platform::firestore::QuerySnapshot& snapshot) {
    auto users = record_query::fromSnapshot<User>(snapshot, readUser, log_, kUserServiceClass + u".userListFromSnapshot",
                                                  record_query::OnFailure::LogAndSkip);
    return users ? *users : std::vector<User>{};
}

// Returns before the store has answered; a caller that depends on the outcome needs updateAndWait.
void UserService::update(const QString& userId, const ValueMap& fields) {
    startLogged(users().doc(userId).update(fields), log_, kUserServiceClass + u".update", origin(kUserServiceClass, u"update"_s));
}

// The parameters are taken by value because the coroutine's frame must keep them across the wait;
// references could dangle once the caller has moved on.
QCoro::Task<bool> UserService::updateAndWait(QString userId, ValueMap fields) {
    auto writing = users().doc(userId).update(fields);
    const auto written = co_await std::move(writing);
    if (!written)
        log_.error(kUserServiceClass + u".update: "_s + written.error().message,
                   origin(kUserServiceClass, u"update"_s));
    co_return bool(written);
}

// Unlike update, this also creates a missing document. A Firestore set without merge replaces the
// whole document, so fields that forRequest() does not give are lost.
void UserService::set(const QString& userId, const User& user) {
    startLogged(users().doc(userId).set(user.forRequest()), log_, kUserServiceClass + u".set", origin(kUserServiceClass, u"set"_s));
}

void UserService::remove(const QString& userId) {
    startLogged(users().doc(userId).remove(), log_, kUserServiceClass + u".delete", origin(kUserServiceClass, u"delete"_s));
}

// Firestore counts deleting a missing document as a success, so true does not prove that the user
// existed.
QCoro::Task<bool> UserService::removeAndWait(QString userId) {
    auto removing = users().doc(userId).remove();
    const auto removed = co_await std::move(removing);
    if (!removed)
        log_.error(kUserServiceClass + u".delete: "_s + removed.error().message,
                   origin(kUserServiceClass, u"delete"_s));
    co_return bool(removed);
}

QCoro::Task<Expected<bool>> UserService::isEmailAlreadyUsed(QString email, QString currentUserId) {
    auto call = functions_.isEmailAlreadyUsed(email, currentUserId);
    auto used = co_await std::move(call);
    // `!used` asks whether the call failed, not whether the address is free: an answered false
    // skips the log and is returned as a value.
    if (!used) log_.error(used.error().message, origin(kUserServiceClass, u"isEmailAlreadyUsed"_s));
    co_return used;
}

QCoro::Task<Expected<bool>> UserService::setEmailCredentials(QString email, QString password,
                                                             std::optional<QString> code) {
    auto call = functions_.createCredentials(std::nullopt, email, password, std::move(code));
    auto created = co_await std::move(call);
    // A refusal that arrives as the value false is no error and leaves no log entry, so callers
    // have to check both the Expected and the bool in it.
    if (!created) log_.error(created.error().message, origin(kUserServiceClass, u"setEmailCredentials"_s));
    co_return created;
}

// Only the cloud function is called; this method does not itself write to the user's document.
QCoro::Task<Expected<void>> UserService::unlinkUser(QString userId) {
    auto call = functions_.unlinkUser(userId);
    auto unlinked = co_await std::move(call);
    if (!unlinked) log_.error(unlinked.error().message, origin(kUserServiceClass, u"unlinkUser"_s));
    co_return unlinked;
}

QCoro::Task<Expected<void>> UserService::inviteEmailLogin(QString userId, QString email, QString password) {
    auto call = functions_.inviteEmailLogin(userId, email, password);
    auto invited = co_await std::move(call);
    if (!invited) log_.error(invited.error().message, origin(kUserServiceClass, u"inviteEmailLogin"_s));
    co_return invited;
}
