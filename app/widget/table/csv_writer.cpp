#include "app/widget/table/csv_writer.h"

using namespace Qt::StringLiterals;

namespace {

bool csvLooksLikeNumber(const QString& text) {
    bool ok = false;
    text.toDouble(&ok);
    return ok && !text.trimmed().isEmpty();
}

bool csvStartsFormula(const QString& text) {
    if (text.isEmpty()) return false;
    const QChar first = text.front();
    const bool formula =
        first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
    return formula && !csvLooksLikeNumber(text);
}

}  // namespace

QString CsvWriter::field(const QString& text) {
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
