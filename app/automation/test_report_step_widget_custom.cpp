/*
 * Lays out one step's outcome as a card: an icon for the result, the error text if there is one,
 * the step's kind beside its duration, then a line for each value that is not null. The static
 * helpers turn the duration and the values into text, and the constructor places the results in
 * labels that share one styling function.
 */
#include "app/automation/test_report_step_widget_custom.h"

#include "app/utils/lang_enum.h"
#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "platform/value/value_json.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Private-use code points, so the icon label needs the MaterialIcons font to show them.
constexpr char16_t kStepWidgetCheck = 0xe5ca;
constexpr char16_t kStepWidgetCross = 0xe5cd;

QFont stepWidgetMonospace(int pixelSize) {
    QFont font(u"Courier New"_s);
    font.setFamilies({u"Courier New"_s, u"monospace"_s, u"Courier"_s});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

// palette() is read as a copy, so the changed colour takes effect only once it is set back.
// Wrapping is on by default here, and a caller that needs a single line turns it off.
QLabel* stepWidgetLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// Digits are grouped by the rules of the selected language: in English, 1234 becomes "1,234ms".
QString TestReportStepWidgetCustom::durationText(qint64 millis) {
    const QLocale locale(LangEnumExt::code(LocalisationTables::selectedLanguage()));
    return locale.toString(millis) + u"ms"_s;
}

// Text values appear without quotes and other kinds as JSON. A text "Hi" under "label", a 3 under
// "count" and a null give "label: Hi" and "count: 3". Absent values give no lines.
QStringList TestReportStepWidgetCustom::valueLines(const std::optional<platform::ValueMap>& values) {
    QStringList lines;
    if (!values) return lines;
    for (const auto& [key, value] : *values) {
        if (value.isNull()) continue;
        const QString* text = value.asText();
        lines.push_back(key + u": "_s + (text ? *text : platform::toJsonText(value)));
    }
    return lines;
}

TestReportStepWidgetCustom::TestReportStepWidgetCustom(const TestStepReport& step, QWidget* parent) : QFrame(parent) {
    setObjectName(u"tid_test_report_step"_s);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, KitColors::kSurface);
    setPalette(colours);
    // The error is dereferenced below only when this is true, which guarantees that the optional
    // holds a value.
    const bool failed = step.error && !step.error->isEmpty();
    auto* row = new QHBoxLayout(this);
    auto* icon = stepWidgetLabel(MaterialIcons::glyph(failed ? kStepWidgetCross : kStepWidgetCheck),
                                 MaterialIcons::font(24), failed ? KitColors::kRed : KitColors::kGreen, this);
    // The glyph has no readable text, so a screen reader depends on this name for the result.
    icon->setAccessibleName(failed ? u"Failed"_s : u"Passed"_s);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    row->addLayout(column, 1);
    if (failed) {
        auto* error = stepWidgetLabel(*step.error, KitFonts::regular(14), KitColors::kRed, this);
        error->setObjectName(u"tid_test_report_step_error"_s);
        column->addWidget(error);
    }
    auto* heading = new QHBoxLayout();
    auto* kind = stepWidgetLabel(step.id, KitFonts::bold(18), KitColors::kText, this);
    kind->setObjectName(u"tid_test_report_step_kind"_s);
    // The stretch gives the kind all the spare width, which pushes the duration to the right edge.
    heading->addWidget(kind, 1);
    auto* duration = stepWidgetLabel(durationText(step.durationMillis()), KitFonts::regular(14),
                                     KitColors::kTextSecondary, this);
    duration->setObjectName(u"tid_test_report_step_duration"_s);
    // Keeps the number and its unit on one line when a long kind leaves little room.
    duration->setWordWrap(false);
    heading->addWidget(duration, 0, Qt::AlignRight);
    column->addLayout(heading);
    for (const QString& line : valueLines(step.values))
        column->addWidget(stepWidgetLabel(line, stepWidgetMonospace(13), KitColors::kText, this));
}
