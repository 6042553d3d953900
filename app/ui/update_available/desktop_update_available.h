#pragma once

#include <QString>
#include <QWidget>

// The corner note of the desktop shell with the running version. It lets taps through
// to what lies beneath.
class DesktopUpdateAvailable : public QWidget {
    Q_OBJECT
public:
    explicit DesktopUpdateAvailable(QString version, QWidget* parent = nullptr);

    const QString& version() const { return version_; }

private:
    QString version_;
};
