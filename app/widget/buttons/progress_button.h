#pragma once

#include "app/widget/theme/button_style.h"

#include <QAbstractButton>
#include <QIcon>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The standard button of nearly every screen and dialog: a raised button in one of
// the named styles that shows a spinner while its asynchronous action runs and
// ignores presses meanwhile. Its options are fixed at construction; only the caller's
// busy flag changes later.
class ProgressButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> testId;
        std::function<void()> onPressed;
        std::function<QCoro::Task<void>()> onPressedAsync;
        std::optional<ButtonStyle> style;
        std::optional<ElevatedButtonStyle> buttonStyle;  // when no style is given
        std::optional<TextStyle> textStyle;              // when no style is given
        std::optional<QString> text;
        bool busy = false;
        std::optional<QString> busyText;
        QIcon image;                   // a picture before the label
        std::optional<char16_t> icon;  // a Material Icons glyph before the label
        std::optional<QColor> spinnerColor;
        std::optional<int> height;  // 46 when not given
        std::optional<int> width;
        std::optional<QString> tooltip;
        QWidget* child = nullptr;      // replaces the whole content; taken over
        QWidget* busyChild = nullptr;  // shown instead while busy; taken over
        bool keepFontSize = false;
        int iconSize = 22;
    };

    static constexpr int kDefaultHeight = 46;

    explicit ProgressButton(Options options, QWidget* parent = nullptr);
    ~ProgressButton() override;

    // The caller's busy flag; the button's own one is kept.
    void setBusy(bool busy);
    // Another label (a label that follows what is typed).
    void setLabel(const QString& text);
    // Shown busy: the caller's flag or a running action.
    bool isBusy() const { return options_.busy || ownBusy_; }
    int buttonHeight() const { return size_; }
    // The label's style after fitting it to the height.
    TextStyle labelStyle() const;
    // The label shown now (the busy text while busy, when there is one).
    QString shownText() const;
    // The spinner's turn, advanced while busy; a test moves it by hand.
    void advanceSpinner();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void press();
    void setOwnBusy(bool busy);
    void updateSpinner();
    // Shows the given content widget for the state, or none when the button paints it.
    void updateContent();
    QWidget* shownChild() const;
    ElevatedButtonStyle effectiveButtonStyle() const;
    std::optional<QColor> labelColor() const;
    int gap() const;

    Options options_;
    int size_;
    bool ownBusy_ = false;
    int spinnerTimer_ = 0;
    int spinnerAngle_ = 0;
};
