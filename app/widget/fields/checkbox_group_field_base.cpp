/*
 * Stacks one radio row per label and hands each row's change, with its index, to the subclass's
 * rowChanged(), which can answer through markRows(). It also filters the radios' key presses so
 * that the arrow keys move focus between rows.
 */
#include "app/widget/fields/checkbox_group_field_base.h"

#include "app/widget/fields/radio_widget_field.h"

#include <QKeyEvent>
#include <QVBoxLayout>

CheckboxGroupFieldBase::CheckboxGroupFieldBase(const QStringList& labels, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* row = new RadioWidgetField(
            {.onChanged = [this, i](bool chosen) { rowChanged(i, chosen); }, .label = labels.at(i)}, this);
        // The focused radio gets the keys, not this widget, so the filter sits on the radio.
        row->radio()->installEventFilter(this);
        rows_.push_back(row);
        column->addWidget(row);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

std::vector<bool> CheckboxGroupFieldBase::rowsChosen() const {
    std::vector<bool> chosen;
    for (RadioWidgetField* row : rows_) chosen.push_back(row->value());
    return chosen;
}

void CheckboxGroupFieldBase::markRows(const std::vector<bool>& chosen) {
    // Stops at the shorter list, so rows without a mark stay as they are.
    for (std::size_t i = 0; i < rows_.size() && i < chosen.size(); ++i) rows_[i]->setValue(chosen[i]);
}

bool CheckboxGroupFieldBase::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int step = (key == Qt::Key_Down || key == Qt::Key_Right) ? 1
                     : (key == Qt::Key_Up || key == Qt::Key_Left)  ? -1
                                                                   : 0;
    if (step == 0) return QWidget::eventFilter(watched, event);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]->radio() != watched) continue;
        // Adding the row count keeps the sum from going negative: with 3 rows, Up on row 0 gives
        // (0 - 1 + 3) % 3 = 2.
        const int next = (int(i) + step + rowCount()) % rowCount();
        rows_[std::size_t(next)]->radio()->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
