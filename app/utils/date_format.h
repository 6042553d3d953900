#pragma once

#include <QDateTime>
#include <QString>

#include <memory>


// A date formatter of the standard date-format library (Unicode date-field
// patterns) for one language. "j" and "jm" are skeletons: they give the language's
// own hour and hour-with-minute forms (12- or 24-hour).
class DateFormat {
public:
    DateFormat(const QString& pattern, const QString& languageCode);
    ~DateFormat();
    DateFormat(const DateFormat&) = delete;
    DateFormat& operator=(const DateFormat&) = delete;

    // The calendar fields of the date-time in its own zone, as the pattern asks.
    QString format(const QDateTime& dateTime) const;
    // The pattern actually used (a skeleton resolved for the language).
    QString pattern() const;
    const QString& languageCode() const { return language_; }

    // Whether the language writes the hour with am/pm.
    static bool usesAmPm(const QString& languageCode);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    QString language_;
};

// The formatter for a pattern in a language, built on first request and kept until
// the process ends (the same object on every later request).
std::shared_ptr<const DateFormat> getDateFormat(const QString& pattern, const QString& languageCode);

// The code of the selected interface language (en, uk, es, pt, de, fr, fi, ja), in
// which dates and times are formatted.
QString appLanguageCode();
