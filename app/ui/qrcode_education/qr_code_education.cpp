/*
 * Shows a bare widget with its own class name centred in it, and takes no data or input.
 */
#include "app/ui/qrcode_education/qr_code_education.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QRCodeEducation::QRCodeEducation(QWidget* parent) : QWidget(parent) {
    setObjectName(u"tid_qr_code_education"_s);
    setAccessibleName(u"QRCodeEducation"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"QRCodeEducation"_s, this), 0, Qt::AlignCenter);
}
