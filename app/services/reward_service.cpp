/*
 * Keeps a reference to the rewards collection of the selected account and sends writes and
 * listeners there. The constructor subscribes to the holder's account id, which moves or clears
 * that reference, and the other methods depend on it being set. Plain writes are started and left
 * to the log, while the awaiting ones answer with an empty optional on success and a text on
 * failure.
 */
#include "app/services/reward_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;

namespace {
const QString kRewardServiceClass = u"RewardService"_s;
}

RewardService::RewardService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log)
    : firestore_(firestore), log_(log) {
    // The callback writes rewards_ through this. The subscription is the last member declared, so
    // it is destroyed before the reference it changes.
    accountFollower_ = holder.accountId.subscribe([this](const std::optional<QString>& id) {
        if (!id || !service_reads::isDocumentId(*id)) return rewards_.reset();
        // A change of account redirects later calls only; a stream handed out earlier stays on the
        // collection it was opened with.
        rewards_ = firestore_.instance().collection(u"accounts"_s).doc(*id).collection(u"rewards"_s);
    });
}

RewardService::~RewardService() = default;

void RewardService::add(const Reward& reward) {
    if (rewards_)
        startLogged(rewards_->add(reward.forRequest()), log_, u"RewardService.add"_s,
                    service_reads::origin(kRewardServiceClass, u"add"_s));
}

// Replaces the whole document, or creates it, where update changes just the fields it is given.
void RewardService::set(const QString& id, const Reward& reward) {
    if (rewards_ && service_reads::isDocumentId(id))
        startLogged(rewards_->doc(id).set(reward.forRequest()), log_, u"RewardService.set"_s,
                    service_reads::origin(kRewardServiceClass, u"set"_s));
}

// A value in the result means failure, so a caller must not test it as a success flag. The
// arguments are taken by value because the coroutine still needs them after the caller has gone
// on.
QCoro::Task<std::optional<QString>> RewardService::setAndWait(QString id, Reward reward) {
    if (!rewards_) co_return std::optional<QString>(u"no family account is selected"_s);
    if (!service_reads::isDocumentId(id)) co_return std::optional<QString>(u"the reward has no valid id"_s);
    // The target is fixed before the wait, so an account chosen meanwhile does not redirect this
    // write.
    auto writing = rewards_->doc(id).set(reward.forRequest());
    const auto written = co_await std::move(writing);
    if (written) co_return std::nullopt;
    log_.error(u"RewardService.set: "_s + written.error().message, service_reads::origin(kRewardServiceClass, u"set"_s));
    std::optional<QString> failure = written.error().message;
    co_return failure;
}

void RewardService::update(const QString& id, const platform::ValueMap& fields) {
    if (rewards_ && service_reads::isDocumentId(id))
        startLogged(rewards_->doc(id).update(fields), log_, u"RewardService.update"_s,
                    service_reads::origin(kRewardServiceClass, u"update"_s));
}

void RewardService::remove(const QString& id) {
    if (rewards_ && service_reads::isDocumentId(id))
        startLogged(rewards_->doc(id).remove(), log_, u"RewardService.delete"_s,
                    service_reads::origin(kRewardServiceClass, u"delete"_s));
}

// Not a coroutine itself: it passes on the task of the shared helper, with the noun and the log
// names that helper needs.
QCoro::Task<std::optional<QString>> RewardService::updateAndWait(QString id, platform::ValueMap fields) {
    return service_reads::writeAndWait(rewards_, std::move(id), service_reads::DocumentWrite::Update,
                                       std::move(fields), u"reward"_s, log_, u"RewardService.update"_s,
                                       service_reads::origin(kRewardServiceClass, u"update"_s));
}

QCoro::Task<std::optional<QString>> RewardService::removeAndWait(QString id) {
    return service_reads::writeAndWait(rewards_, std::move(id), service_reads::DocumentWrite::Remove, {},
                                       u"reward"_s, log_, u"RewardService.delete"_s,
                                       service_reads::origin(kRewardServiceClass, u"delete"_s));
}

// Without an account there is no subscription at all, and onRewards is dropped; the caller has to
// ask again once an account is selected.
std::optional<platform::Subscription> RewardService::rewardsStream(OnRewards onRewards) {
    if (!rewards_) return std::nullopt;
    return service_reads::listenList<Reward>(*rewards_, u"RewardService.rewardsStream"_s, &Reward::fromDocumentSnapshot,
                                             log_, service_reads::origin(kRewardServiceClass, u"rewardsStream"_s),
                                             std::move(onRewards));
}
