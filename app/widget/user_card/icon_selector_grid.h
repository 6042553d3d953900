#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

// INLINE puts the chooser into the caller's page and reports every choice at once;
// POPUP shows the current icon and opens the chooser in a panel that reports on Apply.
enum class IconSelectorViewType { INLINE, POPUP };

// What the selector reports: the fill colour (the given one when colours are not
// offered) and the icon's stored code point.
struct IconChoice {
    std::optional<QColor> color;
    qint64 icon = 0;
    friend bool operator==(const IconChoice&, const IconChoice&) = default;
};

// The cells of the chooser in one model: the colour cells (when offered) and then the
// icon cells. A cell is marked when it is the chosen one.
class IconSelectorModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, ColorRole, GlyphRole, SelectedRole, TidRole };
    enum class Kind { color, icon };

    IconSelectorModel(bool showColors, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int colorRows() const { return showColors_ ? colorCount() : 0; }
    static int colorCount();
    static int iconCount();
    Kind kindAt(int row) const { return row < colorRows() ? Kind::color : Kind::icon; }
    // The row of the n-th colour or icon.
    int colorRow(int n) const { return n; }
    int iconRow(int n) const { return colorRows() + n; }

    void setSelection(std::optional<QColor> color, std::optional<int> iconIndex);

private:
    bool showColors_;
    std::optional<QColor> color_;
    std::optional<int> iconIndex_;
};

// A grid view of part of the chooser's model, six cells a row: arrows move, Enter and
// Space choose the current cell, as a click does.
class IconSelectorGridView : public QListView {
    Q_OBJECT
public:
    explicit IconSelectorGridView(QWidget* parent = nullptr);
    // Shows only the rows in [first, first + count) of the model.
    void showRows(int first, int count);
    int shownRows() const { return count_; }
    // The cell side that makes six cells fill the width.
    int cellSide() const;

Q_SIGNALS:
    void chosen(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void fitToWidth();
    int first_ = 0;
    int count_ = 0;
};

// The chooser: in POPUP form a title and a close icon, then a preview of the chosen pair,
// the colour rows (when offered), a divider and the icon rows, and in POPUP form Cancel
// and Apply under them. The chosen pair starts as the caller's values.
class IconSelectorGrid : public QWidget {
    Q_OBJECT
public:
    struct Options {
        qint64 icon = 0;
        std::optional<QColor> iconColor;  // white when absent
        std::optional<QColor> bgColor;
        std::optional<QColor> borderColor;  // white when absent
        bool showColors = true;
        IconSelectorViewType viewType = IconSelectorViewType::INLINE;
        std::function<void(const IconChoice&)> onChanged;
    };

    explicit IconSelectorGrid(Options options, QWidget* parent = nullptr);

    IconChoice choice() const { return {selectedColor_, selectedIcon_}; }
    IconSelectorModel& model() const { return *model_; }
    IconSelectorGridView* colorView() const { return colorView_; }
    IconSelectorGridView* iconView() const { return iconView_; }

    // A tap on a cell (what a click, Enter or Space on it does).
    void chooseColor(int n);
    void chooseIcon(int n);

private:
    void choose(const QModelIndex& index);
    void changed();
    // Closes the panel this chooser is shown in, when it is still shown.
    void closePanel();

    Options options_;
    qint64 selectedIcon_ = 0;
    std::optional<QColor> selectedColor_;
    IconSelectorModel* model_ = nullptr;
    IconSelectorGridView* colorView_ = nullptr;
    IconSelectorGridView* iconView_ = nullptr;
    QWidget* preview_ = nullptr;
};
