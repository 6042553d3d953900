#include "tests/host/lock/private_x_server.h"

using namespace Qt::StringLiterals;

QString startPrivateXServer(QProcess& xvfb, const QStringList& screens) {
    // -displayfd: Xvfb picks a free display number and writes it once it accepts clients.
    QStringList arguments{u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s};
    for (qsizetype i = 0; i < screens.size(); ++i) arguments << u"-screen"_s << QString::number(i) << screens[i];
    xvfb.start(u"Xvfb"_s, arguments);
    if (!xvfb.waitForStarted(10000)) return {};
    while (!xvfb.canReadLine() && xvfb.waitForReadyRead(10000)) {}
    const QString number = QString::fromLatin1(xvfb.readLine()).trimmed();
    return number.isEmpty() ? QString() : u":"_s + number;
}
