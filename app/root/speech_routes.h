#pragma once

#include "app/widget/speeker.h"

class GlobalsProvider;
class QWidget;

// The read-aloud button over the desktop's text-to-speech (made at its first tap), its
// failures shown as toasts in the window's toast layer.
namespace SpeechRoutes {

Speeker::Dependencies speeker(GlobalsProvider& container);
Speeker* makeSpeeker(GlobalsProvider& container, const QString& text, QWidget* parent);

}  // namespace SpeechRoutes
