#pragma once

#include "platform/http/http_host.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace platform {
class AuthStore;
class Clock;
class Storage;
namespace firestore {
class Firestore;
}
}  // namespace platform

namespace server {

// The pages a browser opens from this program or its mails, served by the back end's
// HTTP host: one shell at "/" that shows the page named after "#" ("/#/desktop_google_login?uuid=…",
// "/#/confirm_email_route?…", "/#/confirm_login?…", "/#/one-off-action?…", "/#/qr_code_education?code=…"), the
// same shell at "/__/auth/action" for choosing a password, its script, style and
// pictures under "/__/pages/", and the steps the pages ask the back end for:
//   GET  /__/pages/texts?lang=xx      the pages' texts in that language, then English
//   POST /__/pages/api/provider       {"provider"}: the provider sign-in's answer
//   POST /__/pages/api/handoff_start  {"uuid"}: binds a fresh hand-off key to this browser
//   POST /__/pages/api/confirm_email  {"uuid", "link", "innerVerify"}
//   POST /__/pages/api/confirm_login  {"user", "token"}: makes an invited member's login
//   POST /__/pages/api/action_check   {"oobCode"}
//   POST /__/pages/api/action_reset   {"oobCode", "password"}
// Every answer forbids caching, referrers and framing, and allows only this host's own
// script, style and pictures. Nothing here logs what a request carried.
//
// The steps are open to anyone who can reach the host, so each caller (by its network
// address) and all callers together have a budget of steps per minute; a spent budget
// is answered 429 with Retry-After. A link is handed into a hand-off only from the
// browser that opened that hand-off's sign-in page (handoff_start gave it a secret
// cookie), once, within the hand-off's lifetime: nobody else can write into another
// computer's hand-off, nor learn from the answers which keys are live.
class PagesHost {
public:
    static constexpr int kCallsPerCallerAndMinute = 60;
    static constexpr int kCallsPerMinute = 240;
    static constexpr qint64 kBindingLifetimeSeconds = 600;  // as long as a hand-off lives
    static constexpr int kMaxBindings = 4096;

    struct Services {
        platform::AuthStore& auth;
        platform::firestore::Firestore& documents;  // with the server's powers
        platform::Storage& storage;
        const platform::Clock& clock;
        QString textsBucket;
        int callsPerCallerAndMinute = kCallsPerCallerAndMinute;
        int callsPerMinute = kCallsPerMinute;
    };

    static constexpr char16_t kShellPath[] = u"/";
    static constexpr char16_t kActionPath[] = u"/__/auth/action";
    static constexpr char16_t kAssetPrefix[] = u"/__/pages/";

    // The page keys whose texts the pages show.
    static QStringList pageKeys();
    // The text keys ("page::key") the pages' script names.
    static QStringList scriptTextKeys();
    // A built-in file of the pages ("pages.js", "logo.svg"…), empty when there is none.
    static QByteArray asset(const QString& name);

    PagesHost(platform::HttpHost& host, Services services);
    ~PagesHost();
    PagesHost(const PagesHost&) = delete;
    PagesHost& operator=(const PagesHost&) = delete;

private:
    QCoro::Task<platform::HttpResponse> serveAsset(platform::HttpRequest request);
    QCoro::Task<platform::HttpResponse> serveApi(QString step, platform::HttpRequest request);
    platform::HttpResponse texts(const QString& language) const;
    // None while the caller and everyone together are within their budgets, else the 429.
    std::optional<platform::HttpResponse> spendBudget(const platform::HttpRequest& request);
    QCoro::Task<platform::HttpResponse> startHandOff(platform::ValueMap body);
    QCoro::Task<platform::HttpResponse> confirmEmail(platform::ValueMap body, QByteArray cookies);
    // Whether `secret` is the one handed out for `key`; a match uses the binding up.
    bool useBinding(const QString& key, const QByteArray& secret);
    void dropExpiredBindings();
    QCoro::Task<platform::HttpResponse> resetPassword(platform::ValueMap body);
    QCoro::Task<platform::HttpResponse> confirmLogin(platform::ValueMap body);

    // A hand-off key bound to one browser: the digest of the secret in its cookie.
    struct Binding {
        QByteArray secretDigest;
        qint64 expiresAtMillis = 0;
    };

    platform::HttpHost& host_;
    Services services_;
    QHash<QString, Binding> bindings_;
};

}  // namespace server
