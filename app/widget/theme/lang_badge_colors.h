#pragma once

#include "app/utils/lang_enum.h"

#include <QColor>

// The colour of each language's badge in the translation table and editor.
namespace LangBadgeColors {

QColor of(LangEnum language);
// The badge's text on that colour: dark on the light ones, so the code stays readable.
QColor textOn(LangEnum language);

}  // namespace LangBadgeColors
