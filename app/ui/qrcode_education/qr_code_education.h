#pragma once

#include <QWidget>

// The help page on pairing by QR code. Only names itself until its screen is built.
class QRCodeEducation : public QWidget {
    Q_OBJECT
public:
    explicit QRCodeEducation(QWidget* parent = nullptr);
};
