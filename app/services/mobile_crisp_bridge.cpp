/*
 * Keeps the unread counter of the support chat and the timer that checks it, and answers requests
 * for the chat itself with an error. openChat() resets the counter, plans one check and fails.
 * When the single-shot timer fires, updateUnreadCrispMessages() asks getUnreadMessagesCount(), and
 * its error leaves the counter untouched.
 */
#include "app/services/mobile_crisp_bridge.h"

#include "app/services/app_shared_preferences.h"
#include "app/utils/process_state.h"

using namespace Qt::StringLiterals;

namespace {
struct CurrentCrispBridge {
    MobileCrispBridge bridge;
};

QString crispSetting(const char16_t* key) {
    const QString* text = AppSharedPreferences::env().value(QString::fromUtf16(key)).asText();
    // A setting that does not read as text becomes an empty string, which isComplete() counts as
    // not configured.
    return text ? *text : QString();
}

platform::Error crispUnavailable() {
    return platform::Error{u"unimplemented"_s, u"The phone support chat does not exist on this computer"_s};
}
}  // namespace

MobileCrispBridge::MobileCrispBridge() {
    nextCheck_.setSingleShot(true);
    // A check that fails keeps the last count; the next one tries again.
    QObject::connect(&nextCheck_, &QTimer::timeout, [this] { (void)updateUnreadCrispMessages(); });
}

MobileCrispBridge& MobileCrispBridge::instance() { return ProcessState::current().get<CurrentCrispBridge>().bridge; }

MobileCrispBridge::ChatConfiguration MobileCrispBridge::configuration() {
    return ChatConfiguration{crispSetting(u"crispWebsiteId"), crispSetting(u"crispIdentifier"),
                             crispSetting(u"crispKey")};
}

void MobileCrispBridge::scheduleNextCheckOfUnreadMessages() {
    // Opening the chat again pushes a pending check back to a full interval from now.
    nextCheck_.stop();
    nextCheck_.start(checkInterval_);
}

platform::Expected<void> MobileCrispBridge::openChat() {
    crispUnreadMessagesStreamController.add(0);
    checkInterval_ = std::chrono::minutes(1);
    scheduleNextCheckOfUnreadMessages();
    return crispUnavailable();
}

platform::Expected<void> MobileCrispBridge::updateUnreadCrispMessages() {
    auto count = getUnreadMessagesCount();
    if (!count) return count.error();
    crispUnreadMessagesStreamController.add(*count);
    return {};
}

platform::Expected<qint64> MobileCrispBridge::getUnreadMessagesCount() {
    // Incomplete settings are tested first, so the error code tells them apart from a chat that
    // does not exist.
    if (!configuration().isComplete())
        return platform::Error{u"failed-precondition"_s, u"The support chat is not configured"_s};
    return crispUnavailable();
}
