#include "app/widget/language_selector/lang_selector.h"

#include "app/utils/loc_key.h"
#include "app/widget/after_frame.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"lang_selector"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kLangGlobe = 0xe894;
constexpr char16_t kLangCheck = 0xe5ca;
const QColor kLangCheckGreen = KitColors::kCheckGreen;
constexpr int kLangItemHeight = 48;

// One entry of the menu: a check for the current language, then the fixed title.
QWidget* langMenuEntry(LangEnum language, bool current) {
    auto* row = new QWidget;
    row->setObjectName(u"tid_lang_"_s + LangEnumExt::code(language));
    row->setMinimumHeight(kLangItemHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    if (current) {
        auto* check = new QLabel(MaterialIcons::glyph(kLangCheck), row);
        check->setFont(MaterialIcons::font(20));
        QPalette green = check->palette();
        green.setColor(QPalette::WindowText, kLangCheckGreen);
        check->setPalette(green);
        layout->addWidget(check);
    }
    auto* title = new QLabel(LangEnumExt::title(language), row);
    QFont font = KitFonts::regular(15);
    font.setWeight(current ? QFont::Bold : QFont::Normal);
    title->setFont(font);
    layout->addWidget(title, 1);
    return row;
}

// A white card with rounded corners.
class LangLoadingCard : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kSurface);
        painter.drawRoundedRect(rect(), 12, 12);
    }
};

// The loading card: the spinner and the text in the language being applied.
QWidget* langLoadingCard(LangEnum language) {
    auto* card = new LangLoadingCard;
    card->setObjectName(u"tid_lang_loading_card"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* spinner = new QLabel(MaterialIcons::glyph(0xe863), card);  // autorenew
    spinner->setFont(MaterialIcons::font(50));
    spinner->setFixedSize(50, 50);
    spinner->setAlignment(Qt::AlignCenter);
    QPalette blue = spinner->palette();
    blue.setColor(QPalette::WindowText, KitColors::kPrimary);
    spinner->setPalette(blue);
    auto* text = new QLabel(LangSelector::loadingText(language), card);
    text->setObjectName(u"tid_lang_loading_text"_s);
    text->setFont(KitFonts::bold(16));
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    card->setAccessibleName(text->text());
    return card;
}
}  // namespace

LangSelector::LangSelector(Dependencies dependencies, std::function<void(LangEnum)> onLanguageApplied, QWidget* parent)
    : QAbstractButton(parent),
      dependencies_(std::move(dependencies)),
      onLanguageApplied_(std::move(onLanguageApplied)) {
    setObjectName(u"tid_lang_selector"_s);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(kWidth);
    loadingTimeout_.setSingleShot(true);
    loadingTimeout_.setInterval(kLoadingTimeout);
    connect(&loadingTimeout_, &QTimer::timeout, this, &LangSelector::loadingTimedOut);
    // Until the first language arrives the selector is an empty space.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (current_) showLanguageMenu(mapToGlobal(QPoint(0, height())));
    });
    // The stream calls back at once with the language selected now.
    if (dependencies_.language)
        subscriptions_.add(dependencies_.language([this](const std::optional<LangEnum>& language) {
            if (language) setLocale(*language);
        }));
}

LangSelector::~LangSelector() {
    subscriptions_.clear();
    loadingTimeout_.stop();
    // The loading card closes itself when its opener, this selector, goes, and puts the
    // window right on a later turn (the window may be going too).
    if (menu_) menu_->deleteLater();
}

QString LangSelector::loadingText(LangEnum language) {
    switch (language) {
    case LangEnum::EN: return u"Loading localization"_s;
    case LangEnum::UK: return u"Завантаження локалізації"_s;
    case LangEnum::ES: return u"Cargando localización"_s;
    case LangEnum::PT: return u"Carregando localização"_s;
    case LangEnum::DE: return u"Lokalisierung wird geladen"_s;
    case LangEnum::FR: return u"Chargement de la localisation"_s;
    case LangEnum::FI: return u"Ladataan lokalisointia"_s;
    case LangEnum::JA: return u"ローカライズを読み込み中"_s;
    }
    return u"Loading localization"_s;
}

void LangSelector::setLocale(LangEnum language) {
    if (current_ == language) return;
    afterFrame(this, [this, language] {
        if (current_ != language) onApplyNewLanguage(language, false);
    });
}

void LangSelector::onApplyNewLanguage(LangEnum language, bool saveToPrefs) {
    // The card shows for the user's own choice and for the first language, not when
    // another part of the program switches.
    const bool showCard = saveToPrefs || !current_;
    current_ = language;
    setAccessibleName(LangEnumExt::code(language).toUpper());
    update();
    if (showCard) showLoading(language);
    if (saveToPrefs && dependencies_.saveLanguage) dependencies_.saveLanguage(language);
    if (!dependencies_.sync) {
        if (showCard) dismissLoadingDialog();
        if (onLanguageApplied_) onLanguageApplied_(language);
        return;
    }
    guarded(this, dependencies_.sync(), [this, language, showCard] {
        if (showCard) dismissLoadingDialog();
        if (onLanguageApplied_) onLanguageApplied_(language);
    });
}

void LangSelector::showLoading(LangEnum language) {
    dismissLoadingDialog();
    // Without a window to lie over there is nothing to cover while the texts load.
    if (!PopupStack::hostFor(this)) return;
    QWidget* card = langLoadingCard(language);
    auto showing = PopupStack::showInPopup(this, card);
    (void)showing;  // the layer exists now; it is closed through `card_`
    card_ = BlurredPopup::containing(card);
    // Not closable by Esc nor outside it: the texts are being replaced beneath it.
    if (card_) loadingTimeout_.start();
}

void LangSelector::dismissLoadingDialog() {
    loadingTimeout_.stop();
    if (card_) card_->finish();
    card_ = nullptr;
}

void LangSelector::loadingTimedOut() {
    if (!card_) return;
    dismissLoadingDialog();
    // A reload that never ends must not hold the card over the screen for good; the
    // chosen language stays and fills in when its texts arrive.
    TopToast::show(TopToast::overlayFor(this), {.text = loc(u"loading_failed"_s), .type = ToastType::ERROR});
}

void LangSelector::showLanguageMenu(const QPoint& at) {
    if (menu_) menu_->deleteLater();
    auto* menu = new QMenu(this);
    menu->setObjectName(u"tid_lang_menu"_s);
    menu_ = menu;
    for (LangEnum language : LangEnumExt::supportedLanguages()) {
        auto* action = new QWidgetAction(menu);
        action->setDefaultWidget(langMenuEntry(language, language == current_));
        action->setText(LangEnumExt::title(language));
        action->setObjectName(u"tid_lang_action_"_s + LangEnumExt::code(language));
        connect(action, &QAction::triggered, this, [this, language] {
            if (current_ == language) return;
            onApplyNewLanguage(language, true);
        });
        menu->addAction(action);
    }
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(at);
}

QSize LangSelector::sizeHint() const { return {kWidth, 40}; }

void LangSelector::paintEvent(QPaintEvent*) {
    // Nothing before the first language: an empty space of the button's width.
    if (!current_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || hasFocus() || underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kOnColour, (isDown() ? 70 : 40) / 255.0));
        painter.drawRoundedRect(rect(), 8, 8);
    }
    painter.setPen(KitColors::kOnColour);
    const QFont icon = MaterialIcons::font(24);
    const QFont code = KitFonts::bold(16);
    const QString label = LangEnumExt::code(*current_).toUpper();
    const int labelWidth = QFontMetrics(code).horizontalAdvance(label);
    const int total = 24 + 4 + labelWidth;
    const int x = (width() - total) / 2;
    painter.setFont(icon);
    painter.drawText(QRect(x, 0, 24, height()), Qt::AlignCenter, MaterialIcons::glyph(kLangGlobe));
    painter.setFont(code);
    painter.drawText(QRect(x + 28, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

void LangSelector::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (current_) showLanguageMenu(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void LangSelector::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
