/*
 * Wraps Snowball's C stemmer and builds sorted stem sets with it. stem() cleans and splits the
 * text, passes the pieces one by one to stemWord(), then drops short results and duplicates. The
 * calls share one stemmer and its output buffer, so stemWord() refuses a thread other than the one
 * that built the service.
 */
#include "app/services/stemmer_service.h"

#include "app/utils/process_state.h"

#include <QThread>

#include <algorithm>
#include <stdexcept>

#include <libstemmer.h>

using namespace Qt::StringLiterals;

void StemmerService::Free::operator()(sb_stemmer* stemmer) const { sb_stemmer_delete(stemmer); }

StemmerService::StemmerService() : stemmer_(sb_stemmer_new("english", "UTF_8")), thread_(QThread::currentThreadId()) {
    if (!stemmer_) throw std::runtime_error("The English stemmer is not available");
}

StemmerService::~StemmerService() = default;

StemmerService& StemmerService::instance() { return ProcessState::current().get<StemmerService>(); }

QString StemmerService::stemWord(const QString& word) {
    if (QThread::currentThreadId() != thread_) throw std::logic_error("The stemmer is used off its thread");
    // The stemmer itself does not lower-case ("Washing" would stay "Wash").
    const QByteArray utf8 = word.toLower().toUtf8();
    const sb_symbol* stemmed =
        sb_stemmer_stem(stemmer_.get(), reinterpret_cast<const sb_symbol*>(utf8.constData()), int(utf8.size()));
    if (!stemmed) throw std::bad_alloc();
    // The result lies in the stemmer's own buffer, which the next call overwrites, so it is copied
    // here; the length belongs to the latest stem call.
    return QString::fromUtf8(reinterpret_cast<const char*>(stemmed), sb_stemmer_length(stemmer_.get()));
}

QStringList StemmerService::stem(const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    QString cleaned = text;
    cleaned.replace(u'\n', u' ').replace(u'\r', u' ');
    for (QChar dropped : {u'.', u',', u'[', u']', u'(', u')'}) cleaned.remove(dropped);
    // One left-to-right pass, as the gallery's stored stems were made.
    cleaned.replace(u"  "_s, u" "_s);
    QStringList stems;
    for (const QString& piece : cleaned.split(u' ')) {
        QString stemmed = stemWord(piece);
        // Longer runs of spaces still leave empty pieces after the single pass; their stems have
        // length 0 and are dropped here with the one-letter ones.
        if (stemmed.size() > 1) stems.append(std::move(stemmed));
    }
    std::sort(stems.begin(), stems.end());
    // std::unique removes adjacent equals, so the sort must come first.
    stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
    return stems;
}
