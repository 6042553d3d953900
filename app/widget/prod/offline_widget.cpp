/*
 * Shows or hides a fixed-height bar according to a subscribed network status. The constructor
 * builds the bar hidden and without texts and subscribes as its last step, because the callback
 * can run at once and needs the bar and both labels. After that setStatus() handles each change:
 * it stores the status, fills in the texts if the bar is to appear, and switches its visibility.
 */
#include "app/widget/prod/offline_widget.h"

#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"offline_widget"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr int kOfflinePadding = 6;
constexpr int kOfflineTextSize = 12;
constexpr int kOfflineIconSize = 16;
const QColor kOfflineOrange = KitColors::kOrange;

QLabel* offlineLabel(const QString& objectName, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setFont(font);
    QPalette palette = label->palette();
    // WindowText is the palette role a QLabel draws its text in.
    palette.setColor(QPalette::WindowText, KitColors::kOnColour);
    label->setPalette(palette);
    return label;
}
}  // namespace

OfflineWidget::OfflineWidget(const Dependencies& dependencies, QWidget* parent) : QWidget(parent) {
    setObjectName(u"tid_offline_widget"_s);
    // No space at all while online: the height follows the bar.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    bar_ = new QWidget(this);
    bar_->setObjectName(u"tid_offline_bar"_s);
    bar_->setFixedHeight(kHeight);
    // Without this a plain child widget does not fill its background, and the orange in the
    // palette would not show.
    bar_->setAutoFillBackground(true);
    QPalette palette = bar_->palette();
    palette.setColor(QPalette::Window, kOfflineOrange);
    bar_->setPalette(palette);
    // Information only: on the desktop the bar takes no clicks.
    bar_->setFocusPolicy(Qt::NoFocus);

    QFont bold = font();
    bold.setPixelSize(kOfflineTextSize);
    bold.setBold(true);
    QFont regular = font();
    regular.setPixelSize(kOfflineTextSize);

    auto* icon = offlineLabel(u"tid_offline_icon"_s, MaterialIcons::font(kOfflineIconSize), bar_);
    icon->setText(MaterialIcons::glyph(MaterialIcons::kWifiOff));
    title_ = offlineLabel(u"tid_offline_title"_s, bold, bar_);
    subtitle_ = offlineLabel(u"tid_offline_subtitle"_s, regular, bar_);

    auto* lines = new QVBoxLayout(bar_);
    // Of the 47 pixels, 6 above and 6 below are padding, which leaves 35 for the icon row and the
    // subtitle.
    lines->setContentsMargins(kOfflinePadding, kOfflinePadding, kOfflinePadding, kOfflinePadding);
    lines->setSpacing(0);
    auto* first = new QHBoxLayout;
    first->setSpacing(kOfflinePadding);
    first->addWidget(icon);
    first->addWidget(title_, 1);
    lines->addLayout(first);
    lines->addWidget(subtitle_);
    outer->addWidget(bar_);
    bar_->hide();

    // The stream calls back at once with its current value.
    subscriptions_.add(
        dependencies.status([this](const std::optional<NetworkStatusEnum>& status) { setStatus(status); }));
}

// The callback captures this, so it is dropped while the bar and its labels still exist.
OfflineWidget::~OfflineWidget() { subscriptions_.clear(); }

// An empty status hides the bar; a value other than active shows it.
void OfflineWidget::setStatus(const std::optional<NetworkStatusEnum>& status) {
    status_ = status;
    // Unknown counts as offline: nobody could say the connection works.
    const bool offline = status_ && *status_ != NetworkStatusEnum::active;
    // Looked up on each offline status, so a bar that comes back shows the current translation.
    if (offline) retranslate();
    bar_->setVisible(offline);
    // A hidden bar counts for nothing in the outer layout, so the parent has to ask for the new
    // height.
    updateGeometry();
}

// Touches the texts only, not the visibility, so it can be called while the bar is hidden.
void OfflineWidget::retranslate() {
    title_->setText(loc(u"title"_s));
    subtitle_->setText(loc(u"subtitle"_s));
}
