#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

class QLabel;

// The sign-in pages' background: a vertical gradient in the theme's gradient colours with the
// dots picture at the top right, an optional header (back button, logo, a widget on the
// right) and the page's content filling the rest.
class GradientPage : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onBackPressed;
        QWidget* rightWidget = nullptr;
        bool showHeader = false;
    };

    static constexpr int kSideBoxWidth = 58;
    static constexpr qreal kLogoWidthShare = 0.536;

    GradientPage(QWidget* content, Options options, QWidget* parent = nullptr);

    // The header row, or nullptr when none is shown.
    QWidget* header() const { return header_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* header_ = nullptr;
    QLabel* logo_ = nullptr;
    QPixmap dots_;
};
