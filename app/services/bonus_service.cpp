/*
 * Writes and streams the bonuses of the selected account. A subscription to the account id keeps
 * bonuses_ on that account's collection, or empty when there is none, and each method works on
 * what it holds at the call. The plain writes do nothing when it is empty; the awaited ones return
 * the reason for a failure as text.
 */
#include "app/services/bonus_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;

namespace {
const QString kBonusServiceClass = u"BonusService"_s;
}

BonusService::BonusService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log)
    : firestore_(firestore), log_(log) {
    // The callback captures `this`, so the service must stay at one address. accountFollower_ is
    // declared after bonuses_ and therefore destroyed before it; that order must stay, since the
    // callback writes to bonuses_.
    accountFollower_ = holder.accountId.subscribe([this](const std::optional<QString>& id) {
        if (!id || !service_reads::isDocumentId(*id)) return bonuses_.reset();
        bonuses_ = firestore_.instance().collection(u"accounts"_s).doc(*id).collection(u"bonuses"_s);
    });
}

BonusService::~BonusService() = default;

void BonusService::add(const Bonus& bonus) {
    if (bonuses_)
        startLogged(bonuses_->add(bonus.forRequest()), log_, u"BonusService.add"_s,
                    service_reads::origin(kBonusServiceClass, u"add bonus"_s));
}

void BonusService::update(const QString& id, const platform::ValueMap& fields) {
    // An unusable id is dropped here just like a missing account, before a document path is built.
    if (bonuses_ && service_reads::isDocumentId(id))
        startLogged(bonuses_->doc(id).update(fields), log_, u"BonusService.update"_s,
                    service_reads::origin(kBonusServiceClass, u"update"_s));
}

void BonusService::remove(const QString& id) {
    if (bonuses_ && service_reads::isDocumentId(id))
        startLogged(bonuses_->doc(id).remove(), log_, u"BonusService.delete"_s,
                    service_reads::origin(kBonusServiceClass, u"delete"_s));
}

QCoro::Task<std::optional<QString>> BonusService::addAndWait(Bonus bonus) {
    if (!bonuses_) co_return std::optional<QString>(u"no family account is selected"_s);
    auto adding = bonuses_->add(bonus.forRequest());
    const auto added = co_await std::move(adding);
    // The empty optional is the success here; a text means failure.
    if (added) co_return std::nullopt;
    log_.error(u"BonusService.add: "_s + added.error().message,
               service_reads::origin(kBonusServiceClass, u"add bonus"_s));
    std::optional<QString> failure = added.error().message;
    co_return failure;
}

// Not a coroutine itself: it returns the helper's task and hands over the optional collection even
// when that is empty.
QCoro::Task<std::optional<QString>> BonusService::updateAndWait(QString id, platform::ValueMap fields) {
    return service_reads::writeAndWait(bonuses_, std::move(id), service_reads::DocumentWrite::Update,
                                       std::move(fields), u"bonus"_s, log_, u"BonusService.update"_s,
                                       service_reads::origin(kBonusServiceClass, u"update"_s));
}

QCoro::Task<std::optional<QString>> BonusService::removeAndWait(QString id) {
    return service_reads::writeAndWait(bonuses_, std::move(id), service_reads::DocumentWrite::Remove, {},
                                       u"bonus"_s, log_, u"BonusService.delete"_s,
                                       service_reads::origin(kBonusServiceClass, u"delete"_s));
}

std::optional<platform::Subscription> BonusService::bonusesStream(OnBonuses onBonuses) {
    // An empty optional tells "no account" apart from an account without bonuses. The stream
    // belongs to the collection held now, so the caller must open it again after a change of
    // account.
    if (!bonuses_) return std::nullopt;
    return service_reads::listenList<Bonus>(*bonuses_, u"BonusService.bonusesStream"_s, &Bonus::fromDocumentSnapshot,
                                            log_, service_reads::origin(kBonusServiceClass, u"bonusesStream"_s),
                                            std::move(onBonuses));
}
