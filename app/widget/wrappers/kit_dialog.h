#pragma once

#include <QDialog>
#include <QMargins>

// The kit's dialog around one content widget: a surface with corners rounded by 16,
// the content inset by `padding`, at most 620 wide and 80 % of its screen's height.
class KitDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 620;
    static constexpr qreal kMaxHeightShare = 0.8;
    static constexpr qreal kCornerRadius = 16;

    // `screenContext` is the widget whose window it opens over (its parent); without
    // one it measures the primary screen.
    KitDialog(QWidget* content, QWidget* screenContext, const QMargins& padding);

    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_ = nullptr;
};
