/*
 * Builds the date picker's content and runs both pickers as coroutines over a popup layer. Each
 * show function puts its panel in a popup, lets Escape close it, then waits for the layer's result
 * and checks it before turning it into a value. The panels don't know who waits: their buttons
 * only finish the layer that contains them. A date travels as a QDate, a time as minutes since
 * midnight.
 */
#include "app/widget/pickers/localized_pickers.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/pickers/time_picker_panel.h"
#include "app/widget/theme/button_styles.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"pickers"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// The layer is looked up at the moment of the click, since the panel is built before any popup
// holds it. Outside a popup this does nothing.
void finishLayerOf(QWidget* widget, BlurredPopup::Result result) {
    if (BlurredPopup* layer = BlurredPopup::containing(widget)) layer->finish(std::move(result));
}

}  // namespace

QWidget* LocalizedPickers::datePickerPanel(QDate firstDate, QDate initialDate, const QLocale& locale, QDate lastDate) {
    auto* panel = new QWidget;
    panel->setObjectName(u"tid_date_picker"_s);
    panel->setLocale(locale);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    auto* calendar = new QCalendarWidget(panel);
    calendar->setObjectName(QString::fromUtf16(LocalizedPickers::kDateCalendarId));
    calendar->setLocale(locale);
    calendar->setFirstDayOfWeek(locale.firstDayOfWeek());
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The range comes before the selection, because the calendar keeps its selected date within
    // the range in force.
    calendar->setDateRange(firstDate, lastDate);
    calendar->setSelectedDate(initialDate);
    calendar->setAccessibleName(loc(u"select_date"_s));
    column->addWidget(calendar);
    // With the panel as context object, the connection ends when the panel is destroyed, so the
    // captured pointer isn't used after that.
    QObject::connect(calendar, &QCalendarWidget::activated, panel,
                     [panel](QDate date) { finishLayerOf(panel, QVariant(date)); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(new ProgressButton({.testId = QString::fromUtf16(LocalizedPickers::kDateCancelId),
                                           .onPressed = [panel] { finishLayerOf(panel, std::nullopt); },
                                           .style = ButtonStyles::PRIMARY_OUTLINED(),
                                           .text = loc(u"cancel"_s)}));
    buttons->addWidget(new ProgressButton(
        {.testId = QString::fromUtf16(LocalizedPickers::kDateOkId),
         .onPressed = [panel, calendar] { finishLayerOf(panel, QVariant(calendar->selectedDate())); },
         .style = ButtonStyles::PRIMARY(),
         .text = loc(u"ok"_s)}));
    column->addLayout(buttons);
    panel->setFocusProxy(calendar);
    return panel;
}

QLocale LocalizedPickers::localeFor(LangEnum language) { return QLocale(LangEnumExt::code(language)); }

QCoro::Task<std::optional<QDate>> showLocalizedDatePicker(QWidget* context, QDate firstDate, QDate initialDate,
                                                          LangEnum language, QDate lastDate) {
    QWidget* panel =
        LocalizedPickers::datePickerPanel(firstDate, initialDate, LocalizedPickers::localeFor(language), lastDate);
    auto shown = PopupStack::showInPopup(context, panel);
    // Has to come after showInPopup(), which gives the panel its layer, and before the co_await,
    // since the code below it runs only once the popup has given its result.
    if (BlurredPopup* layer = BlurredPopup::containing(panel)) layer->setClosableByEscape(true);
    const BlurredPopup::Result result = co_await std::move(shown);
    // canConvert() judges the type, not the content: a string passes it even when it holds no
    // date. The isValid() check below turns such a result into none.
    if (!result || !result->canConvert<QDate>()) co_return std::nullopt;
    const QDate date = result->toDate();
    if (!date.isValid()) co_return std::nullopt;
    co_return date;
}

QCoro::Task<std::optional<TimeOfDay>> showLocalizedTimePicker(QWidget* context, TimeOfDay initialTime,
                                                              LangEnum language, TimePickerBuilder builder) {
    auto* picker = new TimePickerPanel(initialTime, LocalizedPickers::localeFor(language));
    QWidget* shownWidget = builder ? builder(context, picker) : picker;
    auto shown = PopupStack::showInPopup(context, shownWidget);
    // Looked up from the picker rather than shownWidget; a builder may wrap the picker, and the
    // layer is found as long as the picker sits inside what is shown.
    if (BlurredPopup* layer = BlurredPopup::containing(picker)) layer->setClosableByEscape(true);
    const BlurredPopup::Result result = co_await std::move(shown);
    if (!result) co_return std::nullopt;
    bool ok = false;
    const int minutes = result->toInt(&ok);
    // Accepts 0 to 1439, the minutes of one day. For example 825 becomes 825 / 60 = 13 hours and
    // 825 % 60 = 45 minutes, so 13:45.
    if (!ok || minutes < 0 || minutes >= 24 * 60) co_return std::nullopt;
    co_return TimeOfDay{minutes / 60, minutes % 60};
}
