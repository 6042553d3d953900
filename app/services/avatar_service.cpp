#include "app/services/avatar_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kAvatarServiceClass = u"AvatarService"_s;

Expected<Avatar> readAvatarDocument(const QString& id, const ValueMap& data) { return Avatar::fromDocumentSnapshot(id, data); }

}  // namespace

AvatarService::AvatarService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log)
    : firestore_(firestore), globalDataHolder_(globalDataHolder), log_(log) {}

std::optional<platform::firestore::CollectionReference> AvatarService::avatars(const QString& methodName) const {
    const auto& accountId = globalDataHolder_.accountId.currentValue();
    if (!accountId || !service_reads::isDocumentId(*accountId)) {
        log_.error(kAvatarServiceClass + u'.' + methodName + u": no account is selected", origin(kAvatarServiceClass, methodName));
        return std::nullopt;
    }
    return firestore_.instance().collection(u"accounts/"_s + *accountId + u"/avatars"_s);
}

platform::Subscription AvatarService::avatarsStream(AvatarsCallback onAvatars) {
    const auto collection = avatars(u"avatarsStream"_s);
    if (!collection) return {};
    return service_reads::listenList<Avatar>(*collection, kAvatarServiceClass + u".avatarsStream", readAvatarDocument, log_,
                                             origin(kAvatarServiceClass, u"avatarsStream"_s), std::move(onAvatars));
}

void AvatarService::update(const QString& avatarId, const ValueMap& fields) {
    const QString method = u"Update avatar data"_s;
    if (const auto collection = avatars(method))
        startLogged(collection->doc(avatarId).update(fields), log_, kAvatarServiceClass + u".update", origin(kAvatarServiceClass, method));
}

void AvatarService::set(const QString& avatarId, const Avatar& avatar) {
    const QString method = u"Set avatar data"_s;
    const auto collection = avatars(method);
    if (!collection) return;
    auto data = avatar.forRequest();
    if (!data) return log_.error(kAvatarServiceClass + u".set: " + data.error().message, origin(kAvatarServiceClass, method));
    startLogged(collection->doc(avatarId).set(*data), log_, kAvatarServiceClass + u".set", origin(kAvatarServiceClass, method));
}

void AvatarService::remove(const QString& avatarId) {
    if (const auto collection = avatars(u"delete"_s))
        startLogged(collection->doc(avatarId).remove(), log_, kAvatarServiceClass + u".delete", origin(kAvatarServiceClass, u"delete"_s));
}

std::vector<Avatar> AvatarService::avatarListFromSnapshot(const platform::firestore::QuerySnapshot& snapshot) const {
    std::vector<Avatar> avatars;
    for (const auto& document : snapshot.docs()) avatars.push_back(Avatar::fromDocumentSnapshot(document.id(), document.data()));
    return avatars;
}
