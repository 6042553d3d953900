/*
 * Writes console lines as UTF-8 and flushes after each one, so a reader at a pipe's other end is
 * not kept waiting.
 */
#include "app/automation/automation_console.h"

#include <QDebug>

#include <cstdio>

void AutomationConsole::print(const QString& line) {
    const QByteArray utf8 = line.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), stdout);
    std::fflush(stdout);
}

void AutomationConsole::severe(const QString& logger, const QString& message) {
    qCritical().noquote() << logger + QStringLiteral(": ") + message;
}
