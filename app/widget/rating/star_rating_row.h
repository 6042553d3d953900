#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QAbstractButton;

// Five star buttons in a row: star k is filled while k is at most the rating. Each is a
// button named for a screen reader ("n stars"), Left and Right move between them, and
// pressing one (click, Space or Enter) reports its number; the owner sets the rating.
class StarRatingRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int size = 24;
        QColor color;
        QString idPrefix;    // star k is "<idPrefix>k"
        QString nameFormat;  // "{} stars": the accessible name, {} the number
        std::function<void(int stars)> onPressed;
    };

    explicit StarRatingRow(Options options, QWidget* parent = nullptr);

    int rating() const { return rating_; }
    // Fills the first `stars` stars (0 to 5).
    void setRating(int stars);
    QAbstractButton* star(int number) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintStars();

    Options options_;
    int rating_ = 0;
    std::array<QAbstractButton*, 5> stars_{};
};
