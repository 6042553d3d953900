/*
 * Sends the outbox's mails through the relay, one at a time. A pass collects the mails that are
 * due, and sendNext claims one and sends it on a worker thread. When that ends, onTransferred
 * records the outcome and calls sendNext again, until the list is empty and a timer is set for the
 * next pass. running_ stays true from the start of a pass to its end, across the waits for the
 * worker, and again_ remembers requests made meanwhile.
 */
#include "server/mail/mail_delivery.h"

#include "platform/core/clock.h"
#include "server/mail/smtp_message.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace server {

MailDelivery::MailDelivery(platform::MailRelay relay, Outbox& outbox, const platform::Clock& clock, Options options,
                           QObject* parent)
    : QObject(parent), relay_(std::move(relay)), outbox_(outbox), clock_(clock), options_(options) {
    connect(&transfer_, &QFutureWatcher<SmtpOutcome>::finished, this, &MailDelivery::onTransferred);
    nextPass_.setSingleShot(true);
    connect(&nextPass_, &QTimer::timeout, this, &MailDelivery::deliverDue);
}

MailDelivery::~MailDelivery() {
    // Disconnected first, so that no outcome is handled by a half-destroyed object. The worker is
    // then told to stop and waited for; a mail cut off this way stays in the outbox.
    transfer_.disconnect(this);
    if (transfer_.isRunning()) {
        cancel_->store(true);
        transfer_.waitForFinished();
    }
}

std::chrono::seconds MailDelivery::retryWait(int failedAttempts) const {
    auto wait = options_.firstRetry;
    // With a first wait of 60 s and a longest of 3600 s, failures one, two and three wait 60, 120
    // and 240 s; the seventh reaches 3840 and is cut to 3600. Stopping at the longest wait also
    // keeps a large count from overflowing.
    for (int i = 1; i < failedAttempts && wait < options_.longestRetry; ++i) wait *= 2;
    return std::min(wait, options_.longestRetry);
}

// Queued, so the caller returns before the outbox is read and the pass starts from the event loop.
void MailDelivery::deliverSoon() { QMetaObject::invokeMethod(this, &MailDelivery::deliverDue, Qt::QueuedConnection); }

void MailDelivery::deliverDue() {
    // There is a single current_ and a single transfer_, so a second pass must not start beside
    // the first.
    if (running_) {
        again_ = true;
        return;
    }
    running_ = true;
    // Cleared before the outbox is listed, so a request that comes after the listing leads to
    // another pass.
    again_ = false;
    nextPass_.stop();
    const QDateTime now = clock_.now();
    due_.clear();
    for (OutboxMail& mail : outbox_.mails())
        if (!mail.nextAttempt.isValid() || mail.nextAttempt <= now) due_.push_back(std::move(mail));
    sendNext();
}

// Loops past mails that need no transfer and returns as soon as one has been started;
// onTransferred continues from there.
void MailDelivery::sendNext() {
    while (!due_.empty()) {
        OutboxMail mail = std::move(due_.front());
        due_.pop_front();
        // Gone meanwhile, or (a shared outbox) taken by another process: that one sends it.
        // The claim outlasts the transfer's time-outs, and ends by itself should this
        // process end before noting the outcome.
        const QDateTime now = clock_.now();
        // With 10 s to connect and a time-out of 30 s the claim lasts 2 * 40 + 60 = 140 s.
        const qint64 lease = 2 * (options_.connectTimeout + options_.timeout).count() + 60;
        if (!outbox_.claim(mail, now, now.addSecs(lease))) continue;
        auto message = composeSmtpMessage(mail, relay_.from);
        if (!message) {
            qWarning().noquote() << u"The mail %1 cannot be sent: %2; it is set aside"_s.arg(Outbox::nameOf(mail),
                                                                                          message.error().message);
            // Composing the same mail again would fail the same way, so it gets no retry.
            if (auto moved = outbox_.setAside(mail); !moved) qWarning().noquote() << moved.error().message;
            continue;
        }
        SmtpTransfer transfer{relay_, mail.to, std::move(*message), options_.connectTimeout, options_.timeout};
        // Must come after the transfer is built, which still reads the recipient from the mail.
        // The worker uses only what its lambda captured and no member of this object.
        current_ = std::move(mail);
        prepareSmtpTransfers();
        transfer_.setFuture(QtConcurrent::run(
            [transfer = std::move(transfer), cancel = cancel_] { return transferBySmtp(transfer, *cancel); }));
        return;
    }
    // Has to be false before deliverDue is called, which would otherwise only set again_ and
    // return, leaving no pass running and no timer set.
    running_ = false;
    if (again_) {
        deliverDue();
        return;
    }
    scheduleNextPass();
}

void MailDelivery::onTransferred() {
    const SmtpOutcome outcome = transfer_.result();
    OutboxMail mail = std::move(*current_);
    current_.reset();
    const QString name = Outbox::nameOf(mail);
    // failedAttempts does not yet include this try. With maxAttempts at 5, a mail that has failed
    // four times is set aside now, since 4 + 1 reaches the limit.
    if (outcome.delivered) {
        if (auto removed = outbox_.remove(mail); !removed) qWarning().noquote() << removed.error().message;
    } else if (outcome.permanent || mail.failedAttempts + 1 >= options_.maxAttempts) {
        const QString place = outbox_.isShared()
                                  ? u"the database's outbox (set_aside)"_s
                                  : u"the outbox's \"%1\" folder"_s.arg(QString::fromUtf16(Outbox::kUndeliverableFolder));
        qWarning().noquote() << u"The mail relay %1 did not take the mail %2 (%3 tries): %4; it is set aside in %5"_s
                                    .arg(relay_.host, name)
                                    .arg(mail.failedAttempts + 1)
                                    .arg(outcome.problem, place);
        if (auto moved = outbox_.setAside(mail); !moved) qWarning().noquote() << moved.error().message;
    } else {
        // A first failure gives retryWait(1), which is the first wait without doubling.
        const auto wait = retryWait(mail.failedAttempts + 1);
        qWarning().noquote() << u"The mail relay %1 did not take the mail %2: %3; trying again in %4 s"_s.arg(
            relay_.host, name, outcome.problem, QString::number(wait.count()));
        if (auto noted = outbox_.noteFailedAttempt(mail, clock_.now().addSecs(wait.count())); !noted)
            qWarning().noquote() << noted.error().message;
    }
    sendNext();
}

void MailDelivery::scheduleNextPass() {
    QDateTime next;
    for (const OutboxMail& mail : outbox_.mails()) {
        const QDateTime due = mail.nextAttempt.isValid() ? mail.nextAttempt : clock_.now();
        if (!next.isValid() || due < next) next = due;
    }
    // Processes sharing the outbox each add and retry their own mails; a mail left by a
    // process that ended is found by the others' next look.
    if (outbox_.isShared()) {
        const QDateTime look = clock_.now().addSecs(kSharedOutboxLook.count());
        if (!next.isValid() || look < next) next = look;
    }
    // Nothing is waiting, so no timer is set; the next call of deliverSoon starts a pass.
    if (!next.isValid()) return;
    // At least a second apart, so a mail the disk cannot take off the list is not tried
    // in a busy loop.
    const qint64 wait = std::clamp<qint64>(clock_.now().msecsTo(next), 1000,
                                           std::max<qint64>(1000, options_.longestRetry.count() * 1000));
    // An overdue mail gives a negative wait, which becomes 1000 ms. A wait cut short at
    // longestRetry only means a pass that finds nothing due and sets the timer again. The inner
    // maximum keeps the upper bound from falling below the lower one, which std::clamp requires.
    nextPass_.start(std::chrono::milliseconds(wait));
}

}  // namespace server
