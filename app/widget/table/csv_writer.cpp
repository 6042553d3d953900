/*
 * Turns rows of text into CSV for spreadsheets. write() passes each cell through field(), which
 * first guards would-be formulas with the help of the two local functions and then quotes what
 * needs it. No state is kept between calls.
 */
#include "app/widget/table/csv_writer.h"

using namespace Qt::StringLiterals;

namespace {

bool csvLooksLikeNumber(const QString& text) {
    bool ok = false;
    text.toDouble(&ok);
    return ok && !text.trimmed().isEmpty();
}

bool csvStartsFormula(const QString& text) {
    // A lone dash is the usual "no value", never a formula.
    if (text.isEmpty() || text == u"-"_s) return false;
    const QChar first = text.front();
    if (first == u'\t' || first == u'\r') return !csvLooksLikeNumber(text);
    // Spreadsheets skip leading blanks and line feeds before they look for a formula.
    qsizetype at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\n')) ++at;
    if (at == text.size()) return false;
    const QChar c = text[at];
    const bool formula = c == u'=' || c == u'+' || c == u'-' || c == u'@';
    // "-5" parses as a number and stays as it is; "-5+3" does not and is guarded.
    return formula && !csvLooksLikeNumber(text);
}

}  // namespace

QString CsvWriter::field(const QString& text) {
    // The guard goes on before the quoting tests, so the apostrophe ends up inside the quotes:
    // =A1,B1 becomes "'=A1,B1".
    const QString value = csvStartsFormula(text) ? u'\'' + text : text;
    const bool quoted = value.contains(u',') || value.contains(u'\n') || value.contains(u'\r') ||
                        value.contains(u'"') || (!value.isEmpty() && (value.front() == u' ' || value.back() == u' '));
    if (!quoted) return value;
    QString escaped = value;
    escaped.replace(u'"', u"\"\""_s);
    return u'"' + escaped + u'"';
}

QString CsvWriter::write(const std::vector<QStringList>& lines) {
    QString out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += u"\r\n"_s;
        const QStringList& line = lines[i];
        for (qsizetype f = 0; f < line.size(); ++f) {
            if (f > 0) out += u',';
            out += field(line[f]);
        }
    }
    return out;
}

QString CsvWriter::cleanFileName(QString name) {
    for (QChar c : u"<>:\"/\\|?*"_s) name.replace(c, u'-');
    return name;
}
