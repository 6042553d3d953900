#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QToolButton;
class QVBoxLayout;

// The main screens' side column: the side menu a factory draws for the current route and
// account, and the toggle at its top right that folds it to its icons and back.
class SideMenuColumn : public QWidget {
public:
    // What the side menu is given each time it is drawn.
    struct Menu {
        QString accountId;
        bool isSuperAdmin = false;
        bool collapsed = false;
        QString selectedRoute;
    };
    using MakeMenu = std::function<QWidget*(const Menu& menu, QWidget* parent)>;

    static constexpr int kExpandedWidth = 268;
    static constexpr int kCollapsedWidth = 96;

    SideMenuColumn(MakeMenu makeMenu, QWidget* parent = nullptr);

    // Draws the menu anew for this account and route (the folded state is the column's own).
    void draw(const QString& accountId, bool isSuperAdmin, const QString& selectedRoute);
    void toggle();
    bool collapsed() const { return collapsed_; }
    QWidget* menu() const { return menu_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeToggle();

    MakeMenu makeMenu_;
    bool collapsed_ = false;
    Menu shown_;
    QVBoxLayout* layout_ = nullptr;
    QToolButton* toggle_ = nullptr;
    QPointer<QWidget> menu_;
};
