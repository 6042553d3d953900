#pragma once

#include <QColor>
#include <QLabel>

#include <optional>

// A full-width coloured message box.
class WarningLabel : public QLabel {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> testId;
        QString text;
        QColor color;
        std::optional<QColor> backgroundColor;  // the colour at alpha 0.1 when absent
        std::optional<Qt::Alignment> textAlign;
    };

    explicit WarningLabel(Options options, QWidget* parent = nullptr);

    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
};
