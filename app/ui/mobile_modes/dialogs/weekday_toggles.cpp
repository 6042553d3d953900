#include "app/ui/mobile_modes/dialogs/weekday_toggles.h"

#include "app/constants/app_constants.h"
#include "app/model/time_slot.h"
#include "app/utils/loc_key.h"
#include "app/utils/tuple.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/kit_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

WeekdayToggle::WeekdayToggle(const QString& key, const QString& shortName, const QString& fullName, QWidget* parent)
    : QAbstractButton(parent), key_(key) {
    setText(shortName);
    setCheckable(true);
    setAccessibleName(fullName);
    setToolTip(fullName);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setFont(KitFonts::bold(12));
}

void WeekdayToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kPrimary);
    } else {
        painter.setPen(QPen(KitColors::kRule, 1));
        painter.setBrush(KitColors::kSurface);
    }
    painter.drawEllipse(circle);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kShadow, 0.08));
        painter.drawEllipse(circle);
    }
    painter.setFont(font());
    painter.setPen(isChecked() ? KitColors::kOnColour : KitColors::kText);
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) KitStyle::drawFocusRing(painter, QRectF(rect()), width() / 2.0);
}

WeekdayToggles::WeekdayToggles(QStringList chosen, std::function<void(const QString& key)> onToggled, QWidget* parent)
    : QWidget(parent), onToggled_(std::move(onToggled)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QStringList fullNames = AppConstants::DAYS_FULL_MODES();
    const QStringList& keys = TimeSlot::weekdayKeys();
    for (int i = 0; i < keys.size(); ++i) {
        const QString& key = keys.at(i);
        const QString shortName = locText(u"app_constants"_s, key);
        auto* toggle = new WeekdayToggle(key, shortName, fullNames.value(i), this);
        toggle->setObjectName(testId(shortName, key));
        toggle->installEventFilter(this);
        connect(toggle, &QAbstractButton::clicked, this, [this, toggle] {
            makeTabStop(toggle);
            if (onToggled_) onToggled_(toggle->key());
        });
        toggles_.push_back(toggle);
        row->addWidget(toggle);
    }
    row->addStretch(1);
    setChosen(chosen);
    // The first chosen day (Monday when none is) is where Tab enters the group.
    WeekdayToggle* first = toggles_.front();
    for (WeekdayToggle* toggle : toggles_)
        if (toggle->isChecked()) {
            first = toggle;
            break;
        }
    makeTabStop(first);
}

QString WeekdayToggles::testId(const QString& shortName, const QString& key) {
    return u"tid_checkbox"_s + Tuple<QString, QString>(shortName, key).toString();
}

void WeekdayToggles::setChosen(const QStringList& chosen) {
    for (WeekdayToggle* toggle : toggles_) toggle->setChecked(chosen.contains(toggle->key()));
}

WeekdayToggle* WeekdayToggles::toggle(const QString& key) const {
    for (WeekdayToggle* toggle : toggles_)
        if (toggle->key() == key) return toggle;
    return nullptr;
}

WeekdayToggle* WeekdayToggles::tabStop() const {
    for (WeekdayToggle* toggle : toggles_)
        if (toggle->focusPolicy() & Qt::TabFocus) return toggle;
    return nullptr;
}

void WeekdayToggles::makeTabStop(WeekdayToggle* stop) {
    for (WeekdayToggle* toggle : toggles_) toggle->setFocusPolicy(toggle == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool WeekdayToggles::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int count = int(toggles_.size());
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (toggles_[std::size_t(i)] == watched) at = i;
    if (at < 0) return QWidget::eventFilter(watched, event);
    int next = -1;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    if (key == Qt::Key_Right || key == Qt::Key_Down)
        next = (at + ((key == Qt::Key_Right && rightToLeft) ? -1 : 1) + count) % count;
    if (key == Qt::Key_Left || key == Qt::Key_Up)
        next = (at + ((key == Qt::Key_Left && rightToLeft) ? 1 : -1) + count) % count;
    if (key == Qt::Key_Home) next = 0;
    if (key == Qt::Key_End) next = count - 1;
    if (next < 0) return QWidget::eventFilter(watched, event);
    WeekdayToggle* target = toggles_[std::size_t(next)];
    makeTabStop(target);
    target->setFocus(Qt::TabFocusReason);
    return true;
}
