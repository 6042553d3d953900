#include "platform/preferences/preference_file.h"

#include "platform/value/value_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "platform/core/file_saving.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace platform {

PreferenceFile::PreferenceFile(QString path) : path_(std::move(path)) {}

Expected<ValueMap> PreferenceFile::load() const {
    QFile file(path_);
    if (!file.exists()) return ValueMap{};
    if (!file.open(QIODevice::ReadOnly))
        return Error{u"unavailable"_s, u"Cannot read the preferences file %1: %2"_s.arg(path_, file.errorString())};
    const QByteArray text = file.readAll();
    auto parsed = parseJson(QByteArrayView(text));
    if (!parsed)
        return Error{u"FormatException"_s, u"The preferences file %1 is damaged: %2"_s.arg(path_, parsed.error().message)};
    if (!parsed->isMap())
        return Error{u"FormatException"_s, u"The preferences file %1 does not hold a map"_s.arg(path_)};
    return *parsed->asMap();
}

Expected<void> PreferenceFile::apply(const std::vector<Change>& changes) {
    auto current = load();
    if (!current) return current.error();
    ValueMap map = std::move(*current);
    for (const auto& [key, value] : changes) {
        if (value)
            map.insert(key, *value);
        else
            map.remove(key);
    }
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return Error{u"unavailable"_s, u"Cannot create the folder of %1"_s.arg(path_)};
    if (auto saved = saveFile(path_, toJson(Value(std::move(map)), JsonStyle::Indented)); !saved)
        return Error{u"unavailable"_s, u"Cannot write the preferences file %1: %2"_s.arg(path_, saved.error().message)};
    return {};
}

Expected<void> PreferenceFile::discard() {
    if (QFile::exists(path_) && !QFile::remove(path_))
        return Error{u"unavailable"_s, u"Cannot remove the preferences file %1"_s.arg(path_)};
    return {};
}

bool PreferenceFile::isStorable(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Bool:
    case Value::Kind::Integer:
    case Value::Kind::Text:
        return true;
    case Value::Kind::Double:
        return std::isfinite(*value.asDouble());  // JSON has no NaN or infinity
    case Value::Kind::List:
        for (const auto& element : *value.asList())
            if (!element.isText()) return false;
        return true;
    default:
        return false;
    }
}

}  // namespace platform
