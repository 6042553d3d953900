/*
 * Posts one text as JSON to a translation endpoint and takes the translated string out of the JSON
 * reply. A missing address, a status other than 200, an empty or unreadable body and a reply
 * without the text all end in none.
 */
#include "app/services/translate_service.h"

#include "app/constants/generated_environment.h"
#include "app/services/app_shared_preferences.h"
#include "platform/value/value_json.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QString>> TranslateService::translate(QString text, QString initialLang, QString targetLang) {
    const platform::ValueMap request{{u"q"_s, text.trimmed()},
                                     {u"source"_s, initialLang},
                                     {u"target"_s, targetLang},
                                     {u"format"_s, u"text"},
                                     {u"alternatives"_s, 0},
                                     {u"api_key"_s, AppSharedPreferences::ksTranslateApiKey()}};
    // The path is put straight after this setting, so the setting carries scheme and host without
    // a closing slash.
    const platform::Value& base = GeneratedEnvironment::environment().value(u"translateUrl");
    if (!base.asText()) co_return std::nullopt;
    HttpClient::Headers headers;
    headers.append({QByteArray("Content-Type"), QByteArray("application/json; charset=UTF-8")});
    const QUrl url(*base.asText() + u"/translate");
    const HttpResult result = co_await http_.post(url, headers, platform::toJson(request));
    if (result.status != 200 || result.body.isEmpty()) co_return std::nullopt;
    const auto parsed = platform::parseJson(QByteArrayView(result.body));
    if (!parsed || !parsed->asMap()) co_return std::nullopt;
    // The result is a pointer, null when the field is absent or no text; the string behind it is
    // copied out on return.
    const QString* translated = parsed->asMap()->value(u"translatedText").asText();
    if (!translated) co_return std::nullopt;
    co_return *translated;
}
