/*
 * Stores outgoing mails until a sender deals with them, either as JSON files in a folder or as
 * rows of a shared queue; whether queue_ is set picks the branch in each operation. A sender lists
 * the mails with mails(), takes one with claim(), and reports the outcome through remove(),
 * noteFailedAttempt() or setAside(). It hands back the OutboxMail it was given, whose file or id
 * says which stored mail is meant. Mails already in the folder are not carried over when a queue
 * is set, so the queue has to be set first.
 */
#include "server/outbox.h"

#include "platform/backend/mail_queue.h"
#include "platform/value/value_json.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include "platform/core/file_saving.h"

using namespace Qt::StringLiterals;

namespace server {

Outbox::Outbox(QString directory, Clock clock) : directory_(std::move(directory)), clock_(std::move(clock)) {
    // Calling an empty std::function throws, so a clock that was left out becomes the system's UTC
    // time here.
    if (!clock_) clock_ = [] { return QDateTime::currentDateTimeUtc(); };
}

platform::Expected<QString> Outbox::send(const platform::MailMessage& mail) {
    // An address of blanks alone is refused here, before the queue or the folder is touched.
    if (mail.to.trimmed().isEmpty()) return platform::Error{u"invalid-argument"_s, u"A mail needs an address"_s};
    if (queue_) {
        auto added = queue_->add(mail.to.trimmed(), mail.subject, mail.body, clock_().toUTC());
        if (!added) return added.error();
        // Called once the mail is stored, so a listener that lists the outbox at once can find it;
        // a failed add returns before this.
        if (onNewMail_) onNewMail_();
        return u"#%1"_s.arg(*added);
    }
    if (!QDir().mkpath(directory_))
        return platform::Error{u"unavailable"_s, u"Cannot create the outbox %1"_s.arg(directory_)};
    // mkpath also succeeds for a folder that was already there, so the permissions are set at each
    // send, not just when the folder is made.
    QFile::setPermissions(directory_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Read once, so the file's name and its "time" field give the same instant.
    const QDateTime time = clock_().toUTC();
    // Fixed-width parts, largest first, make name order time order: 2 March 2025, 09:05:07.042 UTC
    // gives "20250302-090507-042".
    const QString stem = time.toString(u"yyyyMMdd-HHmmss-zzz"_s);
    QString path;
    for (int n = 0;; ++n) {  // several mails within one millisecond keep their order
        // The counter is padded to three digits so that it sorts as text too: the first mail of a
        // millisecond ends in "-000.json", the next in "-001.json".
        path = QDir(directory_).filePath(u"%1-%2.json"_s.arg(stem).arg(n, 3, 10, QChar(u'0')));
        if (!QFile::exists(path)) break;
    }
    const platform::Value record = platform::ValueMap{{u"to"_s, mail.to.trimmed()},
                                                      {u"subject"_s, mail.subject},
                                                      {u"body"_s, mail.body},
                                                      {u"time"_s, time.toString(Qt::ISODateWithMs)}};
    if (auto saved = platform::saveFile(path, platform::toJson(record, platform::JsonStyle::Indented),
                                        platform::FileAccess::OwnerOnly);
        !saved)
        return platform::Error{u"unavailable"_s, u"Cannot write to the outbox: %1"_s.arg(saved.error().message)};
    if (onNewMail_) onNewMail_();
    return path;
}

platform::Expected<void> Outbox::rehearse(const platform::MailMessage& mail) {
    // Takes the same arguments as the add in send(). Neither branch of a rehearsal calls
    // onNewMail_, so no sender is woken.
    if (queue_) return queue_->rehearse(mail.to.trimmed(), mail.subject, mail.body, clock_().toUTC());
    // mails() lists the files directly in directory_, so a rehearsed mail in this subfolder is not
    // picked up even while it exists.
    const QString folder = QDir(directory_).filePath(u"rehearsal"_s);
    if (!QDir().mkpath(folder)) return platform::Error{u"unavailable"_s, u"Cannot create the outbox %1"_s.arg(folder)};
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QDateTime time = clock_().toUTC();
    const QString path = QDir(folder).filePath(time.toString(u"yyyyMMdd-HHmmss-zzz"_s) + u"-000.json"_s);
    const platform::Value record = platform::ValueMap{{u"to"_s, mail.to.trimmed()},
                                                      {u"subject"_s, mail.subject},
                                                      {u"body"_s, mail.body},
                                                      {u"time"_s, time.toString(Qt::ISODateWithMs)}};
    auto saved =
        platform::saveFile(path, platform::toJson(record, platform::JsonStyle::Indented), platform::FileAccess::OwnerOnly);
    // Removed before the result is looked at, so a save that failed partway leaves no file behind
    // either.
    QFile::remove(path);
    if (!saved) return platform::Error{u"unavailable"_s, u"Cannot write to the outbox: %1"_s.arg(saved.error().message)};
    return {};
}

std::vector<OutboxMail> Outbox::mails() const {
    std::vector<OutboxMail> result;
    if (queue_) {
        auto waiting = queue_->waiting();
        // A queue that cannot be read gives an empty list and a warning; to the caller it looks
        // like an empty outbox.
        if (!waiting) {
            qWarning().noquote() << u"The outbox cannot be read: %1"_s.arg(waiting.error().message);
            return result;
        }
        // A queued mail has an id and no file, a mail from the folder a file and id 0; nameOf()
        // tells them apart by the empty file.
        for (const platform::QueuedMail& queued : *waiting)
            result.push_back(OutboxMail{queued.to, queued.subject, queued.body, queued.time, QString(), queued.id,
                                        queued.failedAttempts, queued.nextAttempt});
        return result;
    }
    const QDir dir(directory_);
    // Sorting by name gives the order of sending, and QDir::Files leaves out the "rehearsal" and
    // "undeliverable" subfolders.
    for (const QString& name : dir.entryList({u"*.json"_s}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        auto parsed = platform::parseJson(QByteArrayView(file.readAll()));
        if (!parsed || !parsed->isMap()) continue;
        // A field that is missing or not text reads as empty, so the mail is still listed. An
        // empty "nextAttempt" becomes an invalid time, which means due at once.
        auto text = [&](const char16_t* key) {
            const QString* value = (*parsed)[key].asText();
            return value ? *value : QString();
        };
        // Clamped before it is narrowed to int: a missing count gives 0, -3 gives 0 and 5000 gives
        // 1000.
        const auto attempts = (*parsed)[u"failedAttempts"].asInteger();
        result.push_back(OutboxMail{text(u"to"), text(u"subject"), text(u"body"),
                                    QDateTime::fromString(text(u"time"), Qt::ISODateWithMs), file.fileName(), 0,
                                    int(std::clamp<qint64>(attempts.value_or(0), 0, 1000)),
                                    QDateTime::fromString(text(u"nextAttempt"), Qt::ISODateWithMs)});
    }
    return result;
}

// For a folder neither time is used: the answer only says whether the file is still there, so the
// caller has to check nextAttempt itself.
bool Outbox::claim(const OutboxMail& mail, const QDateTime& now, const QDateTime& until) {
    if (!queue_) return QFileInfo::exists(mail.file);  // one process owns the folder
    auto claimed = queue_->claim(mail.id, now, until);
    // An error counts as not claimed, so a mail whose claim is in doubt is not sent.
    if (!claimed) {
        qWarning().noquote() << u"The mail %1 cannot be claimed: %2"_s.arg(nameOf(mail), claimed.error().message);
        return false;
    }
    return *claimed;
}

QString Outbox::nameOf(const OutboxMail& mail) {
    return mail.file.isEmpty() ? u"#%1"_s.arg(mail.id) : QFileInfo(mail.file).fileName();
}

platform::Expected<void> Outbox::remove(const OutboxMail& mail) {
    if (queue_) return queue_->remove(mail.id);
    // QFile::remove also fails when the file is already gone; only a file that is still there is
    // an error, so removing a mail twice succeeds.
    if (!QFile::remove(mail.file) && QFile::exists(mail.file))
        return platform::Error{u"unavailable"_s, u"Cannot remove %1 from the outbox"_s.arg(mail.file)};
    return {};
}

platform::Expected<void> Outbox::noteFailedAttempt(const OutboxMail& mail, const QDateTime& nextAttempt) {
    if (queue_) return queue_->noteFailedAttempt(mail.id, nextAttempt.toUTC());
    // The whole record is written anew from `mail`, not from the file, so the count builds on what
    // mails() read: 2 failed tries become 3. An outdated OutboxMail would write an outdated count.
    const platform::Value record =
        platform::ValueMap{{u"to"_s, mail.to},
                           {u"subject"_s, mail.subject},
                           {u"body"_s, mail.body},
                           {u"time"_s, mail.time.toUTC().toString(Qt::ISODateWithMs)},
                           {u"failedAttempts"_s, qint64(mail.failedAttempts + 1)},
                           {u"nextAttempt"_s, nextAttempt.toUTC().toString(Qt::ISODateWithMs)}};
    // Saved under the same name, so the mail keeps its place in the order of sending.
    return platform::saveFile(mail.file, platform::toJson(record, platform::JsonStyle::Indented),
                              platform::FileAccess::OwnerOnly);
}

platform::Expected<void> Outbox::setAside(const OutboxMail& mail) {
    if (queue_) return queue_->setAside(mail.id);
    const QString folder = QDir(directory_).filePath(QString::fromUtf16(kUndeliverableFolder));
    if (!QDir().mkpath(folder)) return platform::Error{u"unavailable"_s, u"Cannot create %1"_s.arg(folder)};
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString target = QDir(folder).filePath(QFileInfo(mail.file).fileName());
    // QFile::rename does not replace an existing file, so one of the same name that was set aside
    // earlier has to go first.
    QFile::remove(target);
    if (!QFile::rename(mail.file, target))
        return platform::Error{u"unavailable"_s, u"Cannot move %1 out of the outbox"_s.arg(mail.file)};
    return {};
}

}  // namespace server
