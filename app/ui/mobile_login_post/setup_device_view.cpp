/*
 * Builds the page on which a person names this computer, gives it a quit PIN and picks who uses
 * it, and stores the result through injected functions. The field and card callbacks write each
 * edit into localDevice_, and Continue hands a copy of that record to setupNewDevice. Validation
 * and the check for taken names come first, and continuing_ blocks a second press until the result
 * arrives. A language change throws the whole form away and builds it again, so whatever must
 * survive lives in members rather than in widgets, except the typed texts, which are read back
 * from the old fields.
 */
#include "app/ui/mobile_login_post/setup_device_view.h"

#include "app/extensions/string_extensions.h"
#include "app/ui/mobile_login_post/setup_device_usage_cards.h"
#include "app/utils/error_messages.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/help_button/ai_help_floating_button.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"mobile_setup_device"_s;
// Looks in this page's own texts unless a caller names another page key, as the PIN label and the
// Continue button do.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
// Joins the two parts with a double colon, so the name field's id becomes
// "mobile_setup_device::device_name".
QString setupDeviceTestId(const QString& pageKey, const QString& key) { return pageKey + u"::"_s + key; }

constexpr char16_t kSetupDeviceLaptopGlyph = 0xe31e;  // laptop

// The form takes at most this share of the window's height; beyond it, it scrolls.
constexpr qreal kSetupDeviceFormHeightShare = 0.8;

// The start pages' left side: a deep blue picture of a laptop, cut to fit the height.
class SetupDevicePicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Every size follows from the widget's own, so the picture scales with the window. At 400 by
    // 800, side is 400: the upper circle is centred at (80, 200) with radius 140, the lower one at
    // (340, 640) with radius 180, and the glyph is 180 in size.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, KitColors::kSkyStart);
        sky.setColorAt(1, KitColors::kSkyEnd);
        painter.fillRect(rect(), sky);
        painter.setPen(Qt::NoPen);
        const qreal side = std::min(width(), height());
        painter.setBrush(KitColors::withAlpha(KitColors::kOnColour, 18 / 255.0));
        painter.drawEllipse(QPointF(width() * 0.2, height() * 0.25), side * 0.35, side * 0.35);
        painter.drawEllipse(QPointF(width() * 0.85, height() * 0.8), side * 0.45, side * 0.45);
        painter.setFont(MaterialIcons::font(qRound(side * 0.45)));
        // Text is drawn with the pen, and the circles were painted with none, so the glyph needs
        // one set again here.
        painter.setPen(KitColors::withAlpha(KitColors::kOnColour, 210 / 255.0));
        painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(kSetupDeviceLaptopGlyph));
    }
};

// Keeps digits only, at most six of them.
QValidator* setupDevicePinFormatter() {
    // With a maximum of 6 the pattern becomes [0-9]{0,6}. The lower bound of 0 lets the field be
    // emptied while typing; pinError asks for the minimum length.
    static const QRegularExpression digits(u"[0-9]{0,%1}"_s.arg(SetupDeviceView::kPinMaxLength));
    return new QRegularExpressionValidator(digits);
}

// The name compared as the family's devices are told apart.
QString setupDeviceNameKey(const QString& name) { return name.trimmed().toLower(); }

}  // namespace

// The order matters: buildForm puts its form into formScroll_, so the scroll area must exist
// first, and the help button is made on rightPanel_, so it comes after the panel.
SetupDeviceView::SetupDeviceView(Dependencies dependencies, Device device, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), localDevice_(std::move(device)) {
    setObjectName(u"tid_setup_device_view"_s);
    setAccessibleName(u"SetupDeviceView"_s);

    auto* halves = new QHBoxLayout(this);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);
    auto* picture = new SetupDevicePicture(this);
    picture->setObjectName(u"tid_setup_device_picture"_s);
    halves->addWidget(picture, 2);

    // The right side: the top row, then the form.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    auto* top = new QHBoxLayout;
    auto* space = new QWidget(content);
    // As wide as the gap added on the right when there is no language selector, so that the logo
    // then sits in the middle.
    space->setFixedWidth(58);
    top->addWidget(space);
    top->addStretch(1);
    auto* logo = UIExtension::gradientText(u"Kestrova"_s, content, 28, true);
    top->addWidget(logo);
    top->addStretch(1);
    if (dependencies_.makeLangSelector)
        top->addWidget(dependencies_.makeLangSelector([this] { retranslate(); }, content));
    else
        top->addSpacing(58);
    column->addLayout(top);

    formScroll_ = new QScrollArea(content);
    formScroll_->setWidgetResizable(true);
    formScroll_->setFrameShape(QFrame::NoFrame);
    formScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The gradient shows through.
    formScroll_->setAutoFillBackground(false);
    formScroll_->viewport()->setAutoFillBackground(false);
    formScroll_->setMaximumWidth(kFormColumnMaxWidth);
    auto* formRow = new QHBoxLayout;
    formRow->addStretch(0);
    formRow->addWidget(formScroll_, 1);
    formRow->addStretch(0);
    column->addLayout(formRow, 1);
    rightPanel_ = UIExtension::wrapGradientNew(content);
    rightPanel_->setObjectName(u"tid_setup_device_panel"_s);
    // Stretch 3 against the picture's 2: of 1000 pixels the picture gets about 400 and the panel
    // 600, as far as their size limits allow.
    halves->addWidget(rightPanel_, 3);

    buildForm();
    // The help button is in no layout, so the panel's resize events are what place it.
    rightPanel_->installEventFilter(this);
    if (dependencies_.makeHelpButton) {
        helpButton_ = dependencies_.makeHelpButton(HelpTargetScreen::SetupDevice, rightPanel_);
        helpButton_->show();
    }

    if (dependencies_.devices)
        subscriptions_.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            // Each delivery replaces the whole list. A missing list counts as empty, and then no
            // name is taken.
            accountDevices_ = devices.value_or(std::vector<Device>());
        }));
}

// The devices callback writes to accountDevices_ through this, so it is dropped before the members
// go.
SetupDeviceView::~SetupDeviceView() { subscriptions_.clear(); }

void SetupDeviceView::buildForm() {
    // Made anew when the language changes: what was typed stays.
    const QString typedName = nameField_ ? nameField_->text() : localDevice_.name;
    // Both texts must be read before the pointers below are set to new fields. On the first build
    // there are no fields yet, and the record supplies the values.
    const QString typedPin = pinField_ ? pinField_->text() : localDevice_.unlockPin.value_or(QString());

    form_ = new QWidget;
    form_->setObjectName(u"tid_setup_device_form"_s);
    auto* column = new QVBoxLayout(form_);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(UIExtension::gradientText(loc(u"title"_s), form_, 28, true));
    column->addWidget(UIExtension::gradientText(loc(u"subtitle"_s), form_, 16, false));

    nameField_ = new InputField(
        {.id = setupDeviceTestId(kLocPage, u"device_name"_s),
         .label = loc(u"device_name"_s),
         .initialValue = typedName,
         .onChanged =
             [this](const QString& text) {
                 // The record gets the trimmed name while the field keeps the text as typed.
                 localDevice_.name = text.trimmed();
                 // The error was found for the name as it stood at the last Continue, so any edit
                 // makes it out of date.
                 if (takenNameError_) {
                     takenNameError_.reset();
                     nameField_->setErrorText(std::nullopt);
                 }
             },
         .validator = [](const std::optional<QString>& value) { return nameError(value.value_or(QString())); },
         .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
         .errorText = takenNameError_,
         .errorPlate = KitColors::kStartErrorPlate,
         .prefixIcon = InputField::makeIcon(kSetupDeviceLaptopGlyph)},
        form_);
    column->addWidget(nameField_);

    // The quit PIN goes to the service, which keeps only its digest; never shown.
    pinField_ = new InputField(
        {.id = setupDeviceTestId(u"page_device_view"_s, u"device_quit_pin"_s),
         .label = loc(u"device_quit_pin"_s, u"page_device_view"_s),
         .tooltip = loc(u"device_quit_pin_tooltip"_s),
         .initialValue = typedPin,
         .onChanged =
             [this](const QString& text) {
                 // A blank entry is stored as no PIN rather than as an empty one.
                 const QString pin = text.trimmed();
                 localDevice_.unlockPin = pin.isEmpty() ? std::nullopt : std::optional<QString>(pin);
             },
         .obscureText = true,
         .validator = [](const std::optional<QString>& value) { return pinError(value.value_or(QString())); },
         .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
         .errorPlate = KitColors::kStartErrorPlate,
         .maxLength = kPinMaxLength,
         .inputFormatter = setupDevicePinFormatter(),
         .inputMethodHints = Qt::ImhDigitsOnly},
        form_);
    column->addWidget(pinField_);

    // Starts from usageType_, so a rebuilt form shows the type chosen before.
    cards_ = new SetupDeviceUsageCards(usageType_, form_);
    connect(cards_, &SetupDeviceUsageCards::chosen, this, &SetupDeviceView::onUsageTypeSelected);
    column->addWidget(cards_);

    // Busy comes from continuing_, so a form rebuilt while the record is being stored still shows
    // the wait.
    continueButton_ = new ProgressButton({.testId = setupDeviceTestId(u"global"_s, u"continue"_s),
                                          .onPressed = [this] { onPressedContinue(); },
                                          .style = ButtonStyles::PRIMARY(),
                                          .text = loc(u"continue"_s, u"global"_s),
                                          .busy = continuing_,
                                          .width = kContinueWidth},
                                         form_);
    column->addWidget(continueButton_, 0, Qt::AlignHCenter);
    saveErrorLabel_ = new WarningLabel({.testId = u"tid_setup_device_error"_s,
                                        .text = saveError_.value_or(QString()),
                                        .color = KitColors::kOnColour,
                                        .backgroundColor = KitColors::kRed,
                                        .textAlign = Qt::AlignCenter},
                                       form_);
    saveErrorLabel_->setWordWrap(true);
    saveErrorLabel_->setVisible(saveError_.has_value());
    column->addWidget(saveErrorLabel_);
    column->addStretch(1);

    // The fields, the chosen card and its chevrons, then Continue.
    setTabOrder(nameField_->lineEdit(), pinField_->lineEdit());
    // Each call puts its second widget right after its first, so the chain is built from front to
    // back.
    setTabOrder(pinField_->lineEdit(), cards_->card(usageType_));
    setTabOrder(cards_->card(usageType_), cards_->previousButton());
    setTabOrder(cards_->previousButton(), cards_->nextButton());
    setTabOrder(cards_->nextButton(), continueButton_);
    // A form made again after a language change keeps the help button after it.
    if (helpButton_) setTabOrder(continueButton_, helpButton_);

    // takeWidget hands the old form over to the caller, who must delete it; on the first build it
    // returns null and the delete does nothing. The language selector sits outside the form, so it
    // outlives the rebuild it starts.
    delete formScroll_->takeWidget();
    formScroll_->setWidget(form_);
    // The scroll area paints its widget's background; the gradient shows through instead.
    form_->setAutoFillBackground(false);
}

// The rebuilt label first shows the stored save error in the old language, so the text is set
// again afterwards. The cast gives null for a missing help button or one of another type, which is
// then left alone.
void SetupDeviceView::retranslate() {
    buildForm();
    if (auto* help = qobject_cast<AIHelpFloatingButton*>(helpButton_)) help->retranslate();
    if (saveError_) setSaveError(loc(u"error_save_device"_s));
}

// Compares the trimmed, lower-case name: " iPad " is refused, "iPad 2" passes, and blanks alone
// count as empty. Names already taken are checked in onPressedContinue, since this static method
// has no device list.
std::optional<QString> SetupDeviceView::nameError(const QString& name) {
    const QString key = setupDeviceNameKey(name);
    if (key.isEmpty()) return loc(u"error_empty_name"_s);
    if (key == u"ipad" || key == u"iphone") return loc(u"error_simple_name"_s, u"page_post_login"_s);
    return std::nullopt;
}

// Three characters after trimming fail and four pass. The upper limit is left to the field's
// maximum length and validator.
std::optional<QString> SetupDeviceView::pinError(const QString& pin) {
    if (pin.trimmed().size() < kPinMinLength) return ErrorMessages::PIN();
    return std::nullopt;
}

// The record follows the choice: a child's computer is tracked, a shared one tells the
// monitoring to sign its users out when idle.
void SetupDeviceView::onUsageTypeSelected(DeviceUsageType type) {
    // MIXED sets both shared and time tracking, while ONLY_PARENT clears both. The timeout of 300
    // seconds is written for every type, and the other desktop values are kept.
    usageType_ = type;
    const DesktopData desktop = localDevice_.desktopData.value_or(DesktopData());
    localDevice_ = localDevice_.copyWith({
        .desktopData =
            desktop.copyWith({.shared = type == DeviceUsageType::MIXED, .logoutTimeoutSeconds = kLogoutTimeoutSeconds}),
        .enableTimeTracking = type != DeviceUsageType::ONLY_PARENT,
        .deviceUsageType = type,
    });
    // Brings the cards along when the call did not come from them. setSelected emits no chosen
    // signal, so this does not loop back.
    if (cards_ && cards_->selected() != type) cards_->setSelected(type);
}

void SetupDeviceView::onPressedContinue() {
    // Enter reaches this method without going through the button, so the button's busy state alone
    // would not stop a second store.
    if (continuing_) return;
    takenNameError_.reset();
    nameField_->setErrorText(std::nullopt);
    setSaveError(std::nullopt);
    if (!InputField::validateForm(form_)) return;

    const QString name = setupDeviceNameKey(localDevice_.name);
    // Both sides use the same key, so "Dad's PC" clashes with " dad's pc ". The first clash ends
    // the attempt before continuing_ is set, leaving Continue usable.
    for (const Device& device : accountDevices_) {
        // This computer's own record (a try that stored it but not its PIN) takes no name.
        if (device.id == localDevice_.id || setupDeviceNameKey(device.name) != name) continue;
        takenNameError_ =
            StringExtensions::inject(loc(u"error_taken_name"_s, u"page_post_login"_s), localDevice_.name.trimmed());
        nameField_->setErrorText(takenNameError_);
        return;
    }

    continuing_ = true;
    continueButton_->setBusy(true);
    // The function takes the device by value, so typing during the wait changes localDevice_ but
    // not the record being stored.
    guarded(this, dependencies_.setupNewDevice(localDevice_), [this](bool stored) { onDeviceStored(stored); });
}

// Clears the flag and the button on both outcomes. continueButton_ points to the current button,
// even if the form was rebuilt during the wait.
void SetupDeviceView::onDeviceStored(bool stored) {
    continuing_ = false;
    continueButton_->setBusy(false);
    // Nothing stored, nothing selected: the page stays, so the parent can try again.
    if (!stored) {
        setSaveError(loc(u"error_save_device"_s));
        return;
    }
    // When the record says nothing about time tracking, childDevice decides whether monitoring
    // runs.
    dependencies_.setupRestoringScript(localDevice_.enableTimeTracking.value_or(localDevice_.childDevice));
    if (dependencies_.selectionComplete())
        dependencies_.navigateToDashboard();
    else
        dependencies_.replaceTo(u"/desktop_select_user"_s);
}

// Keeps the member and the label in step; buildForm reads the member to restore the label. No
// error empties and hides it.
void SetupDeviceView::setSaveError(std::optional<QString> error) {
    saveError_ = std::move(error);
    saveErrorLabel_->setText(saveError_.value_or(QString()));
    saveErrorLabel_->setVisible(saveError_.has_value());
}

bool SetupDeviceView::eventFilter(QObject* watched, QEvent* event) {
    // Only watches: the event still goes on to the panel.
    if (watched == rightPanel_ && event->type() == QEvent::Resize) placeHelpButton();
    return QWidget::eventFilter(watched, event);
}

void SetupDeviceView::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere on the page presses Continue (the fields pass it on).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without the base call keeps the event accepted, so it does not travel on to
        // the parent.
        onPressedContinue();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SetupDeviceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A page 1000 pixels high gives the form at most 800.
    formScroll_->setMaximumHeight(qRound(height() * kSetupDeviceFormHeightShare));
}

// The help button in the corner, over the page.
void SetupDeviceView::placeHelpButton() {
    if (!helpButton_) return;
    // The position is worked out from the button's size, so the size must be settled first. In a
    // panel of 600 by 800, a button of 56 by 56 lands at (520, 720), 24 pixels from both edges.
    helpButton_->adjustSize();
    helpButton_->move(rightPanel_->width() - helpButton_->width() - 24,
                      rightPanel_->height() - helpButton_->height() - 24);
    helpButton_->raise();
}
