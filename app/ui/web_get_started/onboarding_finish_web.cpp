/*
 * Shows the last onboarding page, which waits for the family's first device and then congratulates
 * or goes on to the dashboard. The constructor builds both views and, a step later, subscribes to
 * the account and the devices. Each device list goes through setDevices(), which picks between
 * staying, the congratulation and leaving, using the account's creation date and a flag for having
 * gone to the dashboard by hand. A change of language rebuilds all widgets, so the current state
 * lives in a member and is applied again afterwards.
 */
#include "app/ui/web_get_started/onboarding_finish_web.h"

#include "app/utils/loc_key.h"
#include "app/widget/after_frame.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include <qrencode.h>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_login"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// A QR code of a text, as square dark modules on white, its side a share of the
// window's height.
class OnboardingFinishQrCode : public QWidget {
public:
    OnboardingFinishQrCode(const QString& text, QWidget* parent) : QWidget(parent) {
        setObjectName(u"tid_download_apps_qr"_s);
        setAccessibleName(text);
        const QByteArray utf8 = text.toUtf8();
        // Version 0 lets libqrencode pick the smallest symbol that holds the text at this error
        // correction level. It returns null on failure; the width then stays 0 and only the light
        // background is painted.
        if (QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M)) {
            width_ = code->width;
            modules_.resize(qsizetype(code->width) * code->width);
            // Each module is one byte, and only its lowest bit says whether it is dark; the other
            // bits carry the library's own information.
            for (int i = 0; i < code->width * code->width; ++i) modules_[i] = (code->data[i] & 1) != 0;
            QRcode_free(code);
        }
    }
    int modules() const { return width_; }
    QSize sizeHint() const override {
        // A window 1000 pixels high gives int(276.1) = 276. At 400 it would be 110, so the minimum
        // of 120 applies.
        const int side = window() ? int(window()->height() * 0.2761) : 200;
        return {qMax(side, 120), qMax(side, 120)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), KitColors::kCodeLight);
        if (width_ == 0) return;
        // The code stays square and centred in whatever size the layout grants. In a 300 x 200
        // widget a code of 25 modules gets a side of 200, modules of 8 pixels and an origin of
        // (50, 0).
        const int side = qMin(width(), height());
        const double module = double(side) / width_;
        const QPointF origin((width() - side) / 2.0, (height() - side) / 2.0);
        for (int y = 0; y < width_; ++y)
            for (int x = 0; x < width_; ++x)
                if (modules_[qsizetype(y) * width_ + x])
                    painter.fillRect(QRectF(origin.x() + x * module, origin.y() + y * module, module, module),
                                     KitColors::kCodeDark);
    }

private:
    int width_ = 0;
    QList<bool> modules_;
};

QLabel* onboardingFinishText(const QString& key, QWidget* parent, bool title = false) {
    auto* label = new QLabel(loc(key), parent);
    // The object name joins page and key, as in "page_login::download_app_button", so a widget can
    // be found whatever the language.
    label->setObjectName(kLocPage + u"::"_s + key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    if (title) {
        QFont font = label->font();
        font.setBold(true);
        font = KitFonts::scaled(font, 1.6);
        label->setFont(font);
    }
    return label;
}

QPushButton* onboardingFinishButton(const QString& key, QWidget* parent) {
    auto* button = new QPushButton(loc(key), parent);
    button->setObjectName(kLocPage + u"::"_s + key);
    button->setAccessibleName(loc(key));
    button->setFixedWidth(290);
    return button;
}

}  // namespace

OnboardingFinishWeb::OnboardingFinishWeb(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_onboarding_finish_web"_s);
    setAccessibleName(u"OnboardingFinishWeb"_s);
    // Has to come before setState(), which uses the stack that build() creates.
    build();
    setState(State::WAITING_DEVICES);
    // A step of its own, once the page is up.
    afterFrame(this, [this] {
        // Without a sign-in the page is replaced and neither subscription is made.
        if (!dependencies_.signedIn()) return dependencies_.replaceTo(u"/splash"_s);
        // The account is subscribed to before the devices because setDevices() cannot choose a
        // view while the account is unknown.
        subscriptions_.add(
            dependencies_.account([this](const std::optional<Account>& account) { account_ = account; }));
        subscriptions_.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            // A missing list is ignored, whereas an empty one is passed on, since it can clear the
            // flag for manual navigation.
            if (devices) setDevices(*devices);
        }));
    });
}

void OnboardingFinishWeb::build() {
    // Drawn again after a change of language, which the selector reports from inside its
    // own handler: the old parts go when that has returned.
    delete layout();
    // Deleting a layout doesn't delete the widgets it arranged. They are hidden now so they don't
    // show beside the new parts while their deletion is pending.
    for (QWidget* old : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    // A widget accepts a new layout only while it has none, which is why the old one is deleted at
    // once and not later like the widgets.
    auto* layout = new QHBoxLayout(this);
    auto* left = new QWidget(this);
    auto* column = new QVBoxLayout(left);
    auto* header = new QHBoxLayout();
    header->addSpacing(58);
    header->addStretch();
    auto* logo = new QLabel(u"Kestrova"_s, left);
    logo->setObjectName(u"tid_onboarding_finish_logo"_s);
    header->addWidget(logo);
    header->addStretch();
    if (dependencies_.makeLanguageSelector)
        header->addWidget(dependencies_.makeLanguageSelector(left, [this] {
            // The texts change with the language: the page is drawn again in its state.
            const State state = state_;
            // The new stack starts on its first view, so setState() has to follow to bring back
            // the one that was showing.
            build();
            setState(state);
        }));
    column->addLayout(header);

    views_ = new QStackedWidget(left);
    // Waiting for the first device.
    auto* waiting = new QWidget(views_);
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(onboardingFinishText(u"onboarding_finish_title"_s, waiting, true));
    waitingColumn->addWidget(onboardingFinishText(u"onboarding_finish_sub_title"_s, waiting));
    waitingColumn->addWidget(onboardingFinishText(u"onboarding_finish_subsub_title"_s, waiting));
    auto* download = onboardingFinishButton(u"download_app_button"_s, waiting);
    // The link is itself a localised text, looked up at the click. The QR code below encodes the
    // same key, so both lead to the same address.
    connect(download, &QPushButton::clicked, this,
            [this] { dependencies_.openUrl(QUrl(loc(u"download_apps_link"_s))); });
    waitingColumn->addWidget(download, 0, Qt::AlignHCenter);
    auto* separator = new QLabel(loc(u"label_separator_or"_s).toUpper(), waiting);
    separator->setObjectName(u"page_login::label_separator_or"_s);
    separator->setAlignment(Qt::AlignCenter);
    waitingColumn->addWidget(separator);
    waitingColumn->addWidget(new OnboardingFinishQrCode(loc(u"download_apps_link"_s), waiting), 0, Qt::AlignHCenter);
    waitingColumn->addStretch();
    views_->addWidget(waiting);
    // The first device is there.
    auto* added = new QWidget(views_);
    auto* addedColumn = new QVBoxLayout(added);
    addedColumn->addWidget(onboardingFinishText(u"onboarding_finish_device_added_title"_s, added, true));
    addedColumn->addWidget(onboardingFinishText(u"onboarding_finish_device_added_sub_title"_s, added));
    addedColumn->addWidget(onboardingFinishText(u"onboarding_finish_device_added_subsub_title"_s, added));
    addedColumn->addWidget(onboardingFinishText(u"onboarding_finish_device_added_help"_s, added));
    auto* dashboard = onboardingFinishButton(u"go_to_dashboard_button"_s, added);
    connect(dashboard, &QPushButton::clicked, this, [this] {
        // Stored before leaving, so that a later device list goes straight to the dashboard
        // without repeating the congratulation.
        dependencies_.setHasManuallyNavigatedToDashboard(true);
        dependencies_.navigateToDashboard();
    });
    addedColumn->addWidget(dashboard, 0, Qt::AlignHCenter);
    addedColumn->addStretch();
    views_->addWidget(added);
    column->addWidget(views_, 1);
    layout->addWidget(left, 1);

    auto* picture = new QWidget(this);
    picture->setObjectName(u"tid_onboarding_finish_picture"_s);
    layout->addWidget(picture, 1);
}

void OnboardingFinishWeb::setState(State state) {
    state_ = state;
    // The indexes follow the order in which build() adds the views: waiting first, device added
    // second.
    views_->setCurrentIndex(state == State::WAITING_DEVICES ? 0 : 1);
}

void OnboardingFinishWeb::setDevices(const std::vector<Device>& devices) {
    // Read once before the flag may be cleared below; the rest of the method decides on the
    // earlier value.
    const bool manually = dependencies_.hasManuallyNavigatedToDashboard();
    // With every device gone, the congratulation may show again on the first day.
    if (manually && devices.empty()) dependencies_.setHasManuallyNavigatedToDashboard(false);
    // An empty list leaves the view as it is, and a non-empty one is dropped while no account has
    // arrived.
    if (devices.empty() || !account_) return;
    dependencies_.clearOnboardingFinishStep();
    // This clock's zone decides where a day begins. For a family at UTC+2, an account created at
    // 23:30 UTC counts as created at 01:30 the next day, and that date is compared with today's.
    const QDateTime now = dependencies_.now();
    // The account's first day, as a date of the family's zone.
    const bool firstDay =
        account_->createdAt && account_->createdAt->toDateTime().toTimeZone(now.timeZone()).date() == now.date();
    // The congratulation needs both the first day and no earlier manual visit. An account without
    // a creation date counts as not on its first day and goes to the dashboard.
    if (firstDay && !manually) return setState(State::DEVICE_ADDED);
    dependencies_.navigateToDashboard();
}
