#pragma once

#include "app/model/activity.h"
#include "app/model/avatar.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class NetworkPicture;
class QLabel;

// What the activity and template cards share.
namespace ActivityCardParts {

// The given avatars whose "avat_" smart id is in `smartIds`, in the given order.
std::vector<Avatar> assigneesOf(const std::vector<Avatar>& avatars, const QStringList& smartIds);
// Ticked and all items of a checklist.
std::pair<int, int> checklistProgress(const ActivityInstance& content);
bool hasConsequences(const Activity& activity);

// The row of the first assignee's picture and name and "+N other"; null when none.
QWidget* assigneesRow(const std::vector<Avatar>& assignees, QWidget* parent);
// A one-line text with an ellipsis when it does not fit.
QLabel* elidedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
// At most two lines, the second ending in an ellipsis when the text needs more.
QLabel* twoLineLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);

}  // namespace ActivityCardParts

// A card of a list: one focusable item with a rounded frame; Enter, Space or a click on
// the frame opens it; its buttons follow it by Tab.
class ActivityCardFrame : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor border;
        qreal radius = 16;
    };

    ActivityCardFrame(Look look, std::function<void()> onOpen, QWidget* parent = nullptr);

    void setLook(Look look);
    void setOnOpen(std::function<void()> onOpen);
    const Look& look() const { return look_; }
    // Opens the card as Enter does; false when it has nothing to open.
    bool open();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Look look_;
    std::function<void()> onOpen_;
};

// The picture of a card without retries: the placeholder icon, a built-in picture to
// cover, or a network one with the loading mark and the broken-image icon; greyed, under
// the approval veil, with the blue calendar badge in its corner as asked.
class ActivityCardPicture : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> reference;
        int side = 48;  // 0: the width the layout gives
        qreal radius = 8;
        int placeholderGlyph = 24;
        int brokenGlyph = 32;
        bool grey = false;
        bool veil = false;
        bool calendarBadge = false;
        std::optional<int> height;  // a taller picture than wide (the child's template card)
    };

    explicit ActivityCardPicture(Options options, QWidget* parent = nullptr);

    const Options& options() const { return options_; }
    bool showsCalendarBadge() const { return options_.calendarBadge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    NetworkPicture* network_ = nullptr;
};
