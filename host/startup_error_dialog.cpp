/*
 * Builds the dialog that gives a start failure's reason and reports the button pressed as its
 * result code, which the caller reads from the finished signal.
 */
#include "host/startup_error_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StartupErrorDialog::StartupErrorDialog(const QString& message, bool offerSalvage, QWidget* parent)
    : QDialog(parent), message_(new QLabel(this)) {
    setObjectName(u"tid_startupError"_s);
    setWindowTitle(u"Kestrova cannot start"_s);
    setMinimumWidth(520);

    auto* heading = new QLabel(u"<b>Kestrova cannot start</b>"_s, this);
    heading->setObjectName(u"tid_startupErrorHeading"_s);
    message_->setObjectName(u"tid_startupErrorMessage"_s);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);  // paths and messages are shown as they are
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setMessage(message);

    auto* buttons = new QDialogButtonBox(this);
    if (offerSalvage) {
        auto* salvage = buttons->addButton(u"Salvage the readable documents"_s, QDialogButtonBox::AcceptRole);
        salvage->setObjectName(u"tid_startupErrorSalvage"_s);
        salvage->setToolTip(
            u"Copies every document that can still be read into a new file and keeps the damaged "
            "file beside it."_s);
        // done() closes the dialog with this value. Salvage is 2, distinct from QDialog's own
        // Accepted (1), while Quit shares 0 with Rejected, so Escape counts as Quit.
        connect(salvage, &QPushButton::clicked, this, [this] { done(Salvage); });
    }
    auto* quit = buttons->addButton(u"Quit"_s, QDialogButtonBox::RejectRole);
    quit->setObjectName(u"tid_startupErrorQuit"_s);
    connect(quit, &QPushButton::clicked, this, [this] { done(Quit); });
    // With no salvage on offer, Enter quits. Otherwise no default is set here, and the button box
    // makes its first accept-role button, the salvage, the default when shown.
    quit->setDefault(!offerSalvage);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(message_);
    layout->addStretch();
    layout->addWidget(buttons);
}

void StartupErrorDialog::setMessage(const QString& message) { message_->setText(message); }
