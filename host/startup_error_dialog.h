#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Shown when the program cannot start: the reason, and a way on where there is one.
// A program started from a desktop menu has no terminal, so this is how the reason
// reaches its user (it goes to standard error as well).
class StartupErrorDialog : public QDialog {
    Q_OBJECT
public:
    // The choice made; the dialog's result code.
    enum Choice { Quit = 0, Salvage = 2 };

    // `offerSalvage` adds the button that copies the readable documents of a damaged
    // document store into a new file.
    StartupErrorDialog(const QString& message, bool offerSalvage, QWidget* parent = nullptr);

    // Replaces the text, e.g. with the outcome of a salvage.
    void setMessage(const QString& message);

private:
    QLabel* message_ = nullptr;
};
