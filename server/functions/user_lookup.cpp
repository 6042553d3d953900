/*
 * Finds users by address with the server's own powers, and tells whether a user document found
 * that way belongs to an account.
 */
#include "server/rules/server_powers.h"
#include "server/functions/user_lookup.h"

#include "platform/firestore/firestore.h"
#include "server/functions/function_context.h"

using namespace Qt::StringLiterals;

namespace server {

// The address is taken by value because the coroutine can suspend while the caller's string goes
// away; the context is a reference and must outlive the task.
QCoro::Task<platform::Expected<std::vector<platform::firestore::DocumentSnapshot>>> usersWithEmail(
    const FunctionContext& context, QString email) {
    auto query = startWithServerPowers(context.documents, [&] {
        return context.documents.collection(u"users"_s)
            .where(u"email", platform::firestore::Operator::Equal, email.toLower())
            .limit(8)
            .get();
    });
    auto found = co_await std::move(query);
    if (!found) co_return found.error();
    co_return found->docs();
}

// Only the presence of the key counts, not the value stored under it. A user without the map
// belongs to no account.
bool linksAccount(const platform::firestore::DocumentSnapshot& user, const QString& accountId) {
    const platform::ValueMap* accounts = user.data().value(u"accountsMap").asMap();
    return accounts && accounts->contains(accountId);
}

}  // namespace server
