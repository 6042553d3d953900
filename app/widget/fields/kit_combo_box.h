#pragma once

#include <QComboBox>

// The dropdown of the kit's choice fields: Qt's combo box without its own frame, which
// can be locked (it keeps its arrow and focus but neither opens nor changes).
class KitComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit KitComboBox(QWidget* parent = nullptr);

    void setLocked(bool locked) { locked_ = locked; }
    bool isLocked() const { return locked_; }

    void showPopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Only the chosen text and the arrow: the field around it paints the outline.
    void paintEvent(QPaintEvent* event) override;

private:
    bool locked_ = false;
};
