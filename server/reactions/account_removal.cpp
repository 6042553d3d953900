/*
 * Clears what a deleted family account leaves in Firestore and in storage, in an order that lets a
 * run cut short be repeated. The main coroutine first makes sure the account document is gone,
 * then saves the list of its people in a marker document before it deletes anything that list was
 * drawn from. After that it empties the collections, unlinks users and devices, and empties the
 * storage folders through three looping helpers, adding up their counts. An error returns at once,
 * with the marker still in place if it had been written; only a run that gets through every step
 * removes it.
 */
#include "server/reactions/account_removal.h"

#include "platform/firestore/firestore.h"
#include "platform/firestore/references.h"
#include "platform/firestore/snapshots.h"
#include "platform/firestore/write_batch.h"
#include "platform/storage/storage.h"
#include "server/reactions/family_paths.h"

using namespace Qt::StringLiterals;

namespace server {

namespace {

using platform::Expected;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::FieldPath;
using platform::firestore::Firestore;
using platform::firestore::Operator;

// Deletes the documents of one collection, a batch at a time.
QCoro::Task<Expected<int>> removeCollectionDocuments(Firestore& store, QString collection, int batchSize) {
    // Counts committed deletions only: it grows after a commit succeeds, and an error return drops
    // the count altogether.
    int removed = 0;
    for (;;) {
        auto reading = store.collection(collection).limit(batchSize).get();
        auto page = co_await std::move(reading);
        if (!page) co_return page.error();
        // An empty page is the only successful way out, so no cursor is needed: deleted documents
        // no longer show up and the first page moves on by itself. With 450 documents and batches
        // of 200 the pages hold 200, 200, 50 and 0, and the result is 450.
        if (page->docs().empty()) co_return removed;
        auto batch = store.batch();
        for (const auto& document : page->docs()) batch.remove(document.reference());
        auto committing = batch.commit();
        if (auto committed = co_await std::move(committing); !committed) co_return committed.error();
        removed += int(page->docs().size());
    }
}

// Takes `account` out of the documents `query` finds, a batch at a time; each write
// makes its document leave the query, so the next page starts again from the top.
QCoro::Task<Expected<int>> unlinkAccount(Firestore& store, platform::firestore::Query query, FieldPath field,
                                         Value removal, int batchSize) {
    // The loop ends only if `removal` really takes each document out of `query`. With a pair that
    // did not, the same page would come back for ever, so change the filter and the removed value
    // together.
    int changed = 0;
    for (;;) {
        auto reading = query.limit(batchSize).get();
        auto page = co_await std::move(reading);
        if (!page) co_return page.error();
        if (page->docs().empty()) co_return changed;
        auto batch = store.batch();
        for (const auto& document : page->docs())
            batch.update(document.reference(), platform::firestore::FieldUpdates{{field, removal}});
        auto committing = batch.commit();
        if (auto committed = co_await std::move(committing); !committed) co_return committed.error();
        changed += int(page->docs().size());
    }
}

// Deletes every object below `prefix`, a listed page at a time.
Expected<int> removeStorageFolder(platform::Storage& storage, const QString& prefix, int batchSize) {
    int removed = 0;
    for (;;) {
        // Each round lists the prefix afresh instead of continuing an earlier listing, because the
        // objects of the last round are gone by then.
        auto page = storage.listNow(storage.defaultBucket(), prefix, batchSize, std::nullopt);
        if (!page) return page.error();
        for (const QString& item : page->items) {
            // An object that is already missing counts as removed, so a repeated or overlapping
            // run does not stop on it. Any other failure ends the whole removal.
            if (auto gone = storage.removeNow(storage.defaultBucket(), item);
                !gone && gone.error().code != platform::errc::kObjectNotFound)
                return gone.error();
            ++removed;
        }
        // Subfolders come back as prefixes, not as items, so each is emptied by a recursive call
        // before this level is listed again.
        for (const QString& folder : page->prefixes) {
            auto inner = removeStorageFolder(storage, folder, batchSize);
            if (!inner) return inner.error();
            removed += *inner;
        }
        // Judged on the listing and not on what was deleted, so a last round that finds nothing is
        // needed to finish.
        if (page->items.isEmpty() && page->prefixes.isEmpty()) return removed;
    }
}

}  // namespace

// The closing slash matters because these are used as prefixes: without it, account "ab" would
// also match the folder of "abc".
QStringList familyStorageFolders(const QString& account) {
    return {u"kestrova_logs/"_s + account + u'/', u"web_history/v1/"_s + account + u'/',
            u"report_issue/"_s + account + u'/'};
}

QCoro::Task<Expected<int>> removeAccountRemains(Firestore& store, platform::Storage& storage, QString account,
                                                QStringList knownUsers, int batchSize) {
    // The id becomes part of document paths and storage prefixes, so it is checked before the
    // first of them is built.
    if (!isDocumentId(account) || batchSize < 1)
        co_return platform::Error{platform::errc::kInvalidArgument, u"Not an account id"_s};
    // A family that is back (or was never gone) keeps everything.
    auto reading = store.doc(accountPath(account)).get();
    auto stored = co_await std::move(reading);
    if (!stored) co_return stored.error();
    if (stored->exists()) co_return 0;

    // Its people: those named before, and whom its members sign in as.
    const auto marker = store.collection(QString::fromUtf16(kAccountRemovals)).doc(account);
    auto readingMarker = marker.get();
    auto marked = co_await std::move(readingMarker);
    if (!marked) co_return marked.error();
    QStringList people = knownUsers;
    if (marked->exists())
        if (const ValueList* listed = marked->data().value(u"users"_s).asList())
            for (const Value& uid : *listed)
                if (const QString* text = uid.asText()) people.append(*text);
    // Has to happen before the collections are emptied below, as "avatars" is one of them and
    // holds the members' user ids.
    auto readingMembers = store.collection(familyCollection(account, u"avatars")).limit(kAccountRemovalBatch).get();
    auto members = co_await std::move(readingMembers);
    if (!members) co_return members.error();
    for (const auto& member : members->docs())
        if (const QString* uid = member.data().value(u"userId"_s).asText()) people.append(*uid);
    // The three sources may overlap: known users u1 and u2, a marker with u2 and u3 and a member
    // signed in as u3 give u1, u2, u3.
    people.removeDuplicates();
    people.removeAll(QString());
    ValueList listed;
    for (const QString& uid : people) listed.push_back(Value(uid));
    // Written before the first deletion, with the merged list, so it holds at least the people an
    // earlier marker had.
    auto marking = marker.set({{u"account"_s, account}, {u"users"_s, std::move(listed)}});
    if (auto written = co_await std::move(marking); !written) co_return written.error();

    int count = 0;
    auto listing = store.collectionsUnder(accountPath(account));
    auto collections = co_await std::move(listing);
    if (!collections) co_return collections.error();
    // The deepest first, so a document's own collections go before it.
    std::sort(collections->begin(), collections->end(),
              [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
    for (const QString& collection : *collections) {
        auto removing = removeCollectionDocuments(store, collection, batchSize);
        auto removed = co_await std::move(removing);
        if (!removed) co_return removed.error();
        count += *removed;
    }
    // Built from segments so that the account id stays one map key, whatever characters it has.
    const FieldPath membership = FieldPath::fromSegments({u"accountsMap"_s, account});
    for (const QString& uid : people) {
        if (!isDocumentId(uid)) continue;
        const auto user = store.collection(u"users"_s).doc(uid);
        auto readingUser = user.get();
        auto found = co_await std::move(readingUser);
        if (!found) co_return found.error();
        const ValueMap* links = found->exists() ? found->data().value(u"accountsMap"_s).asMap() : nullptr;
        // Skips users that do not exist or have no link to this account. An update of a missing
        // document would fail and stop the run, and a repeated run does not count a user twice.
        if (!links || !links->find(account)) continue;
        auto unlinking = user.update(platform::firestore::FieldUpdates{{membership, Value::deleteField()}});
        if (auto unlinked = co_await std::move(unlinking); !unlinked) co_return unlinked.error();
        ++count;
    }
    // The query asks for devices whose "accountIds" contain the account, and the update removes
    // just that value, which is what makes each device leave the query.
    auto unlinkingDevices = unlinkAccount(
        store, store.collection(u"devices"_s).where(u"accountIds"_s, Operator::ArrayContains, Value(account)),
        FieldPath(u"accountIds"_s), Value::arrayRemove(ValueList{Value(account)}), batchSize);
    auto devices = co_await std::move(unlinkingDevices);
    if (!devices) co_return devices.error();
    count += *devices;
    for (const QString& folder : familyStorageFolders(account)) {
        auto removed = removeStorageFolder(storage, folder, batchSize);
        if (!removed) co_return removed.error();
        count += *removed;
    }
    // Reached only when every step above has succeeded; removing the marker earlier would lose the
    // list of people a later run needs.
    auto unmarking = marker.remove();
    if (auto unmarked = co_await std::move(unmarking); !unmarked) co_return unmarked.error();
    co_return count;
}

}  // namespace server
