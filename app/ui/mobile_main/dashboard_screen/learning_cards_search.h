#pragma once

#include "app/services/learning_card.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The search of the learning-cards page: every step of every card, its markdown turned
// into plain text, matched without regard to case; each step's first match is a hit.
namespace LearningCardsSearch {

// Characters of context kept on each side of a match.
inline constexpr int kSnippetContext = 40;

struct Hit {
    QString snippet;  // markdown: the match in bold, "..." at both ends
    int stepIndex = 0;
    friend bool operator==(const Hit&, const Hit&) = default;
};

struct Entry {
    LearningCard card;
    std::vector<Hit> hits;  // in step order
};

// A step's text in the current language.
using StepText = std::function<QString(const LearningCardStep&)>;

// The snippet of the match at `position` of `length` characters in `plain`.
QString snippet(const QString& plain, qsizetype position, qsizetype length);
// The hit in one step's plain text, if it holds `query` (already trimmed, not empty).
std::optional<Hit> hitIn(const QString& plain, const QString& query, int stepIndex);
// The cards with at least one hit, in the cards' order.
std::vector<Entry> search(const std::vector<LearningCard>& cards, const QString& query, const StepText& stepText);

}  // namespace LearningCardsSearch
