#pragma once

#include <QWidget>

// The browser page that completes a desktop's Google sign-in. Only names itself until its screen is built.
class DesktopGoogleLoginView : public QWidget {
    Q_OBJECT
public:
    explicit DesktopGoogleLoginView(QString uuid, QWidget* parent = nullptr);

    const QString& uuid() const { return uuid_; }

private:
    QString uuid_;
};
