#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

// A counter on a card: a white pill tinted with its circle colour, holding the count in
// a filled circle and a label beside it. It only shows; a tap does nothing. The count's
// circle is named "tid_" + label + "_" + count for the UI tests.
class CardOutlinedButton : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QColor circleColor;
        QColor labelColor;
        qint64 count = 0;
        QString label;
    };

    static constexpr int kCircle = 20;

    explicit CardOutlinedButton(Options options, QWidget* parent = nullptr);

    qint64 count() const { return options_.count; }
    const QString& label() const { return options_.label; }
    // Shows another count (the circle's name follows it).
    void setCount(qint64 count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyCount();

    Options options_;
    QWidget* circle_ = nullptr;
    QLabel* labelText_ = nullptr;
};
