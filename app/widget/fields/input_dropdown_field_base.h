#pragma once

#include <QColor>
#include <QMargins>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class KitComboBox;

// The look and the Qt combo box of InputDropdownField, over the choices' labels.
class InputDropdownFieldBase : public QWidget {
    Q_OBJECT
public:
    struct Look {
        std::optional<QString> label;
        std::optional<QString> id;
        bool disabled = false;
        QWidget* prefixIcon = nullptr;  // taken over
        std::optional<QColor> fillColor;
        std::optional<int> itemHeight;           // 48 when absent
        std::optional<QMargins> contentPadding;  // 10 left and right, 15 top and bottom
        std::optional<QMargins> padding;         // 4 above, 12 below
        std::function<QString()> findValue;
    };

    static constexpr qreal kBorderRadius = 12;
    static constexpr int kDefaultItemHeight = 48;

    KitComboBox* comboBox() const { return combo_; }
    // The label sits inside the field while nothing is chosen.
    bool labelFloats() const;
    QColor borderColor() const;
    qreal borderWidth() const;
    bool isDisabled() const { return look_.disabled; }

protected:
    InputDropdownFieldBase(Look look, const QStringList& itemLabels, QWidget* parent);
    // The user chose the item at `index`.
    virtual void userChose(int index) = 0;
    void showIndex(int index);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintFrame();

    Look look_;
    QWidget* frame_ = nullptr;
    KitComboBox* combo_ = nullptr;
};
