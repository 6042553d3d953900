#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QFrame;
class QHBoxLayout;
class QLabel;
class QListView;
class QStandardItemModel;

// The look of MultiDropdownField: the chosen values as chips in a labelled outline, and
// a checkable list that opens under it. Chips take the focus and Delete removes one.
class MultiDropdownFieldBase : public QWidget {
    Q_OBJECT
public:
    struct Look {
        std::optional<QString> id;
        QString label;
        QWidget* prefixIcon = nullptr;  // taken over
        bool disabled = false;
        std::optional<QString> errorText;
    };

    static constexpr qreal kBorderRadius = 12;

    void setErrorText(std::optional<QString> errorText);
    // Opens the list (a click on the field, Enter, Space or Alt+Down do too); none when disabled.
    void openList();
    void closeList();
    bool isListOpen() const;
    QListView* listView() const { return list_; }
    // The chip widgets shown now, in order.
    const std::vector<QWidget*>& chips() const { return chips_; }
    bool isDisabled() const { return look_.disabled; }

protected:
    MultiDropdownFieldBase(Look look, const QStringList& itemLabels, QWidget* parent);
    // The user checked or unchecked the list's row `row`.
    virtual void rowToggled(int row, bool checked) = 0;
    // The user removed the chip at `index`.
    virtual void chipRemoved(int index) = 0;
    // Shows the chips (the builder's widgets, taken over) and checks the rows.
    void showSelection(const std::vector<QWidget*>& chips, const std::vector<bool>& rowsChecked);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintFrame();

    Look look_;
    QWidget* frame_ = nullptr;
    QWidget* chipsArea_ = nullptr;
    QHBoxLayout* chipsLayout_ = nullptr;
    QLabel* arrow_ = nullptr;
    QLabel* error_ = nullptr;
    QFrame* popup_ = nullptr;
    QListView* list_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    std::vector<QWidget*> chips_;
    bool updatingRows_ = false;
};
