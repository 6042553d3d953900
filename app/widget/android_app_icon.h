#pragma once

#include "app/model/mobile_application.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class NetworkPicture;

// The icon of an Android application, by its package id, from the service's catalogue;
// a neutral Android placeholder until the entry is known, and when there is none, it is
// not usable, it has no icon or its picture fails.
class AndroidAppIcon : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // The catalogue entry of a package; all views of one package share one read.
        std::function<QCoro::Task<std::optional<AndroidAppInfo>>(QString packageId)> appInfo;
    };
    enum class Shown { placeholder, loading, picture };

    AndroidAppIcon(Dependencies dependencies, QString packageName, qreal size, QWidget* parent = nullptr);

    Shown shown() const;
    // The picture as kept: decoded at the drawn size in device pixels.
    const QImage& picture() const { return picture_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showEntry(const std::optional<AndroidAppInfo>& info);
    void pictureChanged();

    QString packageName_;
    qreal size_;
    NetworkPicture* network_ = nullptr;
    QImage picture_;
};
