#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <optional>

// Captures the area it is bound to (the whole web application under the harness) as PNG.
class ScreenshotController {
public:
    void bind(QWidget* boundary) { boundary_ = boundary; }
    QWidget* boundary() const { return boundary_; }
    // None when nothing is bound, the area is gone or has no size.
    std::optional<QByteArray> capturePng() const;

private:
    QPointer<QWidget> boundary_;
};
