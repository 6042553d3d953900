#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

// The wizard's last step: what the product does that others do not, one row per item,
// with a plus in the product's shaded column and a minus in the others' column.
class OnboardingComparisonTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMarkSize = 32;

    OnboardingComparisonTable(const QString& productName, const QString& othersTitle, const QStringList& items,
                              QWidget* parent = nullptr);

    int rowCount() const { return int(items_.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList items_;
    std::vector<QWidget*> rowLabels_;
};
