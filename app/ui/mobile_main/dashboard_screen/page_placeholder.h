#pragma once

#include "platform/value/value.h"

#include <QString>
#include <QWidget>

// The stand-in for a page of the parent shell that is not built yet: it names its route
// (and shows the arguments the page would get), so a link to it still lands somewhere.
class PagePlaceholder : public QWidget {
    Q_OBJECT
public:
    PagePlaceholder(QString route, platform::Value arguments, QWidget* parent = nullptr);

    const QString& route() const { return route_; }
    const platform::Value& arguments() const { return arguments_; }

private:
    QString route_;
    platform::Value arguments_;
};
