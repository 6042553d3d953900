#pragma once

#include "app/enum/learning_action_enum.h"
#include "app/utils/loc_key.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One step of a learning card: its text and, when the step has one, its button.
struct LearningCardStep {
    LocKey text;
    std::optional<LocKey> action;
    friend bool operator==(const LearningCardStep&, const LearningCardStep&) = default;
};

// A top-left to bottom-right gradient that replaces a card's colour fill.
struct LearningCardGradient {
    QRgb from = 0;
    QRgb to = 0;
    friend bool operator==(const LearningCardGradient&, const LearningCardGradient&) = default;
};

// A card that teaches a parent one topic of the program in a few steps.
struct LearningCard {
    QString id;
    LocKey title;
    std::optional<QString> subtitle;
    QRgb color = 0;
    std::optional<LearningCardGradient> gradient;
    QString image;  // the picture's asset path
    std::vector<LearningCardStep> steps;
    std::optional<LearningActionEnum> completingAction;
    QStringList nextCardIds;
    std::optional<QStringList> requiredCardIds;
    bool needsReview = false;
    bool whatsNewStyle = false;

    friend bool operator==(const LearningCard&, const LearningCard&) = default;
};
