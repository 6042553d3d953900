/*
 * Gives a page its single padded card and returns the card with its column layout, into which the
 * caller puts the content; Qt's parent chain from the page owns them.
 */
#include "app/widget/table/table_page_card.h"

#include "app/widget/theme/kit_colors.h"

#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

TablePageCard addTablePageCard(QWidget* page, const QString& cardId, int padding) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* card = new QWidget(page);
    card->setObjectName(cardId);
    // A plain child widget doesn't fill its background by itself, so the surface colour set below
    // would not show.
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, KitColors::kSurface);
    card->setPalette(palette);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(padding, padding, padding, padding);
    outer->addWidget(card);
    return {card, column};
}
