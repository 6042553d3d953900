/*
 * Lets the user pick days in a calendar and hands the choice back as the result of the popup
 * around it. The dialog works on its own copy of the range, and both buttons go through finish:
 * Apply with the packed range, close with no result. Since a popup result is a QVariant,
 * rangeResult packs the selection into a list and readRangeResult unpacks it on the caller's side,
 * so the two must change together.
 */
#include "app/widget/table/mobile_date_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/calendar/calendar_widget.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QVariant mobileDateMs(const std::optional<platform::Timestamp>& t) {
    return t ? QVariant(t->millisecondsSinceEpoch()) : QVariant();
}
std::optional<platform::Timestamp> mobileDateStamp(const QVariant& v) {
    // Without this check an absent day would convert to 0 and come back as the first day of 1970.
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return platform::Timestamp::fromMillisecondsSinceEpoch(v.toLongLong());
}
}  // namespace

MobileDateDialog::MobileDateDialog(const CustomDateRange& range, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), range_(range.copyWith()) {
    setObjectName(u"tid_mobile_date_dialog"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* column = new QVBoxLayout(this);
    auto* head = new QHBoxLayout();
    auto* title = new QLabel(locText(u"table_widget"_s, u"select_date"_s), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold = KitFonts::scaled(bold, 1.4);
    title->setFont(bold);
    head->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(u"tid_mobile_date_close"_s);
    close->setText(u"\u2715"_s);
    close->setToolTip(locText(u"global"_s, u"cancel"_s));
    close->setAccessibleName(close->toolTip());
    connect(close, &QToolButton::clicked, this, [this] { finish(std::nullopt); });
    head->addWidget(close);
    column->addLayout(head);
    auto* calendar = new CalendarWidget(*range_, {dependencies.dateTimeNow, dependencies.locale}, this);
    calendar->setMinimumSize(320, 320);
    column->addWidget(calendar, 1);
    auto* apply = new QPushButton(locText(u"table_widget"_s, u"apply_date"_s).toUpper(), this);
    apply->setObjectName(u"tid_table_widget::apply_date"_s);
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, [this] { finish(rangeResult(*range_)); });
    column->addWidget(apply);
}

// Always three entries: selection type, start and end in milliseconds. A missing day stays in its
// place as an invalid QVariant, so a range with only a start of 1000 gives {type, 1000, invalid}.
QVariant MobileDateDialog::rangeResult(const CustomDateRange& range) {
    return QVariantList{int(range.tempSelectionType()), mobileDateMs(range.tempStartDate()),
                        mobileDateMs(range.tempEndDate())};
}

void MobileDateDialog::readRangeResult(const QVariant& result, CustomDateRange& into) {
    const QVariantList list = result.toList();
    // Anything but three entries, such as the empty list an invalid QVariant converts to, leaves
    // the range untouched.
    if (list.size() != 3) return;
    into.setTempSelectionType(DateSelectionType(list[0].toInt()));
    into.setTempStartDate(mobileDateStamp(list[1]));
    into.setTempEndDate(mobileDateStamp(list[2]));
}

// Outside a popup there is no layer to end, and the buttons then do nothing.
void MobileDateDialog::finish(std::optional<QVariant> result) {
    if (BlurredPopup* layer = BlurredPopup::containing(this)) layer->finish(std::move(result));
}
