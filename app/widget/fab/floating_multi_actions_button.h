#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QShortcut;
class QVariantAnimation;

// One action of the floating menu; its id is the entry's test id.
struct ActionData {
    QString id;
    char16_t icon = 0;  // a Material Icons glyph
    QString label;
    QColor backgroundColour = KitColors::kBorder;
    QColor foregroundColour = KitColors::kText;
    std::function<void()> onTap;
};

// A round pink button with a glyph: the single action, the menu's opener and its close.
class FabRoundButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 56;
    FabRoundButton(const QString& testId, char16_t glyph, QWidget* parent);
    QSize sizeHint() const override { return {kSize, kSize}; }
    // The opener's look while the menu opens: 1 → 0.7 scale, opaque → clear.
    void setLook(double scale, double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    char16_t glyph_;
    double scale_ = 1;
    double opacity_ = 1;
};

// One fanned-out action: a pill with the action's icon and label.
class FabActionEntry : public QAbstractButton {
    Q_OBJECT
public:
    FabActionEntry(const ActionData& action, QWidget* parent);
    QSize sizeHint() const override;
    void setProgress(double progress);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ActionData action_;
    double progress_ = 0;
};

// The floating action area at the bottom right of a page. One action is a single round
// button; several are a round button that fans them out upwards over a dark scrim. The
// leading widget (the help button) sits at the bottom left. It lies over the whole page
// and takes clicks only on its own parts while the menu is closed. Enter or Space on
// the opener opens the menu, Esc closes it.
class FloatingMultiActionsButton : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::vector<ActionData> actions;
        QWidget* leading = nullptr;  // taken
    };

    static constexpr int kMargin = 16;       // of the slot from the page's right and bottom
    static constexpr int kLeadingLeft = 30;  // of the leading widget from the slot's left
    static constexpr int kEntryStep = 64;
    static constexpr int kEntryInset = 4;
    static constexpr int kDurationMs = 250;

    explicit FloatingMultiActionsButton(Options options, QWidget* parent = nullptr);
    ~FloatingMultiActionsButton() override;

    // Another list of actions (the leading widget stays); the menu closes.
    void setActions(std::vector<ActionData> actions);
    const std::vector<ActionData>& actions() const { return options_.actions; }

    bool isOpen() const { return open_; }
    // Opens or closes the menu.
    void toggle();
    // The animation's value: 0 closed, 1 open (what each frame sets).
    double progress() const { return progress_; }
    void setProgress(double progress);
    // The slot the buttons are placed in, in this widget's coordinates.
    QRect actionBox() const;
    const std::vector<FabActionEntry*>& entries() const { return entries_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildActions();
    void place();
    void setOpen(bool open);

    Options options_;
    FabRoundButton* single_ = nullptr;
    FabRoundButton* opener_ = nullptr;
    FabRoundButton* closer_ = nullptr;
    std::vector<FabActionEntry*> entries_;
    QVariantAnimation* animation_ = nullptr;
    QShortcut* escape_ = nullptr;
    double progress_ = 0;
    bool open_ = false;
};
