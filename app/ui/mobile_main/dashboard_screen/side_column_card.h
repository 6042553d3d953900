#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QLabel;

// One card of the home page's side column: an icon and a bold title in the card's
// colour family, a bold line under it, the whole box one button (Enter, Space, click)
// named by its title. The warnings and the approval summaries share it.
class SideColumnCard : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        QColor color;
        char16_t icon = 0;
        QString title;
        QString subtitle;
        QString titleTestId;
    };

    explicit SideColumnCard(Options options, QWidget* parent = nullptr);

    QString title() const { return options_.title; }
    QString subtitle() const { return options_.subtitle; }
    QColor color() const { return options_.color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setSubtitleText(const QString& text);

    Options options_;
    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    bool hovered_ = false;
};
