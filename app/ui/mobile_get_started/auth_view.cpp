/*
 * Builds a sign-in and sign-up page out of a waiting screen, a hand-off screen and a two-halved
 * view in which a form panel covers one half and a switch to the other mode fills the other. Event
 * handlers mostly change state members, such as the mode, the page state, the sign-up state and
 * the busy flags, and then call refresh(), which derives the visible page from them. Requests go
 * out through Dependencies, and their answers come back into the same state. Signing in does not
 * leave the page by itself: the account and user subscriptions feed checkOnboarding(), which
 * navigates once both have arrived. Single-shot timers put an end to the waits.
 */
#include "app/ui/mobile_get_started/auth_view.h"

#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/table/flow_layout.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"
#include "platform/core/callback_awaiter.h"
#include "platform/core/error_codes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Serves both as the default page of the texts and as the prefix of the test ids, so changing it
// changes both.
const QString kLocPage = u"page_login"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
// Joins page and key, so the key "sign_in" on page "mobile_tutorial" gives
// "mobile_tutorial::sign_in". The e-mail fields of the sign-in, recovery and sign-up forms share
// one id, so a lookup has to start from the form it means.
QString authTestId(const QString& key, const QString& pageKey = kLocPage) { return pageKey + u"::"_s + key; }

// Changes one role in a copy of the widget's palette and sets it back, so the other colours stay
// as they were. WindowText is the role a QLabel draws its text with.
void authTextColour(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Wraps its text, so a long translation grows downwards instead of widening the form's column.
QLabel* authText(const QString& text, QWidget* parent, int size = 16, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(bold ? KitFonts::bold(size) : KitFonts::regular(size));
    authTextColour(label, KitColors::kOnColour);
    return label;
}

// A switcher column: a title, a line under it and the button that turns to the other mode.
QWidget* authSwitcher(const QString& title, const QString& subtitle, const QString& testId, const QString& buttonText,
                      std::function<void()> onPressed, QWidget* parent) {
    auto* switcher = new QWidget(parent);
    auto* column = new QVBoxLayout(switcher);
    // This stretch and the one at the end share the spare height, which keeps the texts and the
    // button in the middle of the half.
    column->addStretch(1);
    column->addWidget(authText(title, switcher, 28, true));
    column->addWidget(authText(subtitle, switcher));
    column->addWidget(new ProgressButton({.testId = testId,
                                          .onPressed = std::move(onPressed),
                                          .style = ButtonStyles::PRIMARY(),
                                          .text = buttonText,
                                          .width = 295},
                                         switcher),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
    return switcher;
}

// The provider buttons: white, flat, fully rounded, a thin grey border.
ButtonStyle authProviderStyle() {
    ElevatedButtonStyle button;
    button.background = KitColors::kSurface;
    button.border = KitColors::kOutlineOnDark;
    button.borderWidth = 1;
    button.foreground = KitColors::kLink;
    // A default QMargins is zero on all four sides, so the button's size comes from its label and
    // the height given at the call.
    button.padding = QMargins();
    TextStyle label;
    label.color = KitColors::kTextNearBlack;
    label.fontSize = 14;
    label.fontWeight = 500;
    label.letterSpacing = 0.4;
    return ButtonStyle(button, label);
}

// A text link on the gradient: white, underlined, no pill, in the form's reading size.
ButtonStyle authTextLinkStyle() {
    ElevatedButtonStyle button;
    button.background = Qt::transparent;
    // The disabled background is transparent as well, so a disabled link does not turn into a
    // filled pill.
    button.disabledBackground = Qt::transparent;
    button.foreground = KitColors::kOnColour;
    button.padding = QMargins(4, 0, 4, 0);
    TextStyle label;
    label.color = KitColors::kOnColour;
    label.fontSize = 14;
    label.fontWeight = 500;
    label.underline = true;
    return ButtonStyle(button, label);
}

std::optional<QString> authEmailError(const std::optional<QString>& value) {
    const QString text = value.value_or(QString()).trimmed();
    if (text.isEmpty()) return locText(u"app_constants"_s, u"error_message_email_empty"_s);
    return Validators::emailValidator(text, locText(u"app_constants"_s, u"error_message_email"_s));
}

// The closing stretch has to stay the last item of the column: buildSignUpPanel() counts on it
// when it puts a Cancel button under the text.
QWidget* authSpinnerWithText(const QString& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(WaitingScreen::makeSpinner(KitColors::kOnColour, box), 0, Qt::AlignHCenter);
    column->addWidget(authText(text, box));
    column->addStretch(1);
    return box;
}

// Only the page shown counts for the stack's size, so a short form does not scroll. The
// stack's layout then sizes it anew: resizing it to its own hint instead would leave it
// at that hint (a narrow column) until the window's next resize.
void showStackPage(QStackedWidget* stack, QWidget* page) {
    for (int i = 0; i < stack->count(); ++i) {
        QWidget* each = stack->widget(i);
        // A page with the Ignored policy does not add its size hint to the stack's. The page shown
        // is set back to Preferred here, since an earlier call may have left it Ignored.
        each->setSizePolicy(each == page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                            each == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    stack->setCurrentWidget(page);
    // Tells the parent layout that the hint has changed, so it measures the stack again.
    stack->updateGeometry();
}

}  // namespace

// The requested mode is only stored here. It takes effect in textsSynced(), and until then
// refresh() keeps the waiting screen up.
AuthView::AuthView(Dependencies dependencies, bool signUp, std::optional<QString> handOff, std::optional<QString> uuid,
                   QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      signUp_(signUp),
      handOff_(std::move(handOff)),
      uuid_(std::move(uuid)) {
    setObjectName(u"tid_auth_view"_s);
    setAccessibleName(u"AuthView"_s);
    // The timers run once per start. A wait that is needed again, such as the one after a retry,
    // has to start its timer anew.
    for (QTimer* timer :
         {&providerBusyTimer_, &handOffTimer_, &accountCreationTimer_, &reactivationTimer_, &signOutTimer_})
        timer->setSingleShot(true);
    providerBusyTimer_.setInterval(kProviderBusy);
    handOffTimer_.setInterval(kHandOffWait);
    accountCreationTimer_.setInterval(kAccountCreationTimeout);
    reactivationTimer_.setInterval(kReactivationWait);
    signOutTimer_.setInterval(kSignOutAfterReactivation);
    connect(&providerBusyTimer_, &QTimer::timeout, this, &AuthView::providerBusyTimeout);
    connect(&handOffTimer_, &QTimer::timeout, this, &AuthView::handOffWaitEnded);
    connect(&accountCreationTimer_, &QTimer::timeout, this, &AuthView::accountCreationTimeout);
    connect(&reactivationTimer_, &QTimer::timeout, this, &AuthView::reactivationWaitEnded);
    connect(&signOutTimer_, &QTimer::timeout, this, &AuthView::signOutAfterReactivation);

    // The widgets must exist before anything is subscribed to, because the handlers below reach
    // straight into them, for example to validate the password field.
    buildPage();
    subscribeToAppLogin();

    // This source is optional. Without it no claims check starts on a change of user, and
    // retryAccountCreation() is what still asks for one.
    if (dependencies_.userChanges)
        subscriptions_.add(
            dependencies_.userChanges([this](const std::optional<platform::AuthUser>& user) { onUserChanged(user); }));
    // The texts first: until they are in, the page waits.
    guarded(this, dependencies_.syncTexts(), [this] { textsSynced(); });
    // The account and the user come from separate sources and in either order. Both handlers store
    // their value and ask for the check, which returns at once until the other value is there too.
    subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
        account_ = account;
        checkOnboarding();
    }));
    subscriptions_.add(dependencies_.loggedUser([this](const std::optional<User>& user) {
        user_ = user;
        checkOnboarding();
    }));
}

// Answers the pending reactivation before the dialogs close, because the suspended dialog's submit
// coroutine may be waiting for it. The callback is moved out before it is called, so it cannot be
// called a second time.
AuthView::~AuthView() {
    // A reactivation still settling ends unanswered; the page's dialogs go with it.
    if (auto done = std::exchange(reactivationDone_, {})) done(false);
    for (MobileConfirmDialog* dialog : {suspendedDialog_.data(), recoveryConfirm_.data()})
        if (dialog && !dialog->closed()) dialog->closeWith();
    // Kept apart from subscriptions_ because listenToSuspendedAccount() replaces it at each
    // sign-in attempt, so it has to be dropped separately here.
    suspendedSubscription_ = {};
    subscriptions_.clear();
}

// ---- Building ----

void AuthView::buildPage() {
    // The pages are built once and stay in the stack as long as the view lives; refresh() just
    // picks one, so what was typed survives a change of page.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);
    waitingPage_ = new WaitingScreen({.waitingClass = u"_AuthView"_s,
                                      .awaited = {std::nullopt},
                                      .background = DesktopBackgroundType::GRADIENT,
                                      .signOut =
                                          [this] {
                                              if (dependencies_.signOut) guarded(this, dependencies_.signOut(), [] {});
                                          }},
                                     pages_);
    pages_->addWidget(waitingPage_);
    handOffPage_ = buildHandOffPage();
    pages_->addWidget(handOffPage_);
    desktopView_ = buildDesktopView();
    pages_->addWidget(desktopView_);
    // The mode is still unset at this point, which is the case refresh() answers with this same
    // page.
    pages_->setCurrentWidget(waitingPage_);
}

// The screen shown while handOffWaiting_ is set. It offers no controls: the wait ends through a
// failed hand-off or handOffTimer_, or the page is left once the account and the user are in.
QWidget* AuthView::buildHandOffPage() {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->addStretch(1);
    column->addWidget(WaitingScreen::makeSpinner(KitColors::kOnColour, content), 0, Qt::AlignHCenter);
    auto* text = new QLabel(loc(u"signing_you_in"_s), content);
    text->setObjectName(authTestId(u"signing_you_in"_s));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(KitFonts::regular(16));
    QPalette white = text->palette();
    white.setColor(QPalette::WindowText, KitColors::kOnColour);
    text->setPalette(white);
    column->addWidget(text);
    column->addStretch(1);
    QWidget* page = UIExtension::wrapGradientNew(content);
    // The content was made without a parent, so its wrapper is handed to the stack here, which
    // then owns it.
    page->setParent(pages_);
    page->setObjectName(u"tid_auth_hand_off"_s);
    return page;
}

QWidget* AuthView::buildDesktopView() {
    auto* view = new QWidget(pages_);
    desktopView_ = view;
    view->setObjectName(u"tid_auth_desktop_view"_s);
    // Without auto-fill a plain QWidget does not paint its Window colour, and the dark backdrop
    // set below would not show.
    view->setAutoFillBackground(true);
    QPalette dark = view->palette();
    dark.setColor(QPalette::Window, KitColors::kBackdropDark);
    view->setPalette(dark);
    auto* halves = new QHBoxLayout(view);
    halves->setContentsMargins(0, 0, 0, 0);
    // No margins and no spacing, so the panel and the visible switch meet in the middle without a
    // gap.
    halves->setSpacing(0);

    // The two switches: the form panel lies over the half that is not in use.
    signUpSwitcher_ = authSwitcher(
        loc(u"not_a_member_web"_s), loc(u"sign_up_switcher_subtitle"_s), u"tid_switch_to_sign_up"_s,
        loc(u"account_sign_up"_s, u"mobile_tutorial"_s),
        [this] {
            // Logged here and not in setSignUpMode(), which the family server link on the sign-up
            // form calls as well; that way round is not counted as a press of a switch.
            dependencies_.logEvent(GaEvents::NAVIGATE_TO_SIGN_UP_BTN_CLICK, std::nullopt);
            setSignUpMode(true);
        },
        view);
    signInSwitcher_ = authSwitcher(
        loc(u"sign_in_switcher_title"_s), loc(u"sign_in_switcher_subtitle"_s), u"tid_switch_to_sign_in"_s,
        loc(u"sign_in"_s, u"mobile_tutorial"_s),
        [this] {
            dependencies_.logEvent(GaEvents::NAVIGATE_TO_SIGN_IN_BTN_CLICK, std::nullopt);
            setSignUpMode(false);
        },
        view);

    // The form panel: its header row, then the form of the current mode and state.
    auto* panelContent = new QWidget;
    auto* panelColumn = new QVBoxLayout(panelContent);
    auto* header = new QHBoxLayout;
    // Leads to the sign-in form from whichever form is open, with no history kept: from the "mail
    // sent" form it does not go back to the recovery form.
    auto* back = new ProgressButton({.testId = u"tid_auth_back"_s,
                                     .onPressed = [this] { setPageState(AuthPageState::SIGN_IN); },
                                     .style = ButtonStyles::PRIMARY_ICON_CIRCLE_BUTTON(),
                                     .icon = char16_t(0xe5c4),  // arrow_back
                                     .height = 58,
                                     .width = 58},
                                    panelContent);
    back->setAccessibleName(u"Back"_s);
    // Hidden on the sign-in form, it keeps its place so the logo stays in the middle.
    QSizePolicy keepPlace = back->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    back->setSizePolicy(keepPlace);
    backButton_ = back;
    header->addWidget(back);
    header->addStretch(1);
    auto* logo = new QLabel(u"Kestrova"_s, panelContent);
    logo->setFont(KitFonts::bold(28));
    authTextColour(logo, KitColors::kOnColour);
    header->addWidget(logo);
    header->addStretch(1);
    // The selector is optional. It gets refresh() as its callback, so the state-dependent parts of
    // the page are derived again after a change of language.
    if (dependencies_.makeLangSelector)
        header->addWidget(dependencies_.makeLangSelector([this] { refresh(); }, panelContent));
    panelColumn->addLayout(header);

    forms_ = new QStackedWidget(panelContent);
    signInForm_ = buildSignInForm();
    forgotForm_ = buildForgotPasswordForm();
    forgotSentForm_ = buildForgotPasswordSentForm();
    signUpPanel_ = buildSignUpPanel();
    familyServerForm_ = new FamilyServerForm(dependencies_.familyServer);
    // Each form scrolls on its own, so a short one never scrolls for a long one.
    for (QWidget* form : {signInForm_, forgotForm_, forgotSentForm_, signUpPanel_,
                          static_cast<QWidget*>(familyServerForm_)}) {
        // The scroll area takes ownership of the form, and the scroll area is what becomes the
        // stack's page. That is why refresh() looks a form up by comparing it with widget() of
        // each page.
        auto* scroll = new QScrollArea(forms_);
        scroll->setWidget(form);
        // Makes the form follow the viewport's width. Otherwise it would keep its own size, and
        // its wrapped texts would not adapt to the panel.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The gradient shows through.
        scroll->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        // This has to come after setWidget(), which turns auto-fill on for the widget it is given.
        // Done earlier, it would be undone and the form would cover the gradient.
        form->setAutoFillBackground(false);
        forms_->addWidget(scroll);
    }
    // The forms take the panel's width up to a readable column, centred. (Aligning the
    // stack in the column instead would hold it at its size hint, a narrow column.)
    forms_->setMaximumWidth(kFormColumnMaxWidth);
    auto* formRow = new QHBoxLayout;
    formRow->setContentsMargins(0, 0, 0, 0);
    // The spacers have factor 0 and the stack has factor 1, so the stack takes the whole width
    // until it reaches its maximum. What is left over then goes to the spacers on both sides.
    formRow->addStretch(0);
    formRow->addWidget(forms_, 1);
    formRow->addStretch(0);
    panelColumn->addLayout(formRow, 1);
    formPanel_ = UIExtension::wrapGradientNew(panelContent);
    formPanel_->setObjectName(u"tid_auth_form_panel"_s);

    // The children have equal factors, and refresh() hides one of the switches. A hidden widget
    // takes no room in the layout, so the panel and the remaining switch get half the width each.
    halves->addWidget(signUpSwitcher_, 1);
    halves->addWidget(formPanel_, 1);
    halves->addWidget(signInSwitcher_, 1);

    return view;
}

// Enter in either field and the button all lead to generalLogin(), which makes its own checks, so
// none are needed here. The fields and buttons kept as members are those that refresh() or a
// handler changes later.
QWidget* AuthView::buildSignInForm() {
    auto* form = new QWidget;
    form->setObjectName(u"tid_sign_in_form"_s);
    auto* column = new QVBoxLayout(form);
    column->addWidget(authText(loc(u"sign_in"_s, u"mobile_tutorial"_s), form, 28, true));
    column->addWidget(authText(loc(u"link_device_account"_s), form));

    emailField_ = new InputField({.id = authTestId(u"hint_email_text"_s),
                                  .hint = loc(u"hint_email_text"_s),
                                  .onChanged =
                                      [this](const QString&) {
                                          // loginError_ belongs to the attempt that failed. It is
                                          // shown by the password field's validator, so an edit of
                                          // the e-mail has to clear it and validate the password
                                          // field again. Without an old error the handler stops
                                          // here, so typing does not bring up messages too early.
                                          if (!loginError_) return;
                                          loginError_.reset();
                                          passwordField_->validate();
                                      },
                                  .onFieldSubmitted = [this](const QString&) { generalLogin(); },
                                  .validator = authEmailError,
                                  .errorPlate = KitColors::kStartErrorPlate,
                                  .inputMethodHints = Qt::ImhEmailCharactersOnly},
                                 form);
    column->addWidget(emailField_);

    showHidePassword_ = new QToolButton;
    showHidePassword_->setObjectName(u"show_hide_password"_s);
    // Lets the button take the focus by Tab and by click. Its icon and its accessible name are not
    // set here but in refresh(), as they depend on passwordHidden_.
    showHidePassword_->setFocusPolicy(Qt::StrongFocus);
    showHidePassword_->setFont(MaterialIcons::font(20));
    showHidePassword_->setAutoRaise(true);
    connect(showHidePassword_, &QToolButton::clicked, this, [this] {
        // Just the flag is turned; refresh() sets the echo mode, the icon and the accessible name
        // from it, which keeps the three in step.
        passwordHidden_ = !passwordHidden_;
        refresh();
    });
    passwordField_ =
        new InputField({.id = authTestId(u"hint_password_text"_s),
                        .hint = loc(u"hint_password_text"_s),
                        .onChanged =
                            [this](const QString&) {
                                if (!loginError_) return;
                                loginError_.reset();
                                passwordField_->validate();
                            },
                        .onFieldSubmitted = [this](const QString&) { generalLogin(); },
                        .obscureText = true,
                        .validator = [this](const std::optional<QString>& value) -> std::optional<QString> {
                            // The value is not trimmed, since spaces can belong to a password:
                            // three spaces count as filled in. An empty field is reported before
                            // an old login error.
                            if (value.value_or(QString()).isEmpty())
                                return locText(u"app_constants"_s, u"error_message_password"_s);
                            // The server's answer is shown as if it were a fault of this field.
                            // While it is set the field counts as invalid, so generalLogin() does
                            // not send again until an edit has cleared it.
                            return loginError_;
                        },
                        .errorPlate = KitColors::kStartErrorPlate,
                        .suffix = showHidePassword_},
                       form);
    column->addWidget(passwordField_);

    auto* forgot = new ProgressButton({.testId = authTestId(u"forgot_your_password"_s),
                                       .onPressed = [this] { setPageState(AuthPageState::FORGOT_PASSWORD_REQUEST); },
                                       .style = authTextLinkStyle(),
                                       .text = loc(u"forgot_your_password"_s),
                                       .height = 36,
                                       .keepFontSize = true},
                                      form);
    // Where a family server can be offered, both links share a flowing row. Otherwise the recovery
    // link stands alone at the right edge.
    if (FamilyServerForm::available(dependencies_.familyServer)) {
        // The family's server beside it, where a computer joining one looks before signing
        // in; the two links take two lines where the column is narrow.
        auto* links = new QWidget(form);
        auto* flow = new FlowLayout(links);
        flow->setLineSpacing(0);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->addWidget(new ProgressButton({.testId = u"tid_auth_family_server"_s,
                                            .onPressed = [this] { setPageState(AuthPageState::FAMILY_SERVER); },
                                            .style = authTextLinkStyle(),
                                            .text = locText(u"page_family_server"_s, u"link"_s),
                                            .height = 36,
                                            .keepFontSize = true},
                                           links));
        flow->addWidget(forgot);
        column->addWidget(links);
    } else {
        column->addWidget(forgot, 0, Qt::AlignRight);
    }

    signInButton_ = new ProgressButton({.testId = authTestId(u"sign_in"_s, u"mobile_tutorial"_s),
                                        .onPressed = [this] { generalLogin(); },
                                        .style = ButtonStyles::PRIMARY_GREEN(),
                                        .text = loc(u"sign_in"_s, u"mobile_tutorial"_s),
                                        .height = 48},
                                       form);
    column->addWidget(signInButton_);
    googleButton_ = new ProgressButton({.testId = authTestId(u"btn_google_login_new"_s),
                                        .onPressed = [this] { providerSignIn(Provider::Google); },
                                        .style = authProviderStyle(),
                                        .text = loc(u"btn_google_login_new"_s),
                                        .height = 48},
                                       form);
    column->addWidget(googleButton_);
    appleButton_ = new ProgressButton({.testId = authTestId(u"btn_apple_login_new"_s),
                                       .onPressed = [this] { providerSignIn(Provider::Apple); },
                                       .style = authProviderStyle(),
                                       .text = loc(u"btn_apple_login_new"_s),
                                       .height = 48},
                                      form);
    column->addWidget(appleButton_);
    column->addWidget(authText(loc(u"label_separator_or"_s).toUpper(), form, 14));
    auto* scan = authText(loc(u"scan_with_camera"_s), form, 14);
    // The translated text may carry Markdown marks, such as bold words, which this format renders
    // instead of showing them as typed.
    scan->setTextFormat(Qt::MarkdownText);
    column->addWidget(scan);
    column->addWidget(new QrCodePairingWidget(dependencies_.pairingCode, 144, KitColors::kOnColour, form), 0,
                      Qt::AlignHCenter);
    column->addStretch(1);
    // The form's own order: the fields, the password's switch, then the buttons.
    setTabOrder(emailField_->lineEdit(), passwordField_->lineEdit());
    // Each call puts its second widget directly behind its first, so the chain has to be built
    // from front to back. A widget added to the form belongs in the chain at its place.
    setTabOrder(passwordField_->lineEdit(), showHidePassword_);
    setTabOrder(showHidePassword_, forgot);
    setTabOrder(forgot, signInButton_);
    setTabOrder(signInButton_, googleButton_);
    setTabOrder(googleButton_, appleButton_);
    return form;
}

// The form sends in two steps: sendRecoveryEmail() validates and asks for confirmation, and
// confirmRecovery() does the sending and puts a failure into recoveryError_.
QWidget* AuthView::buildForgotPasswordForm() {
    auto* form = new QWidget;
    form->setObjectName(u"tid_forgot_password_form"_s);
    auto* column = new QVBoxLayout(form);
    column->addWidget(authText(loc(u"forgot_password_title_new"_s), form, 28, true));
    column->addWidget(authText(loc(u"forgot_password_description_new"_s), form));
    // Editing has to drop recoveryError_. The validator returns it, and sendRecoveryEmail() stops
    // on an error from the validator, so a stale one would block the next try even with a
    // corrected address.
    recoveryEmailField_ = new InputField({.id = authTestId(u"hint_email_text"_s),
                                          .hint = loc(u"hint_email_text"_s),
                                          .onChanged = [this](const QString&) { recoveryError_.reset(); },
                                          .onFieldSubmitted = [this](const QString&) { sendRecoveryEmail(); },
                                          .validator =
                                              [this](const std::optional<QString>& value) {
                                                  // A fault in the address itself comes before the
                                                  // answer to the last request.
                                                  if (auto error = authEmailError(value)) return error;
                                                  return recoveryError_;
                                              },
                                          .errorPlate = KitColors::kStartErrorPlate,
                                          .inputMethodHints = Qt::ImhEmailCharactersOnly},
                                         form);
    column->addWidget(recoveryEmailField_);
    recoveryButton_ = new ProgressButton({.testId = authTestId(u"send_recovery_email"_s),
                                          .onPressed = [this] { sendRecoveryEmail(); },
                                          .style = ButtonStyles::PRIMARY_GREEN(),
                                          .text = loc(u"send_recovery_email"_s),
                                          .height = 48},
                                         form);
    column->addWidget(recoveryButton_);
    column->addStretch(1);
    return form;
}

// Shown after a request that succeeded. It keeps no state of its own and does not name the
// address, so refresh() has nothing to update in it.
QWidget* AuthView::buildForgotPasswordSentForm() {
    auto* form = new QWidget;
    form->setObjectName(u"tid_forgot_password_sent_form"_s);
    auto* column = new QVBoxLayout(form);
    column->addWidget(authText(loc(u"forgot_password_check_email_title"_s), form, 28, true));
    auto* description = authText(loc(u"forgot_password_check_email_description"_s), form);
    description->setObjectName(authTestId(u"forgot_password_check_email_description"_s));
    column->addWidget(description);
    column->addWidget(new ProgressButton({.testId = authTestId(u"go_back_to_login"_s),
                                          .onPressed = [this] { setPageState(AuthPageState::SIGN_IN); },
                                          .style = ButtonStyles::PRIMARY_GREEN(),
                                          .text = loc(u"go_back_to_login"_s),
                                          .height = 48},
                                         form));
    column->addStretch(1);
    return form;
}

// The pages must be added in the order of SignUpState's values, because refresh() uses the value
// as the index: the form comes first at 0, the browser wait last at 4. A new state needs its page
// at the matching place.
QWidget* AuthView::buildSignUpPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(u"tid_sign_up_panel"_s);
    auto* layout = new QVBoxLayout(panel);
    signUpViews_ = new QStackedWidget(panel);
    layout->addWidget(signUpViews_);

    // IDLE: the form.
    auto* idle = new QWidget;
    auto* column = new QVBoxLayout(idle);
    column->addWidget(authText(loc(u"account_sign_up"_s, u"mobile_tutorial"_s), idle, 28, true));
    column->addWidget(authText(loc(u"account_sign_up_subtitle"_s), idle));
    // There is no change handler here: signUpError_ is drawn in a label of its own below the
    // button, and the next attempt clears it.
    signUpEmailField_ = new InputField({.id = authTestId(u"hint_email_text"_s),
                                        .hint = loc(u"hint_email_text"_s),
                                        .onFieldSubmitted = [this](const QString&) { generalSignUp(); },
                                        .validator = authEmailError,
                                        .errorPlate = KitColors::kStartErrorPlate,
                                        .inputMethodHints = Qt::ImhEmailCharactersOnly,
                                        .prefixIcon = InputField::makeIcon(0xe0be)},  // email
                                       idle);
    column->addWidget(signUpEmailField_);
    auto* signUpButton = new ProgressButton({.testId = authTestId(u"account_sign_up"_s, u"mobile_tutorial"_s),
                                             .onPressed = [this] { generalSignUp(); },
                                             .style = ButtonStyles::PRIMARY_GREEN(),
                                             .text = loc(u"account_sign_up"_s, u"mobile_tutorial"_s),
                                             .height = 48},
                                            idle);
    column->addWidget(signUpButton);
    // An empty holder under the button. refresh() puts a fresh warning label in it or leaves it
    // empty, so its place in the column stays fixed.
    signUpErrorHost_ = new QWidget(idle);
    auto* errorLayout = new QVBoxLayout(signUpErrorHost_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(signUpErrorHost_);
    column->addWidget(authText(loc(u"label_separator_or"_s).toUpper(), idle, 14));
    column->addWidget(new ProgressButton({.testId = authTestId(u"btn_google_sign_up"_s),
                                          .onPressed = [this] { providerSignUp(Provider::Google); },
                                          .style = authProviderStyle(),
                                          .text = loc(u"btn_google_sign_up"_s),
                                          .height = 48},
                                         idle));
    column->addWidget(new ProgressButton({.testId = authTestId(u"btn_apple_sign_up"_s),
                                          .onPressed = [this] { providerSignUp(Provider::Apple); },
                                          .style = authProviderStyle(),
                                          .text = loc(u"btn_apple_sign_up"_s),
                                          .height = 48},
                                         idle));
    // A family that already has a server signs up there: its form is on the sign-in side.
    if (FamilyServerForm::available(dependencies_.familyServer))
        column->addWidget(new ProgressButton({.testId = u"tid_sign_up_family_server"_s,
                                              .onPressed =
                                                  [this] {
                                                      // Set directly and not through setPageState(), so
                                                      // that the one refresh() inside setSignUpMode()
                                                      // already finds both values and opens the family
                                                      // server form at once.
                                                      pageState_ = AuthPageState::FAMILY_SERVER;
                                                      setSignUpMode(false);
                                                  },
                                              .style = authTextLinkStyle(),
                                              .text = locText(u"page_family_server"_s, u"link"_s),
                                              .height = 36,
                                              .keepFontSize = true},
                                             idle),
                          0, Qt::AlignHCenter);
    column->addStretch(1);
    setTabOrder(signUpEmailField_->lineEdit(), signUpButton);
    signUpViews_->addWidget(idle);

    // AUTH_CREATION and ACCOUNT_CREATION: waiting.
    signUpViews_->addWidget(authSpinnerWithText(loc(u"auth_creation_message"_s), signUpViews_));
    signUpViews_->addWidget(authSpinnerWithText(loc(u"account_creation_message"_s), signUpViews_));

    // ACCOUNT_CREATION_FAILED: retry.
    auto* failed = new QWidget;
    auto* failedColumn = new QVBoxLayout(failed);
    failedColumn->addStretch(1);
    auto* icon = new QLabel(MaterialIcons::glyph(0xe001), failed);  // error_outline
    icon->setFont(MaterialIcons::font(48));
    authTextColour(icon, KitColors::kOnColour);
    failedColumn->addWidget(icon, 0, Qt::AlignHCenter);
    failedColumn->addWidget(authText(loc(u"account_creation_failed_message"_s), failed));
    // Retrying waits anew for the account; it does not send the sign-up again, so the address
    // typed before is not needed.
    failedColumn->addWidget(new ProgressButton({.testId = authTestId(u"account_creation_retry_btn"_s),
                                                .onPressed = [this] { retryAccountCreation(); },
                                                .style = ButtonStyles::TERTIARY(),
                                                .text = loc(u"account_creation_retry_btn"_s),
                                                .width = 240},
                                               failed),
                            0, Qt::AlignHCenter);
    failedColumn->addStretch(1);
    signUpViews_->addWidget(failed);

    // WAITING_BROWSER_LOGIN: cancel.
    auto* browser = authSpinnerWithText(loc(u"waiting_browser_login_message"_s), signUpViews_);
    // Puts the button before the closing stretch. The column holds stretch, spinner, text and
    // stretch, so count() is 4 and the button goes in at index 3, right under the text. The cast
    // relies on authSpinnerWithText() using a QVBoxLayout.
    static_cast<QVBoxLayout*>(browser->layout())
        ->insertWidget(browser->layout()->count() - 1,
                       new ProgressButton({.testId = u"waiting_browser_login_cancel_btn"_s,
                                           .onPressed = [this] { cancelBrowserSignUp(); },
                                           .style = ButtonStyles::SECONDARY(),
                                           .text = loc(u"cancel"_s, u"global"_s),
                                           .width = 240},
                                          browser),
                       0, Qt::AlignHCenter);
    signUpViews_->addWidget(browser);
    return panel;
}

namespace {
// The name the page's tests and tools know a kit dialog's Cancel by.
void authNameCancel(QWidget* dialog) {
    // Finds the button by the kit's own object name, so it has to run after the dialog is built. A
    // dialog without such a button is left as it is.
    if (auto* cancel = dialog->findChild<QWidget*>(u"tid_dialog_cancel"_s))
        cancel->setObjectName(authTestId(u"cancel"_s, u"global"_s));
}
}  // namespace

// The suspended account's offer, over the page until answered: Reactivate stays busy
// while the reactivation settles.
void AuthView::showSuspendedDialog() {
    // The account's id can be reported again while the offer is open; the dialog on screen is then
    // kept and no second one is laid over it.
    if (suspendedDialog_ && !suspendedDialog_->closed()) return;
    // A new dialog starts without a reactivation under way. Left set from an earlier one, the flag
    // would make its button refuse the first press.
    reactivating_ = false;
    auto* dialog = new MobileConfirmDialog(
        {.title = loc(u"title"_s, u"suspended_dialog"_s),
         .message = loc(u"description"_s, u"suspended_dialog"_s),
         .submitButton =
             MobileConfirmDialog::ButtonDescription{
                 loc(u"reactivate_btn"_s, u"suspended_dialog"_s), ButtonStyles::PRIMARY_GREEN(), {}},
         .cancelButton =
             MobileConfirmDialog::ButtonDescription{loc(u"cancel"_s, u"global"_s), ButtonStyles::SECONDARY(), {}},
         .onSubmit = [this]() -> QCoro::Task<bool> {
             // A second press while the first is settling, or a press after the suspended id was
             // withdrawn, sends no request.
             if (reactivating_ || !suspendedAccountId_) co_return false;
             reactivating_ = true;
             dependencies_.reactivateAccount(*suspendedAccountId_);
             // The dialog's answer comes from this timer, not from the call above:
             // reactivationWaitEnded() answers true when it runs out, and the destructor answers
             // false if the page goes first.
             reactivationTimer_.start();
             // Keeps the coroutine's continuation in reactivationDone_, where the timer's handler
             // and the destructor can reach it. The timer fires from the event loop, so it cannot
             // run out before the callback is stored.
             auto waiting = platform::awaitCallback<bool>(
                 [this](std::function<void(bool)> done) { reactivationDone_ = std::move(done); });
             co_return co_await std::move(waiting);
         },
         .submitId = authTestId(u"reactivate_btn"_s, u"suspended_dialog"_s),
         .showClose = false});
    dialog->setObjectName(u"tid_suspended_dialog"_s);
    authNameCancel(dialog);
    suspendedDialog_ = dialog;
    // A false result, such as after Cancel, makes finishSuspendedPanel() sign out, so the
    // suspended account does not stay signed in behind the page.
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, dialog, {}),
            [this](bool reactivated) { finishSuspendedPanel(reactivated); });
}

// The confirmation of a password reset; Yes can be pressed after 5 s.
void AuthView::showRecoveryConfirm() {
    if (recoveryConfirm_ && !recoveryConfirm_->closed()) return;
    // The count of kRecoveryConfirmDelay goes into delaySeconds without a conversion, so the
    // constant has to be in seconds: as 5000 ms it would lock the button for 5000 s.
    auto* dialog = new MobileConfirmDialog(
        {.title = loc(u"reset_password"_s, u"page_group_view"_s),
         .message = loc(u"reset_password_confirm_message"_s, u"page_group_view"_s),
         .submitButton =
             MobileConfirmDialog::ButtonDescription{loc(u"yes"_s, u"global"_s), ButtonStyles::PRIMARY(), {}},
         .cancelButton =
             MobileConfirmDialog::ButtonDescription{loc(u"cancel"_s, u"global"_s), ButtonStyles::SECONDARY(), {}},
         .submitType = ConfirmDialogSubmitType::YES_DELAY,
         .delaySeconds = int(kRecoveryConfirmDelay.count()),
         .submitId = authTestId(u"yes"_s, u"global"_s),
         .showClose = false});
    dialog->setObjectName(u"tid_reset_password_confirm"_s);
    authNameCancel(dialog);
    recoveryConfirm_ = dialog;
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, dialog, {}),
            [this](bool confirmed) { confirmRecovery(confirmed); });
}

// ---- State ----

void AuthView::textsSynced() {
    // Setting the mode is what opens the page: from here on refresh() goes past the waiting
    // screen.
    signUpMode_ = signUp_;
    // Listening starts this late because a suspended id opens a dialog, and its title, message and
    // buttons need the texts.
    listenToSuspendedAccount();
    refresh();
}

// Brings the widgets in line with the state and can be called as often as needed. A missing mode
// wins over the hand-off, and the hand-off wins over the forms. Code that changes a state member
// has to call it afterwards, or the page goes on showing the old state.
void AuthView::refresh() {
    if (!signUpMode_) {
        pages_->setCurrentWidget(waitingPage_);
        return;
    }
    // The forms are not updated while this page is up, so whatever clears the flag must refresh
    // again, as handOffWaitEnded() does.
    if (handOffWaiting_) {
        pages_->setCurrentWidget(handOffPage_);
        return;
    }
    pages_->setCurrentWidget(desktopView_);
    const bool signingUp = *signUpMode_;
    signUpSwitcher_->setVisible(!signingUp);
    signInSwitcher_->setVisible(signingUp);
    // The panel lies over the half whose switch is hidden.
    auto* halves = static_cast<QHBoxLayout*>(desktopView_->layout());
    // Taken out first, so the index counts the two switches alone. Signing up inserts the panel at
    // 0, giving panel, hidden switch, sign-in switch. Signing in inserts it at 1, giving sign-up
    // switch, panel, hidden switch.
    halves->removeWidget(formPanel_);
    halves->insertWidget(signingUp ? 0 : 1, formPanel_, 1);
    // Sign-up mode wins over the page state, which is kept for the return to sign-in. The last
    // branch stands for FORGOT_PASSWORD_SENT, so a new page state needs its own line above it.
    QWidget* form = signingUp                                              ? signUpPanel_
                    : pageState_ == AuthPageState::SIGN_IN                 ? signInForm_
                    : pageState_ == AuthPageState::FORGOT_PASSWORD_REQUEST ? forgotForm_
                    : pageState_ == AuthPageState::FAMILY_SERVER           ? familyServerForm_
                                                                           : forgotSentForm_;
    familyServerForm_->refresh();
    // The stack holds scroll areas, so the form is matched against what each of them contains. The
    // cast relies on buildDesktopView() adding nothing but scroll areas.
    for (int i = 0; i < forms_->count(); ++i)
        if (static_cast<QScrollArea*>(forms_->widget(i))->widget() == form) showStackPage(forms_, forms_->widget(i));
    backButton_->setVisible(!signingUp && pageState_ != AuthPageState::SIGN_IN);

    // Busy: the fields read-only, the buttons spinning or shut.
    const bool anyBusy = emailBusy_ || googleBusy_ || appleBusy_;
    // Read-only and not disabled, so the text can still be selected while the request runs, but it
    // cannot change under it.
    emailField_->lineEdit()->setReadOnly(anyBusy);
    passwordField_->lineEdit()->setReadOnly(anyBusy);
    signInButton_->setBusy(emailBusy_);
    googleButton_->setBusy(googleBusy_);
    appleButton_->setBusy(appleBusy_);
    // An e-mail sign-in shuts the provider buttons. The other way round the e-mail button stays
    // enabled, and generalLogin() turns the press away.
    googleButton_->setEnabled(!emailBusy_);
    appleButton_->setEnabled(!emailBusy_);
    passwordField_->lineEdit()->setEchoMode(passwordHidden_ ? QLineEdit::Password : QLineEdit::Normal);
    showHidePassword_->setText(MaterialIcons::glyph(passwordHidden_ ? 0xe8f4 : 0xe8f5));  // visibility(_off)
    showHidePassword_->setAccessibleName(passwordHidden_ ? u"Show password"_s : u"Hide password"_s);

    // The state's number is the page's index, which holds as long as buildSignUpPanel() adds the
    // pages in the order of the enum.
    showStackPage(signUpViews_, signUpViews_->widget(int(signUpState_)));
    // takeAt() gives back null for an empty layout. Otherwise it hands over the item alone, while
    // the label stays a child of the holder, so both have to be deleted or the old warning would
    // remain on screen.
    if (QLayoutItem* old = signUpErrorHost_->layout()->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    // The label it pointed to may just have been deleted, so it is cleared before the choice
    // whether to make a new one.
    signUpErrorLabel_ = nullptr;
    if (signUpError_) {
        signUpErrorLabel_ = new WarningLabel({.testId = u"tid_sign_up_error"_s,
                                              .text = *signUpError_,
                                              .color = KitColors::kOnColour,
                                              .backgroundColor = KitColors::kRed,
                                              .textAlign = Qt::AlignCenter},
                                             signUpErrorHost_);
        signUpErrorHost_->layout()->addWidget(signUpErrorLabel_);
    }

    const HelpTargetScreen target = helpTarget();
    // The button is bound to its target when made, so it is replaced when the target changes and
    // kept otherwise. Going from the sign-in form to the family server form keeps it, as both map
    // to SignIn.
    if (dependencies_.makeHelpButton && (!helpButton_ || target != shownHelpTarget_)) {
        delete helpButton_;
        shownHelpTarget_ = target;
        helpButton_ = dependencies_.makeHelpButton(target, desktopView_);
        // A child made after its parent became visible stays hidden until it is shown explicitly.
        helpButton_->show();
    }
    placeOverlays();
}

void AuthView::resizeEvent(QResizeEvent* event) {
    // The help button is in no layout, so it has to be placed again by hand after each change of
    // size.
    QWidget::resizeEvent(event);
    placeOverlays();
}

// The help button in the corner, over the page.
void AuthView::placeOverlays() {
    // Guards against a call before buildPage() has made the view the button is placed in.
    if (!desktopView_) return;
    if (helpButton_) {
        // The size must be settled first, as the position is worked out from it.
        helpButton_->adjustSize();
        // Leaves 24 pixels to the right and bottom edges: in a view of 1280 by 800, a button of 60
        // by 60 goes to 1196, 716.
        helpButton_->move(desktopView_->width() - helpButton_->width() - 24,
                          desktopView_->height() - helpButton_->height() - 24);
        // The button and the halves are siblings, so it is brought to the front to keep the form
        // panel from covering it.
        helpButton_->raise();
    }
}

HelpTargetScreen AuthView::helpTarget() const {
    // In sign-up mode the page state belongs to the hidden form and does not count. An unset mode
    // is treated as signing in.
    if (signUpMode_.value_or(false)) return HelpTargetScreen::SignUp;
    switch (pageState_) {
    case AuthPageState::SIGN_IN: return HelpTargetScreen::SignIn;
    case AuthPageState::FORGOT_PASSWORD_REQUEST: return HelpTargetScreen::ForgotPasswordForm;
    case AuthPageState::FORGOT_PASSWORD_SENT: return HelpTargetScreen::ForgotPasswordSent;
    case AuthPageState::FAMILY_SERVER: return HelpTargetScreen::SignIn;
    }
    return HelpTargetScreen::SignIn;
}

// A dialog can outlive its closing for a while, so a pointer that is set is not enough to count as
// shown.
bool AuthView::suspendedPanelShown() const { return suspendedDialog_ && !suspendedDialog_->closed(); }
bool AuthView::recoveryConfirmShown() const { return recoveryConfirm_ && !recoveryConfirm_->closed(); }

void AuthView::setSignUpMode(bool signUp) {
    // The page state is left alone: whoever switches to sign-up from the recovery form and back
    // finds the recovery form again.
    signUpMode_ = signUp;
    refresh();
}

void AuthView::setPageState(AuthPageState state) {
    // The fields and errors are left as they are, so an address typed on one form is still there
    // on return.
    pageState_ = state;
    refresh();
}

// Puts the page into a given state without sending a request. It should come after textsSynced(),
// which would set the mode back to the one passed to the constructor.
void AuthView::showStateForGallery(bool signUpMode, AuthPageState pageState, SignUpState signUpState,
                                   std::optional<QString> loginError, bool emailBusy) {
    signUpMode_ = signUpMode;
    pageState_ = pageState;
    signUpState_ = signUpState;
    emailBusy_ = emailBusy;
    if (loginError) {
        // Typing clears the error: the text goes in first.
        emailField_->setText(u"ann@example.org"_s);
        passwordField_->setText(u"password"_s);
        loginError_ = std::move(loginError);
        passwordField_->validate();
    }
    refresh();
}

void AuthView::showToast(const QString& text, ToastType type) {
    TopToast::show(TopToast::overlayFor(this),
                   {.text = text, .type = type, .duration = std::chrono::milliseconds(kToastDuration)});
}

bool AuthView::onAuthRoute() const {
    // A page the navigator took off its stack waits for its deletion: it no longer acts.
    if (!parentWidget()) return false;
    // Without a source for the route the page counts as current, so it works where there is no
    // navigator to ask.
    if (!dependencies_.currentRoutePath) return true;
    // Compares optionals, so a navigator that reports no path gives false and the page does not
    // act.
    return dependencies_.currentRoutePath() == std::optional(u"/auth"_s);
}

// ---- The hand-off from the phone application ----

void AuthView::subscribeToAppLogin() {
    // Without an id, or without a way to redeem it, the page goes straight to its normal forms
    // once the texts are in.
    if (!uuid_ || uuid_->isEmpty() || !dependencies_.appLoginHandOff) return;
    // A user who is already signed in needs no hand-off. When signedIn is not provided, the
    // hand-off goes ahead.
    if (dependencies_.signedIn && dependencies_.signedIn()) return;
    // Set in the constructor without a refresh: the waiting screen is up until the texts arrive,
    // and the refresh in textsSynced() then moves on to the hand-off page.
    handOffWaiting_ = true;
    handOffTimer_.start();
    QPointer<AuthView> self(this);
    guarded(this,
            dependencies_.appLoginHandOff(*uuid_,
                                          [self](bool arrived, const std::optional<QString>& error) {
                                              // The document signs in: the claims check takes over.
                                              if (!self || arrived) return;
                                              // A failure says why and then ends the wait early,
                                              // so the normal form opens without waiting for
                                              // handOffTimer_.
                                              self->showToast(error.value_or(QString()), ToastType::ERROR);
                                              self->handOffWaitEnded();
                                          }),
            [] {});
}

void AuthView::handOffWaitEnded() {
    handOffTimer_.stop();
    // Both the timer and a failed hand-off lead here. The exchange lets the first one through and
    // makes a later one do nothing.
    if (!std::exchange(handOffWaiting_, false)) return;
    refresh();
}

// ---- The claims and the onboarding check ----

void AuthView::onUserChanged(const std::optional<platform::AuthUser>& user) {
    if (!user) {
        // Forgetting the uid on sign-out lets the same user be checked again at the next sign-in.
        checkedUid_.reset();
        return;
    }
    // Repeated notices for one user start a single check. The sequence a, a, none, a runs two: one
    // for the first a and one for the a after the sign-out.
    if (checkedUid_ == user->uid) return;
    checkedUid_ = user->uid;
    runClaimsCheck();
}

void AuthView::runClaimsCheck() {
    if (!dependencies_.checkClaims) return;
    guarded(this, dependencies_.checkClaims(), [this](bool usable) {
        // A usable sign-in needs nothing here, as checkOnboarding() takes it further. With a
        // suspended account the dialog is in charge, and an error on the form would contradict it.
        if (usable || suspendedAccountId_) return;
        // The check gave up: the sign-in cannot go on, so the form must not stay busy.
        if (emailBusy_) {
            // generalLogin() leaves this flag set after a successful answer, so this is where it
            // is released when the claims do not come through.
            emailBusy_ = false;
            loginError_ = loc(u"sign_in_not_completed"_s);
            passwordField_->validate();
        }
        refresh();
    });
}

void AuthView::checkOnboarding() {
    // Runs on each delivery of the account or the user, so it has to put up with being called too
    // early, after leaving has begun, or from a page that is no longer the current route.
    if (leaving_ || !account_ || !user_ || !onAuthRoute()) return;
    // One check at a time; one that was asked for meanwhile runs with the newest values.
    if (onboardingCheckRunning_) {
        onboardingCheckAgain_ = true;
        return;
    }
    onboardingCheckRunning_ = true;
    guarded(this, dependencies_.isOnBoardRequired(*account_, *user_),
            [this](const std::optional<OnboardingEntity>& onboarding) {
                onboardingCheckRunning_ = false;
                // The state is tested again because the page may have been left while the answer
                // was on its way; navigating now would pull the user off the page they went to.
                if (leaving_ || !onAuthRoute()) return;
                // Set before navigating, so that a further delivery of the account or the user
                // cannot start a second navigation.
                leaving_ = true;
                if (onboarding)
                    dependencies_.replaceTo(u"/onboarding"_s);
                else
                    dependencies_.navigateToSplash();
            });
}

// ---- The suspended account ----

void AuthView::listenToSuspendedAccount() {
    // The old subscription is dropped before the new one is opened, so the two do not listen side
    // by side and report one id twice.
    suspendedSubscription_ = {};
    suspendedSubscription_ =
        dependencies_.suspendedAccountId([this](const std::optional<QString>& id) { setAccountSuspended(id); });
}

void AuthView::setAccountSuspended(const std::optional<QString>& accountId) {
    suspendedAccountId_ = accountId;
    // No account is suspended, or no longer: the error and the busy marks are cleared, and the
    // password field is validated again so that it stops showing the old message.
    if (!accountId) {
        loginError_.reset();
        emailBusy_ = googleBusy_ = appleBusy_ = false;
        passwordField_->validate();
        refresh();
        return;
    }
    showSuspendedDialog();
    refresh();
}

void AuthView::finishSuspendedPanel(bool reactivated) {
    // A page already taken off the navigator's stack has no parent any more and must not sign
    // anyone out.
    if (!parentWidget()) return;
    if (reactivated) {
        showToast(loc(u"account_reactivated_toast"_s, u"suspended_dialog"_s), ToastType::SUCCESS);
        // The sign-out is put off by a timer, so the toast appears first and there is time to read
        // it.
        signOutTimer_.start();
        return;
    }
    guarded(this, dependencies_.signOut(), [] {});
}

void AuthView::reactivationWaitEnded() {
    // Does nothing unless a submitted reactivation is waiting, so a late timeout cannot answer a
    // dialog that was opened afresh.
    if (!reactivating_) return;
    reactivating_ = false;
    reactivationTimer_.stop();
    // Resumes the submit coroutine with true, which ends the dialog as confirmed and leads to
    // finishSuspendedPanel(true).
    if (auto done = std::exchange(reactivationDone_, {})) done(true);
}

void AuthView::signOutAfterReactivation() {
    // If the sign-out is reported through userChanges, onUserChanged() clears the checked uid, and
    // signing in again runs a new claims check.
    guarded(this, dependencies_.signOut(), [] {});
}

// ---- E-mail, Google and Apple sign-in ----

void AuthView::generalLogin() {
    // Enter in a field gets here without passing a button, so the busy state of the buttons alone
    // would not stop a second request.
    if (emailBusy_ || googleBusy_ || appleBusy_) return;
    // validate() returns the error, so a missing one means valid. Both results are taken before
    // the test, because joining the calls with && would skip the second and leave an empty
    // password unreported beside a bad address.
    const bool emailValid = !emailField_->validate();
    const bool passwordValid = !passwordField_->validate();
    if (!emailValid || !passwordValid) return;
    emailBusy_ = true;
    // The id of an earlier attempt is cleared before listening again, so that it does not reopen
    // the suspended dialog for the new attempt.
    dependencies_.resetSuspendedAccountId();
    listenToSuspendedAccount();
    refresh();
    // The address goes out trimmed, the password exactly as typed.
    guarded(this, dependencies_.generalLogin(emailField_->text().trimmed(), passwordField_->text()),
            [this](std::optional<QString> error) {
                loginError_ = std::move(error);
                // After success the flag stays set on purpose: the sign-in still has to pass the
                // claims check and the onboarding check. Clearing it here would open the form
                // again for the moment before the page is left.
                if (loginError_) emailBusy_ = false;
                passwordField_->validate();
                refresh();
            });
}

void AuthView::providerSignIn(Provider provider) {
    // A reference, so that setting it below marks the member of the chosen provider.
    bool& busy = provider == Provider::Google ? googleBusy_ : appleBusy_;
    // The other provider's flag is not tested, so someone who picked Google can still turn to
    // Apple while the Google button spins.
    if (busy || emailBusy_) return;
    busy = true;
    dependencies_.resetSuspendedAccountId();
    listenToSuspendedAccount();
    refresh();
    // Given an empty callback, so no answer arrives here. A completed sign-in shows up through the
    // subscriptions instead.
    guarded(this, dependencies_.desktopSignInStart(provider, dependencies_.newUuid(), {}), [] {});
    // Since no failure is reported back, the timer releases the button. Both providers share it:
    // pressing Apple 2 s after Google restarts it, and both are released a full interval after the
    // second press.
    providerBusyTimer_.start();
}

void AuthView::providerBusyTimeout() {
    providerBusyTimer_.stop();
    googleBusy_ = false;
    appleBusy_ = false;
    refresh();
}

// ---- Password recovery ----

void AuthView::sendRecoveryEmail() {
    // An error from the validator, be it the address or the last answer, stops here and the dialog
    // does not open.
    if (recoveryEmailField_->validate()) return;
    showRecoveryConfirm();
}

void AuthView::confirmRecovery(bool confirmed) {
    if (!confirmed) return;
    // This busy mark is set directly on the button because refresh() does not handle it; it has to
    // be taken off in the answer below.
    recoveryButton_->setBusy(true);
    guarded(this, dependencies_.sendRecoveryEmail(recoveryEmailField_->text().trimmed()),
            [this](platform::Expected<void> sent) {
                recoveryButton_->setBusy(false);
                // Without a mail server nothing was sent: the form stays and says so.
                if (sent)
                    recoveryError_.reset();
                else if (sent.error().code == platform::errc::kNoMailServer)
                    recoveryError_ = loc(u"forgot_password_no_mail_server"_s);
                else
                    recoveryError_ = sent.error().message;
                // Makes the field show the new recoveryError_, or take the old message away.
                recoveryEmailField_->validate();
                // The page moves on only if the request succeeded. Otherwise the form stays with
                // its address and its message.
                if (!recoveryError_) pageState_ = AuthPageState::FORGOT_PASSWORD_SENT;
                refresh();
            });
}

// ---- Sign-up ----

void AuthView::generalSignUp() {
    // Cleared before the checks, so that an old warning goes even when this attempt is turned
    // away; that is also why the early return refreshes.
    signUpError_.reset();
    // Logged before the checks, so attempts with an invalid address are counted as well.
    dependencies_.logEvent(GaEvents::GENERAL_SIGN_UP, std::nullopt);
    if (signUpState_ != SignUpState::IDLE || signUpEmailField_->validate()) {
        refresh();
        return;
    }
    signUpState_ = SignUpState::AUTH_CREATION;
    refresh();
    // Copied now, so that the answer deals with the address that was sent, whatever the field
    // holds by then.
    const QString email = signUpEmailField_->text().trimmed();
    guarded(this, dependencies_.createOnboardingAccount(email),
            [this, email](const std::optional<Pair<QString, QString>>& failure) {
                // The result describes a failure, so an empty one is the success. The account
                // itself is still being set up at this point: the page waits until the
                // subscriptions deliver it or the timer runs out.
                if (!failure) {
                    sendWelcomeEmail(email);
                    signUpState_ = SignUpState::ACCOUNT_CREATION;
                    startAccountCreationTimeout(u"general"_s);
                    refresh();
                    return;
                }
                signUpState_ = SignUpState::IDLE;
                if (failure->first == u"email-already-in-use") {
                    // Carries the address over to the sign-in form, so a member who came to the
                    // wrong form has just the password left to enter. The mode is set directly
                    // because the refresh() below covers both changes.
                    emailField_->setText(email);
                    signUpMode_ = false;
                    showToast(loc(u"account_already_exists_sign_in"_s), ToastType::INFO);
                } else {
                    signUpError_ = failure->last;
                }
                refresh();
            });
}

void AuthView::sendWelcomeEmail(const QString& email) {
    if (!dependencies_.sendWelcomeEmail) return;
    // The answer may come after the new family has moved on to the wizard: what it says
    // goes on the window's toast layer, which outlives this page.
    QWidget* overlay = TopToast::overlayFor(this);
    // The guard is bound to the toast layer where there is one, as binding it to the page would
    // lose the answer when the page goes. For the same reason the callback captures copies and not
    // the page itself.
    guarded(overlay ? static_cast<QObject*>(overlay) : this, dependencies_.sendWelcomeEmail(email),
            [overlay, openUrl = dependencies_.openUrl](const platform::Expected<std::optional<QUrl>>& sent) {
                if (!sent) return;  // a welcome mail that fails is not the page's to report
                const auto toast = [overlay](const QString& text, std::chrono::milliseconds duration) {
                    TopToast::show(overlay, {.text = text, .type = ToastType::INFO, .duration = duration});
                };
                // A successful answer without an address means the mail went out. With an address
                // no mail was sent, and the user has to open that address to set a password.
                if (!*sent) {
                    toast(loc(u"welcome_set_password_email_sent"_s), kToastDuration);
                    return;
                }
                // No mail server is set up: the password is chosen here, in the browser.
                if (openUrl && openUrl(**sent))
                    toast(loc(u"welcome_set_password_no_mail_server"_s), kToastDuration);
                else  // long enough to copy the address
                    toast(loc(u"welcome_set_password_no_mail_server_no_browser"_s).arg((*sent)->toString()),
                          kNoBrowserToastDuration);
            });
}

void AuthView::providerSignUp(Provider provider) {
    if (signUpState_ != SignUpState::IDLE) return;
    signUpError_.reset();
    dependencies_.logEvent(provider == Provider::Google ? GaEvents::GOOGLE_SIGN_UP : GaEvents::APPLE_SIGN_UP,
                           std::nullopt);
    signUpState_ = SignUpState::WAITING_BROWSER_LOGIN;
    // Ties the answer to this attempt. After a cancel and a second try with a new id, a late
    // answer to the first no longer matches pendingHandOffId_ and is ignored.
    const QString uuid = dependencies_.newUuid();
    pendingHandOffId_ = uuid;
    refresh();
    // Kept for the timeout event, which reports the way of signing up that got stuck.
    const QString method = provider == Provider::Google ? u"google"_s : u"apple"_s;
    // The callback may come after the page is gone: it reaches the page only through a guard.
    QPointer<AuthView> self(this);
    guarded(this,
            dependencies_.desktopSignInStart(provider, uuid,
                                             [self, uuid, method](bool arrived, const std::optional<QString>& error) {
                                                 if (!self || self->pendingHandOffId_ != uuid) return;
                                                 if (!arrived) {
                                                     // Back to the form, with the reason in the warning
                                                     // label under its button.
                                                     self->signUpState_ = SignUpState::IDLE;
                                                     self->signUpError_ = error.value_or(QString());
                                                 } else {
                                                     // The browser part is done, but the account still
                                                     // has to be created, so the wait goes on under the
                                                     // same time limit as after an e-mail sign-up.
                                                     self->signUpState_ = SignUpState::ACCOUNT_CREATION;
                                                     self->startAccountCreationTimeout(method);
                                                 }
                                                 self->refresh();
                                             }),
            [] {});
}

void AuthView::cancelBrowserSignUp() {
    // The id is needed for this call and so is reset after it. From then on a late callback of the
    // cancelled attempt finds no match.
    guarded(this, dependencies_.cancelHandOff(pendingHandOffId_), [] {});
    pendingHandOffId_.reset();
    signUpState_ = SignUpState::IDLE;
    refresh();
}

void AuthView::startAccountCreationTimeout(std::optional<QString> method) {
    // An unset method makes the timeout event go out without "sign_up_method"; a retry uses this.
    // Starting a timer that is already running begins the wait anew.
    timeoutMethod_ = std::move(method);
    accountCreationTimer_.start();
}

void AuthView::accountCreationTimeout() {
    accountCreationTimer_.stop();
    // Reached when the page was not left in time. The account may still arrive later:
    // checkOnboarding() does not look at signUpState_, so it navigates from the failed page as
    // well.
    if (timeoutMethod_)
        dependencies_.logEvent(GaEvents::ACCOUNT_CREATION_TIMEOUT,
                               platform::ValueMap{{u"sign_up_method"_s, *timeoutMethod_}});
    else
        dependencies_.logEvent(GaEvents::ACCOUNT_CREATION_TIMEOUT, std::nullopt);
    signUpState_ = SignUpState::ACCOUNT_CREATION_FAILED;
    refresh();
}

void AuthView::retryAccountCreation() {
    dependencies_.logEvent(GaEvents::ACCOUNT_CREATION_RETRY, std::nullopt);
    signUpState_ = SignUpState::ACCOUNT_CREATION;
    // The timer is started before the claims check, so a check that brings no result ends on the
    // failed page again.
    startAccountCreationTimeout(std::nullopt);
    refresh();
    // Called directly because onUserChanged() skips a uid it has already checked, and a retry is
    // about the same user.
    runClaimsCheck();
}
