/*
 * Builds a placeholder page that shows its own class name in the centre of a column; the two
 * optional values are moved in for the accessors, and nothing in the layout depends on them.
 */
#include "app/ui/confirmation_email/confirmation_email_view.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ConfirmationEmailView::ConfirmationEmailView(std::optional<QString> uuid, std::optional<QString> innerVerify,
                                             QWidget* parent)
    : QWidget(parent), uuid_(std::move(uuid)), innerVerify_(std::move(innerVerify)) {
    setObjectName(u"tid_confirmation_email_view"_s);
    setAccessibleName(u"ConfirmationEmailView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"ConfirmationEmailView"_s, this), 0, Qt::AlignCenter);
}
