#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts Xvfb in `xvfb` on a display number it picks itself, with one screen per entry
// of `screens` ("1280x800x24") and no TCP listener. Returns the display (":N"), or an
// empty string when the server did not start; the caller stops it.
QString startPrivateXServer(QProcess& xvfb, const QStringList& screens);
