#pragma once

#include "app/model/device.h"
#include "app/widget/theme/kit_colors.h"

#include <QAbstractButton>
#include <QColor>
#include <QPoint>
#include <QWidget>

#include <array>
#include <optional>

class QKeyEvent;
class QVariantAnimation;

// One usage type's card: its title and subtitle in its colour, the extras as markdown and
// its picture faint in the lower right corner. A checkable button, so screen readers
// name it by its title and tell whether it is the chosen one.
class SetupDeviceUsageCard : public QAbstractButton {
    Q_OBJECT
public:
    SetupDeviceUsageCard(DeviceUsageType type, QWidget* parent = nullptr);

    DeviceUsageType type() const { return type_; }
    // The height the card needs at `width`.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    void retranslate();

    static QColor colour(DeviceUsageType type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString extras() const;

    DeviceUsageType type_;
};

// Who uses this computer, as three cards paged side by side: each page 75 % of the
// width, the edges faded out, chevrons over the edges (greyed at the ends) and a dot
// per type below. The arrow keys, the chevrons, the dots, a click on a card and a drag
// all choose; the cards then slide to the chosen one.
class SetupDeviceUsageCards : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kPageShare = 0.75;
    static constexpr qreal kFadeShare = 0.10;
    static constexpr int kPageMs = 300;
    static constexpr int kChevronSize = 34;
    static constexpr int kTypeCount = 3;
    static inline const QColor kGreyed = KitColors::kBorder;

    explicit SetupDeviceUsageCards(DeviceUsageType selected, QWidget* parent = nullptr);

    DeviceUsageType selected() const { return selected_; }
    // Shows `type` as the chosen one and slides to its page; tells nobody.
    void setSelected(DeviceUsageType type);
    // The cards' position in pages (0 shows the first card in the middle).
    qreal pagePosition() const { return position_; }
    SetupDeviceUsageCard* card(DeviceUsageType type) const { return cards_[std::size_t(type)]; }
    QAbstractButton* previousButton() const { return previous_; }
    QAbstractButton* nextButton() const { return next_; }
    QAbstractButton* dot(DeviceUsageType type) const { return dots_[std::size_t(type)]; }
    // Whether a chevron is drawn greyed (no page that way).
    bool previousGreyed() const { return selected_ == DeviceUsageType::ONLY_PARENT; }
    bool nextGreyed() const { return selected_ == DeviceUsageType::MIXED; }
    void retranslate();

Q_SIGNALS:
    // A person chose a type (the arrow keys, a chevron, a dot, a card or a drag).
    void chosen(DeviceUsageType type);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool cardKeyPressed(QKeyEvent* event);
    void choose(int page);
    void step(int by);
    void slideTo(qreal page);
    void setPosition(qreal position);
    void placeCards();
    void refreshLooks();

    DeviceUsageType selected_;
    qreal position_ = 0;
    QWidget* viewport_ = nullptr;
    std::array<SetupDeviceUsageCard*, kTypeCount> cards_{};
    std::array<QAbstractButton*, kTypeCount> dots_{};
    QAbstractButton* previous_ = nullptr;
    QAbstractButton* next_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
    // A drag of the cards: where it started and the position then.
    std::optional<QPoint> pressedAt_;
    qreal positionAtPress_ = 0;
    bool dragging_ = false;
};
