#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class RadioWidgetField;

// The rows of a single-choice group (see CheckboxGroupField): one radio row per label;
// the arrow keys move between the rows.
class CheckboxGroupFieldBase : public QWidget {
    Q_OBJECT
public:
    int rowCount() const { return int(rows_.size()); }
    RadioWidgetField* row(int index) const { return rows_.at(std::size_t(index)); }
    std::vector<bool> rowsChosen() const;

protected:
    CheckboxGroupFieldBase(const QStringList& labels, QWidget* parent);
    // A row reported a change with `chosen`.
    virtual void rowChanged(int index, bool chosen) = 0;
    void markRows(const std::vector<bool>& chosen);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<RadioWidgetField*> rows_;
};
