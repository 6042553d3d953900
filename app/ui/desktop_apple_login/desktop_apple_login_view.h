#pragma once

#include <QWidget>

// The browser page that completes a desktop's Apple sign-in. Only names itself until its screen is built.
class DesktopAppleLoginView : public QWidget {
    Q_OBJECT
public:
    explicit DesktopAppleLoginView(QString uuid, QWidget* parent = nullptr);

    const QString& uuid() const { return uuid_; }

private:
    QString uuid_;
};
