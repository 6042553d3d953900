#pragma once

#include "app/utils/enum_support.h"
#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

KESTROVA_ENUM(DesktopBackgroundType, GRADIENT, TRANSPARENT, SOLID_WHITE)

// What a screen shows while the values it needs have not all arrived: a spinner. For
// support, six taps on the spinner show which screen waits, which of its values are
// still missing, and a way out by signing out.
class WaitingScreen : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString waitingClass;
        // The awaited values in the caller's order: the type name of each that has
        // arrived, none for one still missing.
        std::vector<std::optional<QString>> awaited;
        DesktopBackgroundType background = DesktopBackgroundType::GRADIENT;
        std::function<void()> signOut;
    };

    static constexpr int kTapsBeforeDiagnostics = 5;
    static inline const QColor kSpinnerBlue = KitColors::kPrimary;

    explicit WaitingScreen(Options options, QWidget* parent = nullptr);

    // The spinner of the waiting states: white on the gradient, blue elsewhere.
    static QLabel* makeSpinner(const QColor& color, QWidget* parent = nullptr);

    void tapSpinner();
    int tapCount() const { return taps_; }
    bool diagnosticsShown() const;
    // The diagnostic lines as shown ("Class: …", then one per awaited value).
    QStringList diagnosticLines() const;
    QLabel* spinner() const { return spinner_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    int taps_ = 0;
    QLabel* spinner_ = nullptr;
    QWidget* diagnostics_ = nullptr;
};
