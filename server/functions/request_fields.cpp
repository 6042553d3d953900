/*
 * Turns the untyped values of a request body into checked ones, or into an error that names the
 * field. The optional readers do the checking and keep three outcomes apart: an error, nothing,
 * and a value. The required ones build on them and turn "nothing" into an error. A reader holds
 * only a pointer to the body, so the body must outlive it.
 */
#include "server/functions/request_fields.h"

#include "platform/auth/auth_store.h"
#include "platform/core/error_codes.h"

#include <cmath>

using namespace Qt::StringLiterals;
using platform::Expected;

namespace server {

platform::Error RequestFields::invalid(QStringView key, const QString& what) {
    // Both parts are filled in by one call, so a "%1" inside `what` would stay as it is.
    return platform::Error{QString(platform::errc::kInvalidArgument), u"The field \"%1\" %2"_s.arg(key, what)};
}

Expected<RequestFields> RequestFields::wrapped(const platform::ValueMap& body) {
    const platform::Value* data = body.find(u"data");
    if (!data || !data->isMap()) return invalid(u"data", u"must be an object"_s);
    // The new reader points into `body` and copies nothing.
    return RequestFields(*data->asMap());
}

Expected<std::optional<QString>> RequestFields::optionalText(QStringView key, qsizetype maxLength) const {
    const platform::Value* value = body_->find(key);
    if (!value || value->isNull()) return std::optional<QString>();
    const QString* text = value->asText();
    if (!text) return invalid(key, u"must be a text"_s);
    // The length is measured before trimming, so with a limit of 64 a text of 64 letters and one
    // space is refused.
    if (text->size() > maxLength) return invalid(key, u"is longer than %1 characters"_s.arg(maxLength));
    const QString trimmed = text->trimmed();
    // A text of spaces is an error and not an absent field: to leave a field out, the key is
    // omitted or null.
    if (trimmed.isEmpty()) return invalid(key, u"is blank"_s);
    return std::optional<QString>(trimmed);
}

Expected<QString> RequestFields::text(QStringView key, qsizetype maxLength) const {
    auto read = optionalText(key, maxLength);
    if (!read) return read.error();
    if (!*read) return invalid(key, u"is missing"_s);
    return **read;
}

Expected<QString> RequestFields::email(QStringView key) const {
    auto read = text(key, kMaxEmailLength);
    if (!read) return read;
    if (!platform::AuthStore::isValidEmail(*read)) return invalid(key, u"is not a valid e-mail address"_s);
    return read->toLower();
}

namespace {

bool namesADocument(const QString& id) {
    if (id.contains(u'/') || id == u"." || id == u"..") return false;
    // This also refuses "__" and "___", where the two ends overlap.
    if (id.startsWith(u"__") && id.endsWith(u"__")) return false;
    for (QChar c : id)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

}  // namespace

Expected<std::optional<QString>> RequestFields::optionalDocumentId(QStringView key) const {
    auto read = optionalText(key, kMaxIdLength);
    // Passes on both an error and an absent field; below this line there is a text to compare.
    if (!read || !*read) return read;
    // Trimming would name another document than the one the caller meant.
    if (**read != *body_->value(key).asText() || !namesADocument(**read))
        return invalid(key, u"is not a document id"_s);
    return read;
}

Expected<QString> RequestFields::documentId(QStringView key) const {
    auto read = optionalDocumentId(key);
    if (!read) return read.error();
    if (!*read) return invalid(key, u"is missing"_s);
    return **read;
}

Expected<std::optional<qint64>> RequestFields::optionalInteger(QStringView key) const {
    const platform::Value* value = body_->find(key);
    if (!value || value->isNull()) return std::optional<qint64>();
    if (auto integer = value->asInteger()) return std::optional<qint64>(*integer);
    // The bound lies just under 2^53, up to which a double holds whole numbers exactly, so the
    // cast neither overflows nor changes the value. 3.0 becomes 3, while 3.5 and infinity are
    // refused.
    if (auto number = value->asDouble(); number && std::isfinite(*number) && std::trunc(*number) == *number &&
                                         std::abs(*number) < 9.0e15)
        return std::optional<qint64>(qint64(*number));
    return invalid(key, u"must be a whole number"_s);
}

// The caller gets a copy and cannot tell a missing map from an empty one.
Expected<platform::ValueMap> RequestFields::optionalMap(QStringView key) const {
    const platform::Value* value = body_->find(key);
    if (!value || value->isNull()) return platform::ValueMap();
    if (!value->isMap()) return invalid(key, u"must be an object"_s);
    return *value->asMap();
}

}  // namespace server
