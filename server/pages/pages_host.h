#pragma once

#include "platform/http/http_host.h"

#include <QByteArray>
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
// "/#/confirm_email_route?…", "/#/one-off-action?…", "/#/qr_code_education?code=…"), the
// same shell at "/__/auth/action" for choosing a password, its script, style and
// pictures under "/__/pages/", and the steps the pages ask the back end for:
//   GET  /__/pages/texts?lang=xx      the pages' texts in that language, then English
//   POST /__/pages/api/provider       {"provider"}: the provider sign-in's answer
//   POST /__/pages/api/confirm_email  {"uuid", "link", "innerVerify"}
//   POST /__/pages/api/action_check   {"oobCode"}
//   POST /__/pages/api/action_reset   {"oobCode", "password"}
// Every answer forbids caching, referrers and framing, and allows only this host's own
// script, style and pictures. Nothing here logs what a request carried.
class PagesHost {
public:
    struct Services {
        platform::AuthStore& auth;
        platform::firestore::Firestore& documents;  // with the server's powers
        platform::Storage& storage;
        const platform::Clock& clock;
        QString textsBucket;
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
    QCoro::Task<platform::HttpResponse> confirmEmail(platform::ValueMap body);
    QCoro::Task<platform::HttpResponse> resetPassword(platform::ValueMap body);

    platform::HttpHost& host_;
    Services services_;
};

}  // namespace server
