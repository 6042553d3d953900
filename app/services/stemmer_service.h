#pragma once

#include <QString>
#include <QStringList>

#include <memory>

struct sb_stemmer;

// Turns a text into the sorted set of its English word stems (Snowball's English
// stemmer, Porter2 with its exceptional forms), as the picture gallery tags pictures.
// One stemmer per process state; UI thread only, because the stemmer keeps working
// memory between calls.
class StemmerService {
public:
    StemmerService();
    ~StemmerService();
    StemmerService(const StemmerService&) = delete;
    StemmerService& operator=(const StemmerService&) = delete;

    static StemmerService& instance();

    // The distinct stems longer than one character, ascending by character code.
    // Full stops, commas, brackets and parentheses are dropped; other punctuation
    // stays attached to its word.
    QStringList stem(const QString& text);

    // One lower-cased word's stem.
    QString stemWord(const QString& word);

private:
    struct Free {
        void operator()(sb_stemmer* stemmer) const;
    };
    std::unique_ptr<sb_stemmer, Free> stemmer_;
    Qt::HANDLE thread_;
};
