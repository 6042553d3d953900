#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <vector>

// The frame of a side-column card of things that wait for a parent: one waiting item is
// shown as its own card so the parent decides in place; several are counted on one card
// that leads to the page listing them; none take no space. A subclass builds the single
// item's card and opens the page.
class ApprovalSideCard : public QWidget {
    Q_OBJECT
public:
    // The counting card's look and its texts' page (its title carries the count).
    struct CountCard {
        QColor color;
        char16_t icon = 0;
        QString locPage;
        QString subtitleKey;
    };

protected:
    ApprovalSideCard(CountCard countCard, QWidget* parent);

    // Takes the new waiting list; builds again only when it changed.
    template <class Item>
    void replaceWaiting(std::vector<Item>& held, std::vector<Item> next) {
        if (next == held && (content_ || next.empty())) return;
        held = std::move(next);
        rebuild(held.size());
    }

    // The card of the only waiting item, parented to this frame.
    virtual QWidget* buildSingle() = 0;
    // Opens the page that lists every waiting item.
    virtual void openAll() = 0;

private:
    void rebuild(std::size_t waitingCount);

    CountCard countCard_;
    QWidget* content_ = nullptr;
};
