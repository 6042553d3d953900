#pragma once

#include "app/widget/table/custom_duration.h"
#include "app/widget/table/filter_popup_parts.h"

#include <QMetaType>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class CustomMenu;
class QLabel;
class QLineEdit;
class QRadioButton;

// The duration filter of a column: a unit (ANY is no filter) and a range of whole units.
// It resumes the value its menu keeps, else the column's entry, else 1-2 ANY.
class DurationPopup : public QWidget {
    Q_OBJECT
public:
    using Apply = FilterPopupApply;

    DurationPopup(QString label, std::optional<TableFilterEntry> current, Apply apply, CustomMenu& menu,
                  QWidget* parent = nullptr);

    const CustomDuration& selectedDuration() const { return selected_; }
    const std::optional<QString>& error() const { return error_; }
    // Validates and, when valid, applies (no entry for ANY) and closes the menu.
    void onApply();

private:
    void setSelected(CustomDuration duration);
    void refresh();

    QString label_;
    Apply apply_;
    CustomMenu& menu_;
    CustomDuration selected_;
    std::optional<QString> error_;
    std::vector<QRadioButton*> units_;
    QWidget* fields_ = nullptr;
    QLineEdit* min_ = nullptr;
    QLineEdit* max_ = nullptr;
    QLabel* errorLabel_ = nullptr;
};

Q_DECLARE_METATYPE(CustomDuration)
