#pragma once

#include "app/widget/theme/text_style.h"
#include "app/widget/url_opener.h"

#include <QLabel>
#include <QUrl>

#include <optional>

// An underlined, selectable web link. A click opens the address (only web and mail
// addresses); Ctrl+C, while it has the focus, copies the whole text.
class Link : public QLabel {
    Q_OBJECT
public:
    Link(const QString& text, const QUrl& url, std::optional<TextStyle> style = std::nullopt,
         UrlOpener::Launcher launcher = {}, QWidget* parent = nullptr);

    QUrl url() const { return url_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QUrl url_;
    UrlOpener::Launcher launcher_;
    QPoint pressedAt_;
};
