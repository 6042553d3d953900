/*
 * Serves a small set of web pages and the JSON steps behind them: handing an e-mail link to
 * another device, confirming a login and resetting a password. The constructor registers three
 * handlers with the host; page requests end in serveAsset(), which gives a bundled file or the
 * texts, and steps end in serveApi(), which spends the call budget, parses the body and picks the
 * step by name. A hand-off takes two calls in order: startHandOff() binds a key to a secret kept
 * in a cookie, and confirmEmail() uses that binding up. The bindings live in memory in bindings_,
 * so they do not outlast this object. Answers built here pass through pageResponse() for their
 * security headers.
 */
#include "server/pages/pages_host.h"

#include "app/model/authentication.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/core/clock.h"
#include "platform/firestore/firestore.h"
#include "platform/storage/storage.h"
#include "platform/value/value_json.h"
#include "server/functions/pending_logins.h"
#include "server/functions/request_fields.h"
#include "server/seed/english_seed.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QUrlQuery>

#include <sodium.h>

#include <cctype>

using namespace Qt::StringLiterals;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

// Resources are initialised by name in the global namespace.
static void initPagesResource() { Q_INIT_RESOURCE(pages); }

namespace server {

namespace {

// Only what the host serves itself: its script, style and pictures, and its steps.
// Images may also be the pictures a page draws itself (data: is not needed).
const QByteArray kPagesPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// For a link that is malformed or of the wrong kind; kPagesLinkExpired is for one whose code,
// hand-off or document is no longer good.
const QString kPagesLinkIssue = u"The link you used has an issue, and may not have worked."_s;
const QString kPagesLinkExpired = u"The Link You Followed Has Expired"_s;
constexpr qsizetype kPagesMaxLinkLength = 4096;
constexpr qsizetype kPagesMaxCodeLength = 256;
constexpr qint64 kPagesMaxExportBytes = 8 * 1024 * 1024;
// Must leave room for a link at kPagesMaxLinkLength beside the other fields: 4096 ASCII characters
// take a quarter of these 16384 bytes.
constexpr qint64 kPagesMaxApiBodyBytes = 16 * 1024;
constexpr qint64 kPagesBudgetWindowSeconds = 60;
// Travels in the cookie as 64 hex digits, the length pagesCookieSecret() insists on.
constexpr int kPagesSecretBytes = 32;
const QByteArray kPagesHandOffCookie = "kestrova_handoff";
const QString kPagesTooMany = u"Too many tries. Please wait a minute and try again."_s;

// "no-referrer" keeps a page's address, with any code in its query, out of the requests the
// browser makes from it. X-Frame-Options says the same as frame-ancestors in the policy, for
// browsers that know only the older header.
HttpResponse pageResponse(HttpResponse response) {
    response.headers.append(QPair<QByteArray, QByteArray>("Content-Security-Policy", kPagesPolicy));
    response.headers.append(QPair<QByteArray, QByteArray>("Referrer-Policy", "no-referrer"));
    response.headers.append(QPair<QByteArray, QByteArray>("X-Frame-Options", "DENY"));
    response.headers.append(QPair<QByteArray, QByteArray>("Cross-Origin-Opener-Policy", "same-origin"));
    return response;
}

HttpResponse pageJson(const Value& value, int status = 200) { return pageResponse(HttpResponse::json(value, status)); }

// A step's refusal: the text the page shows, always the server's own.
HttpResponse pageError(const QString& text, int status = 200) {
    // A refusal goes out with status 200 unless the caller names another, so "ok" is what tells
    // success from refusal.
    return pageJson(ValueMap{{u"ok"_s, false}, {u"error"_s, text}}, status);
}

// The digest a binding keeps of its browser's secret, so the table holds nothing that
// would let its reader write into a hand-off.
QByteArray pagesSecretDigest(const QByteArray& secret) {
    // May start uninitialised because the hash fills all 32 bytes.
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                       reinterpret_cast<const unsigned char*>(secret.constData()), quint64(secret.size()));
    return digest;
}

// The hand-off secret among the request's cookies, empty when it has none.
QByteArray pagesCookieSecret(const QByteArray& cookies) {
    // A header such as "a=1; kestrova_handoff=…" leaves a space before the second pair, hence the
    // trimming. The first cookie of this name decides: if it is malformed, later ones are not
    // tried.
    for (const QByteArray& pair : cookies.split(';')) {
        const QByteArray trimmed = pair.trimmed();
        // The "=" belongs to the comparison, so a cookie whose longer name merely begins the same
        // way is passed over.
        if (!trimmed.startsWith(QByteArray(kPagesHandOffCookie + '='))) continue;
        const QByteArray hex = trimmed.mid(kPagesHandOffCookie.size() + 1);
        // Length and digits are checked before decoding because QByteArray::fromHex skips
        // characters that are not hex digits and would quietly give a shorter secret.
        if (hex.size() != 2 * kPagesSecretBytes) return {};
        for (char c : hex)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        return QByteArray::fromHex(hex);
    }
    return {};
}

HttpResponse pageNotFound() {
    return pageResponse(HttpResponse::error(404, u"not-found"_s, u"Nothing is served at this address"_s));
}

// asset() gives out only names with the first four endings, so the last type is a fallback that no
// served asset reaches.
QByteArray contentTypeOf(const QString& name) {
    if (name.endsWith(u".html")) return "text/html; charset=utf-8";
    if (name.endsWith(u".js")) return "text/javascript; charset=utf-8";
    if (name.endsWith(u".css")) return "text/css; charset=utf-8";
    if (name.endsWith(u".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

// The items of a published export {"items": [[page, key, text], …]} that the pages
// show, into `texts` where a text is not there yet.
void addExportTexts(const QByteArray& json, const QSet<QString>& wanted, ValueMap& texts) {
    const auto parsed = platform::parseJson(QByteArrayView(json));
    if (!parsed || !parsed->asMap()) return;
    const ValueList* items = parsed->asMap()->value(u"items").asList();
    if (!items) return;
    for (const Value& item : *items) {
        const ValueList* row = item.asList();
        // A row of the wrong shape is skipped on its own; the rows after it still count.
        if (!row || row->size() != 3 || !(*row)[0].asText() || !(*row)[1].asText() || !(*row)[2].asText()) continue;
        const QString address = *(*row)[0].asText() + u"::"_s + *(*row)[1].asText();
        // Not replacing a text is what gives the languages their rank: texts() adds the closest
        // language first, and later exports only fill the gaps.
        if (wanted.contains(address) && !texts.find(address)) texts.insert(address, (*row)[2]);
    }
}

// A markdown text as blocks of runs for the page to build with text nodes: raw HTML
// stays text, and a picture is kept only by its bare name, which the page shows only
// when it is one of the host's own.
Value markdownBlocks(const QString& markdown) {
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                   QTextDocument::MarkdownNoHTML));
    ValueList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        ValueList runs;
        // A fragment is a stretch of text in one format, so "a **b** c" gives three runs: "a ",
        // "b" marked bold, and " c".
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            if (!part.isValid()) continue;
            const QTextCharFormat format = part.charFormat();
            ValueMap run;
            if (format.isImageFormat()) {
                // A picture written as "pics/scan.gif" keeps just "scan.gif"; host and folders are
                // dropped.
                const QString name = QUrl(format.toImageFormat().name()).fileName();
                run.insert(u"img"_s, name);
                run.insert(u"t"_s, format.toolTip());
            } else {
                run.insert(u"t"_s, part.text());
                if (format.fontWeight() >= QFont::Bold) run.insert(u"b"_s, true);
                if (format.fontItalic()) run.insert(u"i"_s, true);
                if (format.isAnchor()) {
                    const QUrl target(format.anchorHref());
                    // A link with another scheme, such as "http" or "javascript", loses its target
                    // and stays as plain text.
                    if (target.scheme() == u"https") run.insert(u"href"_s, target.toString(QUrl::FullyEncoded));
                }
            }
            runs.emplace_back(std::move(run));
        }
        ValueMap shaped{{u"runs"_s, std::move(runs)}};
        // Set only where they apply: a second-level heading carries "h": 2, a list item "li":
        // true, and a plain paragraph nothing but its runs.
        if (block.blockFormat().headingLevel() > 0) shaped.insert(u"h"_s, qint64(block.blockFormat().headingLevel()));
        if (block.textList()) shaped.insert(u"li"_s, true);
        blocks.emplace_back(std::move(shaped));
    }
    return Value(std::move(blocks));
}

// Texts that go out as blocks as well as in their raw form. An address added here must also be
// named in the script, or texts() will not have collected it.
const QStringList kPagesMarkdownTexts{u"qrcode_education::gif_link"_s};

}  // namespace

// These are first halves of text addresses, as in "qrcode_education::gif_link".
QStringList PagesHost::pageKeys() {
    return {u"app_constants"_s, u"page_auth_action"_s,     u"page_confirm_email"_s,
            u"page_login"_s,    u"page_one_off_actions"_s, u"qrcode_education"_s};
}

QByteArray PagesHost::asset(const QString& name) {
    // Resources linked in from a static library are not registered by themselves, so this has to
    // run before the first read; running it again does no harm.
    initPagesResource();
    // The pattern has no slash and allows a dot only before the ending, so a name cannot lead out
    // of the resource folder. An empty result stands for "not served", which serveAsset() turns
    // into a 404.
    static const QRegularExpression kPagesAssetName(u"^[a-z0-9_]+\\.(html|js|css|svg)$"_s);
    if (!kPagesAssetName.match(name).hasMatch()) return {};
    QFile file(u":/pages/"_s + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QStringList PagesHost::scriptTextKeys() {
    // The script names each text as t("page::key").
    static const QRegularExpression kPagesTextCall(u"\\bt\\(\"([a-z_]+::[a-z0-9_]+)\"\\)"_s);
    // Keys come in the order of their first use, without repeats. The scan sees literal calls
    // only: a key the script puts together at run time is not found, and its text would be missing
    // from what texts() sends.
    QStringList keys;
    const QString script = QString::fromUtf8(asset(u"pages.js"_s));
    for (auto match = kPagesTextCall.globalMatch(script); match.hasNext();) {
        const QString key = match.next().captured(1);
        if (!keys.contains(key)) keys.append(key);
    }
    return keys;
}

PagesHost::PagesHost(platform::HttpHost& host, Services services) : host_(host), services_(std::move(services)) {
    host_.addHandler(QString::fromUtf16(kShellPath), [this](HttpRequest request) -> QCoro::Task<HttpResponse> {
        // Only the exact path is answered; a longer one that reaches this handler gets a 404.
        if (request.path != QString::fromUtf16(kShellPath)) co_return pageNotFound();
        // serveAsset() cuts kAssetPrefix off the path to find the file's name, so the shell is
        // asked for by its full asset address.
        request.path = u"/__/pages/shell.html"_s;
        auto serving = serveAsset(std::move(request));
        co_return co_await std::move(serving);
    });
    // Gives the same shell as kShellPath; the server's answer does not depend on the query.
    host_.addHandler(QString::fromUtf16(kActionPath), [this](HttpRequest request) -> QCoro::Task<HttpResponse> {
        if (request.path != QString::fromUtf16(kActionPath)) co_return pageNotFound();
        request.path = u"/__/pages/shell.html"_s;
        auto serving = serveAsset(std::move(request));
        co_return co_await std::move(serving);
    });
    host_.addHandler(
        QString::fromUtf16(kAssetPrefix),
        [this](HttpRequest request) -> QCoro::Task<HttpResponse> {
            // One handler serves both assets and steps: "api/confirm_login" after the prefix
            // becomes the step "confirm_login", and the rest is taken as an asset's name.
            const QString rest = request.path.mid(QString::fromUtf16(kAssetPrefix).size());
            if (rest.startsWith(u"api/")) {
                auto step = serveApi(rest.mid(4), std::move(request));
                co_return co_await std::move(step);
            }
            auto serving = serveAsset(std::move(request));
            co_return co_await std::move(serving);
        },
        kPagesMaxApiBodyBytes);
}

PagesHost::~PagesHost() {
    // The handlers hold `this`, so they must leave the host before the object is gone; the host in
    // turn has to outlive this object.
    host_.removeHandler(QString::fromUtf16(kShellPath));
    host_.removeHandler(QString::fromUtf16(kActionPath));
    host_.removeHandler(QString::fromUtf16(kAssetPrefix));
}

QCoro::Task<HttpResponse> PagesHost::serveAsset(HttpRequest request) {
    if (request.method != "GET" && request.method != "HEAD")
        co_return pageResponse(HttpResponse::error(405, u"method-not-allowed"_s, u"Use GET"_s));
    const QString name = request.path.mid(QString::fromUtf16(kAssetPrefix).size());
    // "texts" has no file ending, so it cannot clash with the name of an asset.
    if (name == u"texts") co_return texts(request.query.queryItemValue(u"lang"_s));
    const QByteArray body = asset(name);
    if (body.isEmpty()) co_return pageNotFound();
    co_return pageResponse(HttpResponse{200, body, contentTypeOf(name), {}});
}

HttpResponse PagesHost::texts(const QString& language) const {
    // Only what the pages show goes out, not the whole table.
    static const QSet<QString> wanted = [] {
        // Worked out on the first call and kept from then on, as the script is built into the
        // program.
        const QStringList keys = scriptTextKeys();
        return QSet<QString>(keys.begin(), keys.end());
    }();
    ValueMap texts;
    // The language becomes part of a storage path below, so only codes of this shape are let in;
    // anything else, or none, gets the English texts.
    static const QRegularExpression kPagesLanguage(u"^[a-z]{2,3}(-[A-Za-z]{2,4})?$"_s);
    QStringList languages;
    // "pt-BR" is looked up as "pt-BR", then "pt", then "en".
    if (kPagesLanguage.match(language).hasMatch()) {
        languages.append(language);
        if (language.contains(u'-')) languages.append(language.section(u'-', 0, 0));
    }
    languages.append(u"en"_s);
    for (const QString& code : languages) {
        auto stored = services_.storage.getNow(
            services_.textsBucket, u"distribution/localisations/"_s + code + u".json"_s, kPagesMaxExportBytes);
        // An export that is missing or cannot be read is passed over, and the next language fills
        // in.
        if (stored) addExportTexts(*stored, wanted, texts);
    }
    // The shipped English texts stand in for what was never published.
    if (const auto shipped = platform::parseJson(QByteArrayView(shippedEnglishTexts())); shipped && shipped->asMap())
        for (const auto& [address, text] : *shipped->asMap())
            if (wanted.contains(address) && !texts.find(address)) texts.insert(address, text);
    ValueMap markdown;
    // Done after the last fallback, so the blocks are built from the very text that goes out under
    // the same address.
    for (const QString& address : kPagesMarkdownTexts)
        if (const Value* text = texts.find(address); text && text->asText())
            markdown.insert(address, markdownBlocks(*text->asText()));
    return pageJson(ValueMap{{u"texts"_s, std::move(texts)}, {u"markdown"_s, std::move(markdown)}});
}

QCoro::Task<HttpResponse> PagesHost::serveApi(QString step, HttpRequest request) {
    if (request.method != "POST")
        co_return pageResponse(HttpResponse::error(405, u"method-not-allowed"_s, u"Use POST"_s));
    // Spent before the body is parsed, so malformed bodies and unknown steps use up the budget
    // too; a request that is not a POST costs nothing.
    if (auto refused = spendBudget(request)) co_return *refused;
    const auto parsed = platform::parseJson(QByteArrayView(request.body));
    if (!parsed || !parsed->asMap())
        co_return pageResponse(HttpResponse::error(400, u"invalid-argument"_s, u"The body is not a JSON object"_s));
    const ValueMap& body = *parsed->asMap();

    if (step == u"provider") {
        // The provider sign-ins cannot be reached from here; the page shows the line and
        // nothing is written.
        const QString provider = body.value(u"provider").asText() ? *body.value(u"provider").asText() : QString();
        if (provider != u"apple" && provider != u"google") co_return pageError(kPagesLinkIssue, 400);
        // A known provider is refused with status 200, as an expected answer; an unknown one above
        // is a bad request, 400.
        co_return pageError(platform::AuthClient::providerUnreachable(provider).message);
    }
    if (step == u"handoff_start") {
        auto starting = startHandOff(body);
        co_return co_await std::move(starting);
    }
    if (step == u"confirm_email") {
        auto confirming = confirmEmail(body, request.header("Cookie"));
        co_return co_await std::move(confirming);
    }
    if (step == u"confirm_login") {
        auto confirming = confirmLogin(body);
        co_return co_await std::move(confirming);
    }
    if (step == u"action_check") {
        const RequestFields fields(body);
        const auto code = fields.text(u"oobCode", kPagesMaxCodeLength);
        if (!code) co_return pageError(kPagesLinkIssue);
        const auto info = services_.auth.checkActionCode(*code);
        // A valid code made for another operation is answered as a faulty link, while a failed
        // check passes on its own message.
        if (!info || info->operation != u"PASSWORD_RESET")
            co_return pageError(info && info->operation != u"PASSWORD_RESET" ? kPagesLinkIssue : info.error().message);
        co_return pageJson(ValueMap{{u"ok"_s, true},
                                    {u"minLength"_s, qint64(platform::AuthStore::kMinPasswordChars)},
                                    {u"maxLength"_s, qint64(platform::AuthStore::kMaxPasswordChars)}});
    }
    if (step == u"action_reset") {
        auto resetting = resetPassword(body);
        co_return co_await std::move(resetting);
    }
    co_return pageNotFound();
}

// An empty result lets the step go on; otherwise it holds the refusal to send.
std::optional<HttpResponse> PagesHost::spendBudget(const HttpRequest& request) {
    // The caller's own budget first, so one caller that spends it leaves the shared one.
    auto counted = services_.auth.countAttempt(u"pages-api-caller"_s, request.peerAddress,
                                               services_.callsPerCallerAndMinute, kPagesBudgetWindowSeconds);
    if (counted)
        counted = services_.auth.countAttempt(u"pages-api-all"_s, u"all"_s, services_.callsPerMinute,
                                              kPagesBudgetWindowSeconds);
    if (counted) return std::nullopt;
    // If the attempt cannot be counted for some other reason, the step is refused as well, with
    // 503, rather than run uncounted.
    if (counted.error().code != u"too-many-requests")
        return pageError(u"The step could not be taken. Please try again."_s, 503);
    HttpResponse refused = pageError(kPagesTooMany, 429);
    // Names the whole window of 60 seconds, however much of it has already passed.
    refused.headers.append(
        QPair<QByteArray, QByteArray>("Retry-After", QByteArray::number(kPagesBudgetWindowSeconds)));
    return refused;
}

// startHandOff() runs this before it compares the table with kMaxBindings, so expired bindings
// take no room from new ones. A binding that ends exactly now counts as expired, as in
// useBinding().
void PagesHost::dropExpiredBindings() {
    const qint64 now = services_.clock.nowMillis();
    for (auto it = bindings_.begin(); it != bindings_.end();)
        it = it->expiresAtMillis <= now ? bindings_.erase(it) : std::next(it);
}

// True only once for each binding, as success erases it. A wrong secret leaves it in place, so
// another browser's failed try does not spoil the hand-off for the one that started it.
bool PagesHost::useBinding(const QString& key, const QByteArray& secret) {
    const auto found = bindings_.find(key);
    if (found == bindings_.end()) return false;
    if (found->expiresAtMillis <= services_.clock.nowMillis()) {
        bindings_.erase(found);
        return false;
    }
    // A request without a usable cookie arrives here with an empty secret.
    if (secret.size() != kPagesSecretBytes) return false;
    const QByteArray digest = pagesSecretDigest(secret);
    // sodium_memcmp takes the same time wherever the digests differ. It needs equal lengths, which
    // holds because both come from pagesSecretDigest().
    if (sodium_memcmp(digest.constData(), found->secretDigest.constData(), size_t(digest.size())) != 0) return false;
    bindings_.erase(found);
    return true;
}

QCoro::Task<HttpResponse> PagesHost::startHandOff(ValueMap body) {
    const RequestFields fields(body);
    const auto key = fields.documentId(u"uuid");
    if (!key) co_return pageError(kPagesLinkIssue);
    QByteArray secret(kPagesSecretBytes, Qt::Uninitialized);
    randombytes_buf(secret.data(), size_t(secret.size()));
    // Only a key nobody uses yet is bound, and only once: a live pairing code or another
    // browser's key stays out of reach. The answer is the same either way, so it tells
    // nothing about which keys are live; a secret bound to nothing is simply never good.
    auto reading = services_.documents.collection(u"authentication"_s).doc(*key).get();
    auto snapshot = co_await std::move(reading);
    // Cleared and checked after the co_await, since other requests may have changed bindings_
    // while the read was pending. Nothing suspends from here to the insert, so no other coroutine
    // of this thread can bind the same key in between.
    dropExpiredBindings();
    // A failed read binds nothing either: the key must be known to be unused.
    if (snapshot && !snapshot->exists() && !bindings_.contains(*key) && bindings_.size() < kMaxBindings)
        bindings_.insert(*key, Binding{pagesSecretDigest(secret),
                                       services_.clock.nowMillis() + kBindingLifetimeSeconds * 1000});
    HttpResponse answer = pageJson(ValueMap{{u"ok"_s, true}});
    // Path keeps the cookie to the step calls, HttpOnly hides it from scripts and SameSite=Strict
    // holds it back from requests other sites start. It lasts as long as the binding it belongs
    // to.
    answer.headers.append(QPair<QByteArray, QByteArray>(
        "Set-Cookie", kPagesHandOffCookie + '=' + secret.toHex() +
                          "; Path=/__/pages/api/; HttpOnly; SameSite=Strict; Max-Age=" +
                          QByteArray::number(kBindingLifetimeSeconds)));
    co_return answer;
}

QCoro::Task<HttpResponse> PagesHost::confirmEmail(ValueMap body, QByteArray cookies) {
    const RequestFields fields(body);
    const auto uuid = fields.documentId(u"uuid");
    const auto link = fields.text(u"link", kPagesMaxLinkLength);
    // Picks between two endings: without it the link is written into the key's document for the
    // waiting device, with it the sign-in code is used here and the document removed. A missing
    // field means the hand-off.
    const bool innerVerify = body.value(u"innerVerify") == Value(true);
    if (!uuid || !link) co_return pageError(kPagesLinkIssue);
    const QUrlQuery linkQuery{QUrl(*link)};
    // The link's form is checked before the binding is used, so a malformed link does not cost the
    // browser its single try.
    if (linkQuery.queryItemValue(u"mode"_s) != u"signIn") co_return pageError(kPagesLinkIssue);
    const QString code = platform::AuthStore::actionCodeOfLink(*link);
    if (code.isEmpty()) co_return pageError(kPagesLinkIssue);

    auto document = services_.documents.collection(u"authentication"_s).doc(*uuid);
    if (!innerVerify) {
        // A key this browser did not start, or started too long ago, or used already,
        // answers as a hand-off that has gone.
        if (!useBinding(*uuid, pagesCookieSecret(cookies))) co_return pageError(kPagesLinkExpired);
        // The binding is spent by now, so a refusal or failure from here on needs a new
        // handoff_start before the next try.
        if (!services_.auth.checkActionCode(code)) co_return pageError(kPagesLinkExpired);
        auto reading = document.get();
        auto snapshot = co_await std::move(reading);
        if (!snapshot) co_return pageError(u"The link could not be checked. Please try again."_s);
        const auto now = platform::Timestamp::fromMillisecondsSinceEpoch(services_.clock.nowMillis());
        // The document may have appeared since the hand-off began. One whose "ttl" has been
        // reached is refused; one without a "ttl" is accepted.
        if (snapshot->exists())
            if (const auto ttl = snapshot->data().value(u"ttl").asTimestamp();
                ttl && ttl->millisecondsSinceEpoch() <= now.millisecondsSinceEpoch())
                co_return pageError(kPagesLinkExpired);
        Authentication handOff;
        handOff.href = *link;
        // Merged, so fields the document already holds and the hand-off does not write stay as
        // they are.
        auto writing = document.set(handOff.forRequest(now), platform::firestore::SetOptions::merged());
        if (auto written = co_await std::move(writing); !written)
            co_return pageError(u"The link could not be handed to your device. Please try again."_s);
        co_return pageJson(ValueMap{{u"ok"_s, true}});
    }

    auto reading = document.get();
    auto snapshot = co_await std::move(reading);
    if (!snapshot) co_return pageError(u"The link could not be checked. Please try again."_s);
    // The address comes from the stored document, not from the request. A missing document and a
    // missing, non-text or empty address are answered alike.
    const Value* email = snapshot->exists() ? snapshot->data().find(u"email"_s) : nullptr;
    if (!email || !email->asText() || email->asText()->isEmpty()) co_return pageError(kPagesLinkExpired);
    // The address is proved by the link; no session is kept in this browser.
    auto used = services_.auth.useSignInCode(*email->asText(), code);
    if (!used) co_return pageError(used.error().message);
    // Removed only after the code was accepted, so a refused code leaves the document in place for
    // another try.
    auto removing = document.remove();
    if (auto removed = co_await std::move(removing); !removed)
        co_return pageError(u"The sign-in could not be finished. Please try again."_s);
    co_return pageJson(ValueMap{{u"ok"_s, true}});
}

QCoro::Task<HttpResponse> PagesHost::confirmLogin(ValueMap body) {
    const RequestFields fields(body);
    const auto user = fields.documentId(u"user");
    const auto token = fields.text(u"token", kPagesMaxCodeLength);
    if (!user || !token) co_return pageError(kPagesLinkIssue);
    const PendingLogins pending{services_.auth, services_.documents, services_.clock};
    auto confirming = pending.confirm(*user, *token);
    auto confirmed = co_await std::move(confirming);
    if (confirmed) co_return pageJson(ValueMap{{u"ok"_s, true}});
    // The known codes get a text of their own; whatever else went wrong ends in the general line
    // at the bottom, so no internal message reaches the page.
    const QString& code = confirmed.error().code;
    if (code == u"invalid-action-code") co_return pageError(kPagesLinkIssue);
    if (code == u"expired-action-code") co_return pageError(kPagesLinkExpired);
    if (code == u"email-already-in-use")
        co_return pageError(u"This address already signs in to another Kestrova account."_s);
    if (code == platform::errc::kNotFound) co_return pageError(u"The family no longer has this member."_s);
    co_return pageError(u"The sign-in could not be made. Please try again."_s);
}

QCoro::Task<HttpResponse> PagesHost::resetPassword(ValueMap body) {
    const RequestFields fields(body);
    const auto code = fields.text(u"oobCode", kPagesMaxCodeLength);
    if (!code) co_return pageError(kPagesLinkIssue);
    // Only checked for being text: an empty password goes on to confirmPasswordReset(), whose
    // message is shown if it refuses. It is passed on untrimmed, as blanks may belong to it.
    const Value& password = body.value(u"password");
    if (!password.asText()) co_return pageError(u"Enter a new password."_s);
    auto confirming = services_.auth.confirmPasswordReset(*code, *password.asText());
    auto confirmed = co_await std::move(confirming);
    if (!confirmed) co_return pageError(confirmed.error().message);
    co_return pageJson(ValueMap{{u"ok"_s, true}});
}

}  // namespace server
