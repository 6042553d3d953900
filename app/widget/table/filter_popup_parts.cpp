/*
 * Holds the pieces the filter popups share: the title, the row of Cancel and Apply, and the
 * closing step that hands over the entries.
 */
#include "app/widget/table/filter_popup_parts.h"

#include "app/widget/menu/custom_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

QLabel* filterPopupTitle(const QString& label, QWidget* popup) {
    auto* title = new QLabel(label, popup);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    return title;
}

QHBoxLayout* filterPopupButtons(QWidget* popup, CustomMenu& menu, const QString& cancelText, const QString& applyText,
                                std::function<void()> onApply) {
    // Returned without a parent: the caller adds it to its own layout, which takes it over, while
    // the buttons belong to the popup.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(cancelText, popup);
    cancel->setObjectName(u"tid_global::cancel"_s);
    QObject::connect(cancel, &QPushButton::clicked, &menu, &CustomMenu::hideOverlay);
    auto* applyButton = new QPushButton(applyText, popup);
    applyButton->setObjectName(u"tid_global::apply"_s);
    applyButton->setDefault(true);
    // With the popup as context, the connection ends when the popup is destroyed.
    QObject::connect(applyButton, &QPushButton::clicked, popup, std::move(onApply));
    buttons->addWidget(cancel);
    buttons->addSpacing(5);
    buttons->addWidget(applyButton);
    return buttons;
}

void applyFilterPopup(FilterPopupApply apply, CustomMenu& menu, std::vector<TableFilterEntry> entries) {
    // The callback was taken by value, so this copy lives on even if the popup that holds the
    // original is destroyed during the call. The menu is used afterwards and has to outlive it.
    apply(std::move(entries));
    menu.hideOverlay();
}
