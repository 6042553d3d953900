#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

// The white card a table page shows its table in, 16 in from the page's edges.
struct TablePageCard {
    QWidget* card = nullptr;
    QVBoxLayout* column = nullptr;  // the card's content, `padding` in from its edges
};

// Lays the card out as the only content of `page` (which must have no layout yet);
// `cardId` names it for the tests.
TablePageCard addTablePageCard(QWidget* page, const QString& cardId, int padding = 16);
