#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class KsIconButton;
class ProgressButton;

// The bar under the markdown editor: bold, italic and link on the left, Done on the
// right. Every button is reached with Tab.
class MarkdownToolbarNew : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> bold;
        std::function<void()> italic;
        std::function<void()> link;
        std::function<void()> done;
    };

    MarkdownToolbarNew(std::optional<QColor> color, Actions actions, QWidget* parent = nullptr);

    KsIconButton* boldButton() const { return bold_; }
    KsIconButton* italicButton() const { return italic_; }
    KsIconButton* linkButton() const { return link_; }
    ProgressButton* doneButton() const { return done_; }

    static constexpr int kHeight = 40;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    KsIconButton* bold_ = nullptr;
    KsIconButton* italic_ = nullptr;
    KsIconButton* link_ = nullptr;
    ProgressButton* done_ = nullptr;
};
