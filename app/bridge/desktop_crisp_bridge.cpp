/*
 * Connects the program to a Crisp support chat: it keeps the user's session data, opens and closes
 * the chat panel, and asks the REST API about the conversation. init comes first, since the other
 * steps read its settings. openChat hands the panel the session data and callbacks; the session id
 * the panel reports becomes conversationId_, without which no REST call is sent. A timer repeats
 * the unread check at growing gaps, and counts go out on crispUnreadMessagesStreamController.
 * Callbacks and coroutines check a weak pointer to alive_ before they touch the bridge again.
 */
#include "app/bridge/desktop_crisp_bridge.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/utils/device_clock.h"
#include "app/utils/http_client.h"
#include "app/utils/process_state.h"
#include "platform/core/callback_awaiter.h"
#include "platform/value/value_json.h"

#include <QDebug>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// The type under which ProcessState holds the bridge; instance() reaches it through this.
struct CurrentDesktopCrispBridge {
    DesktopCrispBridge bridge;
};

// A missing key and a value that is not text both give an empty string, which embedUrl and
// restConfigured take as not configured.
QString crispSettingOf(const ValueMap& environment, const QString& key) {
    const Value* value = environment.find(key);
    const QString* text = value ? value->asText() : nullptr;
    return text ? text->trimmed() : QString();
}

// The paths added later begin with a slash, so a site set as "host//" is kept as "host" to avoid
// doubled slashes.
QString crispSiteOf(const ValueMap& environment, const QString& key) {
    QString site = crispSettingOf(environment, key);
    while (site.endsWith(u'/')) site.chop(1);
    return site;
}

// The low bound is applied last and so wins when the bounds cross: value -40 with low 16 and high
// 4 gives 16. std::clamp is undefined for such bounds.
int crispClamp(int value, int low, int high) {
    // A window narrower than the margins puts the panel at the low bound.
    return std::max(low, std::min(value, high));
}

// The wait that wait_ starts with. The timer needs a running event loop; without one the awaiting
// coroutine stays suspended.
QCoro::Task<void> crispWaitOnTimer(std::chrono::milliseconds duration) {
    co_await platform::awaitCallback<bool>([duration](std::function<void(bool)> done) {
        QTimer::singleShot(duration, [done = std::move(done)] { done(true); });
    });
}

// Replaces the text in place when the name is there, else appends, so names stay unique and keep
// their order.
void crispSetString(DesktopCrispBridge::SessionStrings& strings, const QString& key, const QString& value) {
    for (auto& [name, text] : strings)
        if (name == key) {
            text = value;
            return;
        }
    strings.emplace_back(key, value);
}

void crispRemoveString(DesktopCrispBridge::SessionStrings& strings, const QString& key) {
    std::erase_if(strings, [&key](const auto& entry) { return entry.first == key; });
}

// A value of the extra map as session text: texts as they are, numbers and yes/no
// written out, anything else (lists, maps, null) left out.
QString crispTextOf(const Value& value) {
    if (const QString* text = value.asText()) return *text;
    if (const auto integer = value.asInteger()) return QString::number(*integer);
    if (const auto number = value.asDouble()) return QString::number(*number);
    if (const auto yes = value.asBool()) return *yes ? u"true"_s : u"false"_s;
    return {};
}

}  // namespace

DesktopCrispBridge::DesktopCrispBridge() : wait_(crispWaitOnTimer) {
    unreadTimer_.setSingleShot(true);
    // The connection has no receiver object, but it ends with unreadTimer_, which is a member, so
    // the lambda does not outlive the bridge.
    QObject::connect(&unreadTimer_, &QTimer::timeout, [this] { runDueUnreadCheck(); });
}

DesktopCrispBridge::~DesktopCrispBridge() {
    *alive_ = false;
    // The panel sits in a window that may have deleted it already; panel_ is null then.
    if (panel_) delete panel_.data();
}

DesktopCrispBridge& DesktopCrispBridge::instance() {
    return ProcessState::current().get<CurrentDesktopCrispBridge>().bridge;
}

// Replaces all settings at once. setChatUser builds the account link from baseUrl when it is
// called, so a later init does not change a link already stored.
void DesktopCrispBridge::init(const ValueMap& environment, Warn warn) {
    settings_ = {.websiteId = crispSettingOf(environment, u"crispWebsiteId"_s),
                 .identifier = crispSettingOf(environment, u"crispIdentifier"_s),
                 .key = crispSettingOf(environment, u"crispKey"_s),
                 .chatUrl = crispSiteOf(environment, u"crispChatUrl"_s),
                 .apiUrl = crispSiteOf(environment, u"crispApiUrl"_s),
                 .baseUrl = crispSiteOf(environment, u"baseUrl"_s)};
    warn_ = std::move(warn);
}

// Without a sink the message goes to the Qt log and the extra info is not printed.
void DesktopCrispBridge::warn(const QString& message, std::optional<ValueMap> extraInfo) const {
    if (warn_)
        warn_(message, std::move(extraInfo));
    else
        qWarning().noquote() << message;
}

// Replaces the user's data for the next panel or meta update; it sends nothing by itself. Entries
// from an earlier extra map stay until they are overwritten or resetChat clears them.
void DesktopCrispBridge::setChatUser(const std::optional<Account>& account, const std::optional<Avatar>& member,
                                     const ValueMap& extra, const std::optional<QString>& email) {
    nickname_ = member ? std::optional<QString>(member->name) : std::nullopt;
    email_ = email;
    // Removed first, so that a call without an account or member does not leave the previous
    // user's entries behind.
    for (const QString& key : {u"AccountUrl"_s, u"accountId"_s, u"joinDate"_s, u"userType"_s, u"avatarId"_s})
        crispRemoveString(sessionStrings_, key);
    if (account) {
        crispSetString(sessionStrings_, u"AccountUrl"_s, settings_.baseUrl + u"/#/main?a="_s + account->accountId);
        crispSetString(sessionStrings_, u"accountId"_s, account->accountId);
        crispSetString(sessionStrings_, u"joinDate"_s,
                       account->createdAt ? TZDateTimeExtensions::toFriendlyDateTime(
                                                TimestampExtensions::toDateTime(*account->createdAt))
                                          : u"N/A"_s);
    }
    if (member) {
        const QString type = enumName(member->userType);
        crispSetString(sessionStrings_, u"userType"_s, type.isEmpty() ? u"N/A"_s : type);
        crispSetString(sessionStrings_, u"avatarId"_s, member->id.isEmpty() ? u"N/A"_s : member->id);
    }
    // Applied last, so an extra entry named like one above, such as userType, overrides it. Empty
    // texts are skipped and therefore cannot blank an entry.
    for (const auto& [key, value] : extra) {
        const QString text = crispTextOf(value);
        if (!key.isEmpty() && !text.isEmpty()) crispSetString(sessionStrings_, key, text);
    }
}

QString DesktopCrispBridge::sessionString(const QString& key) const {
    for (const auto& [name, text] : sessionStrings_)
        if (name == key) return text;
    return {};
}

// setChatUser does not remove targetScreen, so it outlasts a change of user data; resetChat clears
// it.
void DesktopCrispBridge::setSessionString(const QString& value) {
    crispSetString(sessionStrings_, u"targetScreen"_s, value);
}

// The panel's top left corner lies 440 from the right edge and 680 from the bottom, held within
// the margins. A window of 1280 by 800 asks for x = 1280 - 440 = 840 and y = 800 - 680 = 120.
QPoint DesktopCrispBridge::panelPosition(const QSize& window) {
    return {crispClamp(window.width() - 440, kPanelMargin, window.width() - kPanelMargin),
            crispClamp(window.height() - 680, kPanelMargin, window.height() - kPanelMargin)};
}

// An empty URL means the chat is not configured or the address does not parse. The website id is
// encoded so that a character such as & stays inside its value: "a&b" goes in as "a%26b".
QUrl DesktopCrispBridge::embedUrl() const {
    if (settings_.chatUrl.isEmpty() || settings_.websiteId.isEmpty()) return {};
    QUrl url(settings_.chatUrl + u"/chat/embed/"_s);
    QUrlQuery query;
    query.addQueryItem(u"website_id"_s, QString::fromUtf8(QUrl::toPercentEncoding(settings_.websiteId)));
    url.setQuery(query);
    return url.isValid() ? url : QUrl();
}

// suffix is added unencoded and must bring its own slash, as "/meta" does. An id "a/b" becomes
// "a%2Fb". Callers check first that there is a conversation id, since an empty one would leave an
// empty segment.
QUrl DesktopCrispBridge::conversationUrl(const QString& suffix) const {
    // The conversation id comes from the chat page: encoded, it stays one path segment.
    const QString path = u"/v1/website/"_s + QString::fromUtf8(QUrl::toPercentEncoding(settings_.websiteId)) +
                         u"/conversation/"_s +
                         QString::fromUtf8(QUrl::toPercentEncoding(conversationId_.value_or(QString()))) + suffix;
    return QUrl(settings_.apiUrl + path, QUrl::StrictMode);
}

bool DesktopCrispBridge::restConfigured() const {
    return !settings_.apiUrl.isEmpty() && !settings_.websiteId.isEmpty() && !settings_.identifier.isEmpty() &&
           !settings_.key.isEmpty();
}

// Does nothing while a panel is open, so a second call neither adds a panel nor restarts the
// unread checks.
void DesktopCrispBridge::openChat(QWidget* context) {
    if (panel_ || !context) return;
    // Opening the chat counts as reading it: the badge goes to 0 and the checks start over with
    // the shortest gap.
    crispUnreadMessagesStreamController.add(0);
    unreadCheckCounter_ = 1;
    scheduleNextCheckOfUnreadMessages();
    QWidget* window = context->window();
    opener_ = context;
    // Without a factory no panel appears, but the unread checks set up above still run.
    if (!panelFactory_) return;
    // The panel may call back after the bridge is gone; each callback tests this before it uses
    // the captured this.
    const std::weak_ptr<bool> alive = alive_;
    PanelRequest request{
        .embedUrl = embedUrl(),
        .nickname = nickname_,
        .email = email_,
        .sessionStrings = sessionStrings_,
        .resetPending = resetPending_,
        .position = panelPosition(window->size()),
        .close = [this, alive] {
            if (!alive.expired()) closeChat();
        },
        .resetDone = [this, alive] {
            if (!alive.expired()) resetPending_ = false;
        },
        .sessionIdFound = [this, alive](const QString& sessionId) {
            if (!alive.expired()) onSessionIdFound(sessionId);
        },
    };
    QWidget* panel = panelFactory_(window, std::move(request));
    // The factory may return null. panel_ is then null too, and a later openChat tries again.
    panel_ = panel;
    if (panel) {
        panel->show();
        panel->raise();
        panel->setFocus(Qt::OtherFocusReason);
    }
}

// The unread checks are left running, so the badge can still rise after the panel is closed.
void DesktopCrispBridge::closeChat() {
    if (!panel_) return;
    QWidget* panel = panel_;
    // Cleared before the panel is hidden: a close that arrives again during hide() returns at
    // once, and openChat can make a new panel while the old one waits for deletion.
    panel_ = nullptr;
    panel->hide();
    // The close request can come from the panel's own code, which must return before the panel is
    // destroyed.
    panel->deleteLater();
    if (opener_) opener_->setFocus(Qt::OtherFocusReason);
}

void DesktopCrispBridge::resetChat() {
    // Stays set until a later panel reports through resetDone that it has cleared its session;
    // until then each new panel is told to reset.
    resetPending_ = true;
    unreadTimer_.stop();
    nextUnreadCheckAtMs_.reset();
    closeChat();
    nickname_.reset();
    email_.reset();
    conversationId_.reset();
    unreadCheckCounter_ = 1;
    sessionStrings_.clear();
    // One stream for the program: a badge built before the sign-out keeps following it,
    // and shows no count of the previous user.
    crispUnreadMessagesStreamController.add(0);
}

// The gap grows by a minute per check: counters 1, 2 and 3 give 60,000, 120,000 and 180,000 ms, so
// those checks fall about 1, 3 and 6 minutes after the chat was opened. The due time is kept as
// well, for runDueUnreadCheck to compare with the clock.
void DesktopCrispBridge::scheduleNextCheckOfUnreadMessages() {
    const qint64 delayMs = qint64(unreadCheckCounter_) * 60'000;
    nextUnreadCheckAtMs_ = DeviceClock::nowMillis() + delayMs;
    unreadTimer_.start(std::chrono::milliseconds(delayMs));
}

void DesktopCrispBridge::runDueUnreadCheck() {
    // No due time means that resetChat cancelled the check or that it has already run.
    if (!nextUnreadCheckAtMs_) return;
    const qint64 now = DeviceClock::nowMillis();
    if (now < *nextUnreadCheckAtMs_) {
        // Woken early (the clock was set back): wait for the rest.
        unreadTimer_.start(std::chrono::milliseconds(*nextUnreadCheckAtMs_ - now));
        return;
    }
    nextUnreadCheckAtMs_.reset();
    // A QCoro task starts at once and runs on after its Task object is dropped. The next check is
    // therefore scheduled without waiting for this answer, whatever it turns out to be.
    auto updating = updateUnreadCrispMessages();
    (void)updating;
    ++unreadCheckCounter_;
    // The counter has already moved on, so with a limit of 3 the third check raises it to 4 and no
    // more follow until the chat is opened again.
    if (unreadCheckCounter_ <= kUnreadChecks) scheduleNextCheckOfUnreadMessages();
}

// Sets the id before either request starts, because both return at once without it. The two run
// side by side and neither waits for the other.
void DesktopCrispBridge::onSessionIdFound(const QString& sessionId) {
    conversationId_ = sessionId;
    auto counting = updateUnreadCrispMessages();
    (void)counting;
    auto describing = updateConversationMeta(1);
    (void)describing;
}

QCoro::Task<void> DesktopCrispBridge::updateUnreadCrispMessages() {
    const std::weak_ptr<bool> alive = alive_;
    auto asking = getUnreadMessagesCount();
    const std::optional<qint64> count = co_await std::move(asking);
    // No count means the question failed or could not be asked: the badge keeps its last number
    // instead of dropping to 0.
    if (alive.expired() || !count) co_return;
    crispUnreadMessagesStreamController.add(*count);
}

namespace {

HttpClient::Headers crispHeaders(const DesktopCrispBridge::Settings& settings) {
    // HTTP Basic credentials: the identifier and key joined by ":", UTF-8, Base64.
    const QByteArray credentials = (settings.identifier + u':' + settings.key).toUtf8().toBase64();
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credentials},
            {QByteArrayLiteral("X-Crisp-Tier"), QByteArrayLiteral("plugin")}};
}

}  // namespace

// Gives no value when there is no conversation, the REST settings are incomplete, the status is
// not 200 or the body is not a JSON object.
QCoro::Task<std::optional<qint64>> DesktopCrispBridge::getUnreadMessagesCount() {
    if (!conversationId_ || conversationId_->isEmpty() || !restConfigured()) co_return std::nullopt;
    const std::weak_ptr<bool> alive = alive_;
    // Made at the first request and then shared by the unread and the meta calls.
    if (!http_) http_ = std::make_unique<HttpClient>();
    auto asking = http_->get(conversationUrl(), crispHeaders(settings_),
                             HttpClient::Limits{.timeoutMs = kRequestTimeoutMs, .maxBodyBytes = kMaxAnswerBytes});
    const HttpResult answer = co_await std::move(asking);
    if (alive.expired() || answer.status != 200) co_return std::nullopt;
    const auto body = platform::parseJson(QByteArrayView(answer.body));
    if (!body || !body->asMap()) co_return std::nullopt;
    // Read from data.unread.visitor: {"data":{"unread":{"visitor":3}}} gives 3. An object without
    // that path, or with a visitor that is not an integer, counts as 0, and this 0 does reach the
    // badge.
    qint64 unread = 0;
    if (const Value* data = body->asMap()->find(u"data"_s); data && data->asMap())
        if (const Value* counts = data->asMap()->find(u"unread"_s); counts && counts->asMap())
            if (const Value* visitor = counts->asMap()->find(u"visitor"_s))
                unread = visitor->asInteger().value_or(0);
    co_return unread;
}

// Sends nickname, email and session strings, leaving out what is not set. The first call passes
// attempt 1. The body is built anew on each attempt, so a retry sends the data as it is by then.
QCoro::Task<void> DesktopCrispBridge::updateConversationMeta(int attempt) {
    if (!conversationId_ || conversationId_->isEmpty() || !restConfigured()) co_return;
    const std::weak_ptr<bool> alive = alive_;
    ValueMap body;
    if (nickname_) body.insert(u"nickname"_s, Value(*nickname_));
    if (email_) body.insert(u"email"_s, Value(*email_));
    if (!sessionStrings_.empty()) {
        ValueMap data;
        for (const auto& [key, value] : sessionStrings_) data.insert(key, Value(value));
        body.insert(u"data"_s, Value(std::move(data)));
    }
    HttpClient::Headers headers = crispHeaders(settings_);
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    if (!http_) http_ = std::make_unique<HttpClient>();
    auto sending = http_->patch(conversationUrl(u"/meta"_s), headers, platform::toJson(Value(body)),
                                HttpClient::Limits{.timeoutMs = kRequestTimeoutMs, .maxBodyBytes = kMaxAnswerBytes});
    const HttpResult answer = co_await std::move(sending);
    if (alive.expired()) co_return;
    // Status 0 stands for no HTTP answer at all. It is reported and not tried again.
    if (answer.status == 0) {
        warn(u"Crisp conversation meta update failed: "_s +
             (answer.failure == HttpResult::Failure::TimedOut ? u"time-out"_s : u"no answer"_s));
        co_return;
    }
    const auto parsed = platform::parseJson(QByteArrayView(answer.body));
    // Only a 404 is retried. With a limit of 3, attempts 1 and 2 wait and call again, while a 404
    // on attempt 3 falls through to the warnings below. If resetChat runs during the wait, the
    // next attempt finds no conversation id and ends.
    if (answer.status == 404 && attempt < kMetaAttempts) {
        auto waiting = wait_(kMetaRetryDelay);
        co_await std::move(waiting);
        if (alive.expired()) co_return;
        auto again = updateConversationMeta(attempt + 1);
        co_await std::move(again);
        co_return;
    }
    if (answer.status == 200) co_return;
    if (!parsed || !parsed->asMap()) {
        warn(u"Crisp conversation meta update failed: the answer is not a JSON object"_s);
        co_return;
    }
    // An answer without a reason is still reported, with a null value in its place.
    const Value* reason = parsed->asMap()->find(u"reason"_s);
    warn(u"Crisp conversation meta update failed"_s,
         ValueMap{{u"statusCode"_s, Value(qint64(answer.status))},
                  {u"reason"_s, reason ? *reason : Value()}});
}
