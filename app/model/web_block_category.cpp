/*
 * Turns the catalogue's JSON text into a list of entries in the order of the text.
 */
#include "app/model/web_block_category.h"

#include "platform/value/value_json.h"

using namespace Qt::StringLiterals;

std::vector<WebBlockCategory> parseWebBlockManifest(QStringView jsonText) {
    std::vector<WebBlockCategory> categories;
    const auto document = platform::parseJson(jsonText);
    if (!document) return categories;
    const platform::Value* list = document->find(u"categories");
    if (!list || !list->isList()) return categories;
    for (const platform::Value& element : *list->asList()) {
        if (!element.isMap()) continue;
        WebBlockCategory category;
        if (const QString* id = element[u"id"].asText()) category.id = *id;
        category.version = element[u"version"].asInteger().value_or(0);
        category.ruleCount = element[u"ruleCount"].asInteger().value_or(0);
        // An id that is missing or not text has left category.id empty, so this one check drops
        // those entries too; the numbers do not decide whether an entry is kept.
        if (!category.id.isEmpty()) categories.push_back(std::move(category));
    }
    return categories;
}
