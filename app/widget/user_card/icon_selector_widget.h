#pragma once

#include "app/widget/user_card/icon_selector_grid.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;

// Lets a parent give a mode or an application category one of the fixed icons and (for
// modes) one of the fill colours. INLINE is the chooser itself; POPUP is the current icon
// in a circle with a pencil badge that opens the chooser in a panel. The circle shows the
// caller's values: the caller gives the reported choice back with `setValue`.
class IconSelectorWidget : public QWidget {
    Q_OBJECT
public:
    using Options = IconSelectorGrid::Options;

    static constexpr int kCircle = 100;
    static constexpr int kBadgeRadius = 16;

    explicit IconSelectorWidget(Options options, QWidget* parent = nullptr);

    void setValue(qint64 icon, std::optional<QColor> bgColor);
    const Options& options() const { return options_; }
    // The chooser: the inline one, or the one of the open panel (null when none is open).
    IconSelectorGrid* grid() const { return viewType() == IconSelectorViewType::INLINE ? inline_ : panel_.data(); }
    QAbstractButton* editBadge() const { return badge_; }
    // Opens the chooser's panel (what the badge does).
    void openPanel();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    IconSelectorViewType viewType() const { return options_.viewType; }

    Options options_;
    IconSelectorGrid* inline_ = nullptr;
    QPointer<IconSelectorGrid> panel_;
    QAbstractButton* badge_ = nullptr;
};
