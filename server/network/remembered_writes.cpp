/*
 * Tells a write seen for the first time from one sent again, and builds the store document that
 * marks a write as applied. begin() records an unknown write as under way and answers New;
 * finish() then stores its outcome, or removes it when the failure may be retried. entries_ holds
 * the states and order_ the times of first sight, by which forgetOld() trims both. A write begun
 * but never finished keeps answering UnderWay until it is forgotten.
 */
#include "server/network/remembered_writes.h"

#include "platform/core/clock.h"
#include "platform/core/error_codes.h"

#include <QCryptographicHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace server {

namespace {

// The newline keeps pairs apart: "ab" with "c" and "a" with "bc" would otherwise share a key.
QString rememberedWriteKey(const QString& uid, const QString& id) { return uid + u'\n' + id; }

// Failures that leave the write unapplied and that the computer tries again.
bool rememberedWriteMayRetry(const QString& code) {
    return code == platform::errc::kUnavailable || code == platform::errc::kDeadlineExceeded ||
           code == platform::errc::kAborted || code == u"resource-exhausted";
}

// The caller's rules, and the creation of one write's mark.
class RememberedWriteMarkPolicy final : public platform::firestore::AccessPolicy {
public:
    RememberedWriteMarkPolicy(std::shared_ptr<const AccessPolicy> rules, QString markPath)
        : rules_(std::move(rules)), markPath_(std::move(markPath)) {}
    bool allows(const platform::firestore::AccessRequest& request) const override {
        // The mark's path is decided here without asking the rules: creating it passes, any other
        // operation on it is refused.
        if (request.path == markPath_)
            return request.operation == platform::firestore::AccessRequest::Operation::Create;
        return rules_->allows(request);
    }
    std::shared_ptr<const AccessPolicy> forIssuer() const override {
        // Wrapped again, since the rules' own issuer policy knows nothing of the mark and would
        // judge its creation by itself.
        return std::make_shared<RememberedWriteMarkPolicy>(rules_->forIssuer(), markPath_);
    }

private:
    std::shared_ptr<const AccessPolicy> rules_;
    QString markPath_;
};

}  // namespace

QString RememberedWrites::markPath(const QString& uid, const QString& id) {
    // Hashing gives 64 hex digits whatever the user id contains, so a slash in it cannot add a
    // level to the path.
    const QByteArray hash =
        QCryptographicHash::hash(rememberedWriteKey(uid, id).toUtf8(), QCryptographicHash::Sha256).toHex();
    return u"writeIds/"_s + QString::fromLatin1(hash);
}

platform::firestore::Mutation RememberedWrites::markOf(const QString& uid, const QString& id, qint64 nowMicros) {
    platform::firestore::Mutation mark;
    mark.kind = platform::firestore::Mutation::Kind::Set;
    mark.path = markPath(uid, id);
    mark.data = platform::ValueMap{{u"ttl"_s, platform::Timestamp::fromMicrosecondsSinceEpoch(nowMicros + kKeptMicros)}};
    return mark;
}

std::shared_ptr<const platform::firestore::AccessPolicy> RememberedWrites::allowingMark(
    std::shared_ptr<const platform::firestore::AccessPolicy> rules, QString markPath) {
    return std::make_shared<RememberedWriteMarkPolicy>(std::move(rules), std::move(markPath));
}

RememberedWrites::RememberedWrites(const platform::Clock& clock, qsizetype maxKept)
    : clock_(clock), maxKept_(maxKept) {}

bool RememberedWrites::isWriteId(const QString& id) {
    if (id.size() < 8 || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
    });
}

RememberedWrites::Seen RememberedWrites::begin(const QString& uid, const QString& id) {
    const qint64 now = clock_.monotonicMicros();
    // Only outdated ids go before the lookup; room is made after it, so a write sent again never
    // pushes another out.
    forgetOld(now, false);
    const QString key = rememberedWriteKey(uid, id);
    if (auto it = entries_.find(key); it != entries_.end()) return it->seen;
    forgetOld(now, true);
    entries_.insert(key, Entry{Seen{State::UnderWay, std::nullopt}, now});
    order_.emplace_back(now, key);
    return Seen{State::New, std::nullopt};
}

void RememberedWrites::finish(const QString& uid, const QString& id, const platform::Expected<void>& result) {
    auto it = entries_.find(rememberedWriteKey(uid, id));
    // The write may have been forgotten to make room while still under way; then there is nothing
    // to record.
    if (it == entries_.end()) return;
    if (!result && rememberedWriteMayRetry(result.error().code)) {
        entries_.erase(it);  // its place in order_ goes when its time comes
        return;
    }
    it->seen = Seen{State::Done, result ? std::nullopt : std::optional(result.error())};
}

// begin() appends with a monotonic time, so the oldest place is in front and the loop may stop at
// the first one to keep. The limit counts places, including those left by retried writes: with a
// maximum of 3 and 3 places, one goes before the next is added.
void RememberedWrites::forgetOld(qint64 now, bool makeRoom) {
    while (!order_.empty() &&
           (now - order_.front().first >= kKeptMicros || (makeRoom && qsizetype(order_.size()) >= maxKept_))) {
        const auto& [at, key] = order_.front();
        // Only the entry this place was made for (one forgotten and begun again is newer).
        if (auto it = entries_.find(key); it != entries_.end() && it->at == at) entries_.erase(it);
        order_.pop_front();
    }
}

}  // namespace server
