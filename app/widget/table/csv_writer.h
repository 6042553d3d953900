#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Lines of texts as CSV: fields joined by ",", lines by CR LF with none after the last,
// a field quoted only when it holds a comma, CR, LF or double quote or begins or ends
// with a blank (quotes inside doubled). A field that a spreadsheet would run as a
// formula ("=", "+", "-", "@", tab or CR first) gets a leading "'" unless it is a number.
class CsvWriter {
public:
    static QString field(const QString& text);
    static QString write(const std::vector<QStringList>& lines);
    // UTF-8 without a byte-order mark.
    static QByteArray bytes(const std::vector<QStringList>& lines) { return write(lines).toUtf8(); }
    // The proposed file name with the characters file systems refuse replaced by "-".
    static QString cleanFileName(QString name);
};
