#pragma once

#include <QString>

// The toolbar's one editing operation: wraps the selection (each of its lines) in an
// opening and a closing marker, or takes the markers off again when the selection (the
// line) already begins with the one and ends with the other.
class MarkdownFormatter {
public:
    // A selection as the editor keeps it: where it was started (base) and where it ends
    // (extent); both -1 when the editor has none.
    struct Selection {
        int base = -1;
        int extent = -1;
        bool isValid() const { return base >= 0 && extent >= 0; }
        bool isCollapsed() const { return base == extent; }
        int start() const { return qMin(base, extent); }
        int end() const { return qMax(base, extent); }
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    struct Edit {
        QString text;
        Selection selection;  // invalid when the extent fell before the text
    };

    // Without a valid selection the markers go at the end of the text. A collapsed
    // selection ends between the two markers; any other keeps its base and moves its
    // extent by what the markers added or took away.
    static Edit wrap(const QString& text, Selection selection, const QString& left, const QString& right);

private:
    // One line (or a one-line selection): the replacement and the change of its length.
    static QString wrapLine(const QString& line, const QString& left, const QString& right, int& shift);
};
