#pragma once

#include <QColor>
#include <QFrame>

class QToolButton;

// One active filter in the table's tag bar: "label: value" on a pill of the column's
// colour. A click, Enter or Space opens the column's filter; a removable tag has a close
// button and goes on Delete or Backspace.
class FilterTag : public QFrame {
    Q_OBJECT
public:
    // The phone sheet's tags show the value alone (`showLabel` false); all read "label: value".
    FilterTag(const QString& label, const QString& value, QColor colour, bool removable, QWidget* parent = nullptr,
              bool showLabel = true);

    bool isRemovable() const { return close_ != nullptr; }
    QToolButton* closeButton() const { return close_; }

Q_SIGNALS:
    void removeRequested();
    void openRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor colour_;
    QToolButton* close_ = nullptr;
    bool hovered_ = false;
};
