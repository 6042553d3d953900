/*
 * Adds or removes markers around a selection by computing a new text and a new selection, without
 * touching an editor. wrap() cuts out the selected part, passes it whole or line by line to
 * wrapLine(), and uses the summed change in length to move the selection's extent.
 */
#include "app/widget/markdown/markdown_formatter.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString MarkdownFormatter::wrapLine(const QString& line, const QString& left, const QString& right, int& shift) {
    const int markers = int(left.size() + right.size());
    // Only markers that enclose the line come off: a snake_case word keeps its
    // underscores and is wrapped like any other.
    if (markers > 0 && line.size() >= markers && line.startsWith(left) && line.endsWith(right)) {
        // The caller's running total goes down or up, so several lines add into one shift.
        shift -= markers;
        return line.mid(left.size(), line.size() - markers);
    }
    shift += markers;
    return left + line + right;
}

MarkdownFormatter::Edit MarkdownFormatter::wrap(const QString& text, Selection selection, const QString& left,
                                                const QString& right) {
    if (!selection.isValid() || selection.end() > text.size())
        selection = Selection{int(text.size()), int(text.size())};
    const QString selected = text.mid(selection.start(), selection.end() - selection.start());
    int shift = 0;
    QString replacement;
    if (!selected.contains(u'\n')) {
        replacement = wrapLine(selected, left, right, shift);
    } else {
        // Each line is toggled by itself, and blank lines stay as they are instead of getting
        // markers around nothing.
        QStringList lines = selected.split(u'\n');
        for (QString& line : lines)
            if (!line.trimmed().isEmpty()) line = wrapLine(line, left, right, shift);
        replacement = lines.join(u'\n');
    }
    Edit edit;
    edit.text = text.left(selection.start()) + replacement + text.mid(selection.end());
    if (selection.isCollapsed()) {
        const int at = selection.start() + int(left.size());
        edit.selection = Selection{at, at};
    } else {
        // Wrapping "hello" from 0 to 5 in "**" moves the extent to 9; doing it again brings it
        // back to 5.
        const int extent = selection.extent + shift;
        const int size = int(edit.text.size());
        edit.selection = extent < 0 ? Selection{} : Selection{qMin(selection.base, size), qMin(extent, size)};
    }
    return edit;
}
