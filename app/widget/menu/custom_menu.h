#pragma once

#include <QFrame>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

// A small card floated over the window at an anchor: a filter popup, a choice list. The
// card is a layer in the window's overlay host (the window itself when it has none), made
// at its anchor and pulled inside the window by its size hint. A click outside closes it
// and keeps the value the popup was editing, so reopening shows it; Esc, the popup's
// Cancel or Apply (hideOverlay) close it and drop the value. Focus moving into the card
// never closes it; the window losing activation does.
class CustomMenu : public QObject {
    Q_OBJECT
public:
    // Makes the popup body each time the menu opens; the body reads keptValue() to
    // resume an edit and calls setSelectedValue() and hideOverlay().
    using PopupBuilder = std::function<QWidget*(CustomMenu& menu)>;

    static constexpr int kCardPadding = 15;

    // A click on `anchor` (a button's click, or a mouse release) toggles the menu; it may be
    // null when the owner opens the menu itself (openAt).
    CustomMenu(QWidget* anchor, PopupBuilder popup, QObject* parent = nullptr);
    ~CustomMenu() override;

    bool isOpen() const { return bool(layer_); }
    // Opens at the anchor's top-left corner, or closes (dropping the kept value).
    void toggleOverlay();
    // Opens with the card's top-left at `at` in `relativeTo` (a header section's corner).
    void openAt(QWidget* relativeTo, QPoint at);
    // Closes and drops the kept value (Cancel, Apply, Esc).
    void hideOverlay();
    // Closes and keeps the value under edit (a click outside the card).
    void closeKeepingValue();

    const std::optional<QVariant>& keptValue() const { return keptValue_; }
    void setSelectedValue(QVariant value) { keptValue_ = std::move(value); }

    // The open card, or null.
    QFrame* card() const { return card_; }
    QWidget* anchor() const { return anchor_; }
    // Where a card of `size` goes for an anchor corner `at` in a window of `window`: at the
    // corner, or against the right or bottom edge when it would stick out there.
    static QPoint placeCard(QPoint at, QSize size, QSize window);

Q_SIGNALS:
    void opened();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close();
    void place();

    QPointer<QWidget> anchor_;
    PopupBuilder popup_;
    std::optional<QVariant> keptValue_;
    QPointer<QWidget> host_;
    QPointer<QWidget> window_;
    QPointer<QWidget> layer_;
    QPointer<QFrame> card_;
    QPoint at_;  // the anchor corner, in the host
};
