#pragma once

#include <QColor>
#include <QString>

class QWidget;
class WarningLabel;

// A note or message of the schedule dialog: its text in a box tinted with `color`, named
// `id`. It stays as tall as its wrapped lines at the width it is given: a scroll area
// sizes its content for the width before its scroll bar shows, one line short at times.
WarningLabel* makeScheduleNote(const QString& id, const QString& text, const QColor& color, QWidget* parent);
