/*
 * Finds a query in the learning cards' steps: search turns each step's markdown into plain text,
 * hitIn looks for the first match and snippet cuts out the text around it.
 */
#include "app/ui/mobile_main/dashboard_screen/learning_cards_search.h"

#include "app/utils/markdown_plain_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// With 70 characters, a match at 50 of length 5 keeps 10 to 49 before it and the 15 left after it.
// The dots are added even where nothing was cut off. The match must lie inside plain.
QString LearningCardsSearch::snippet(const QString& plain, qsizetype position, qsizetype length) {
    const qsizetype from = std::max<qsizetype>(position - kSnippetContext, 0);
    const qsizetype after = position + length;
    const qsizetype afterLength = std::min<qsizetype>(kSnippetContext, plain.size() - after);
    return u"..."_s + plain.mid(from, position - from) + u"**"_s + plain.mid(position, length) + u"**"_s +
           plain.mid(after, afterLength) + u"..."_s;
}

std::optional<LearningCardsSearch::Hit> LearningCardsSearch::hitIn(const QString& plain, const QString& query,
                                                                   int stepIndex) {
    // Compared in lower case, as the positions of the plain text are taken from it.
    const qsizetype position = plain.toLower().indexOf(query.toLower());
    if (position < 0) return std::nullopt;
    return Hit{snippet(plain, position, query.size()), stepIndex};
}

std::vector<LearningCardsSearch::Entry> LearningCardsSearch::search(const std::vector<LearningCard>& cards,
                                                                    const QString& query, const StepText& stepText) {
    std::vector<Entry> results;
    // An empty query would match at position 0 of each step, so it returns no results instead.
    if (query.isEmpty()) return results;
    for (const LearningCard& card : cards) {
        Entry entry{card, {}};
        for (int step = 0; step < int(card.steps.size()); ++step) {
            const QString plain = MarkdownPlainText::fromMarkdown(stepText(card.steps[size_t(step)]));
            if (auto hit = hitIn(plain, query, step)) entry.hits.push_back(std::move(*hit));
        }
        if (!entry.hits.empty()) results.push_back(std::move(entry));
    }
    return results;
}
