/*
 * Builds a dialog from a head, a given content widget and an optional bottom bar, stacked in one
 * column. The style option picks between two heads, and the other layout also wraps the content in
 * a padded, coloured body. The bottom bar decides what Escape does and which button submits. A
 * press of Save goes through `save()`, which asks `canSave` again before running the caller's
 * action. Height limits are set when the dialog is shown, from the window's height.
 */
#include "app/widget/dialogs/basic_dialog_head.h"

#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/guarded.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBasicDialogHeadSaveAloneWidth = 320;

}  // namespace

BasicDialogHead::BasicDialogHead(QWidget* content, Options options, QWidget* parent)
    : DialogFrame(parent), options_(std::move(options)), content_(content) {
    setTitle(options_.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHead());
    if (usesDesktopLayout()) {
        column->addSpacing(12);
        column->addWidget(divider(this));
        column->addWidget(content_, 1);
    } else {
        // The app-bar head paints its own background, so the column's top margin is removed to let
        // the colour reach the dialog's edge.
        column->setContentsMargins(0, 0, 0, 0);
        auto* body = new QWidget(this);
        body->setAutoFillBackground(true);
        QPalette colours = body->palette();
        colours.setColor(QPalette::Window, options_.backgroundColor.value_or(KitColors::kSurface));
        body->setPalette(colours);
        auto* padded = new QVBoxLayout(body);
        padded->setContentsMargins(options_.padding);
        padded->addWidget(content_);
        column->addWidget(body, 1);
    }
    // The bar is built after the body so that it lands below it, and before `refresh()`, which
    // needs `save_` to set the button's first enabled state.
    bottomBar_ = buildBottomBar();
    if (bottomBar_) column->addWidget(bottomBar_);
    setMaximumWidth(620);
    setPreferredWidth(620);
    refresh();
}

bool BasicDialogHead::usesDesktopLayout() const {
    // Every window here is a desktop one; the child style draws the desktop head.
    return options_.style == AppStyleEnum::CHILD_STYLE;
}

QWidget* BasicDialogHead::buildHead() {
    auto* head = new QWidget(this);
    auto* row = new QHBoxLayout(head);
    const bool desktop = usesDesktopLayout();
    if (desktop) {
        row->setContentsMargins(24, 0, 24, 0);
        row->addWidget(titleLabel(u"dialog_title"_s, options_.title, 24, head), 1);
        // Widget actions first, then icon actions, each in list order.
        for (const Action& action : options_.actions) {
            auto* const* widget = std::get_if<QWidget*>(&action.visual);
            // An action holding a glyph gives a null pointer here and is left to the second loop;
            // a null widget is skipped altogether.
            if (!widget || !*widget) continue;
            auto* box = new QWidget(head);
            auto* inner = new QHBoxLayout(box);
            inner->setContentsMargins(8, 4, 8, 4);
            inner->addWidget(*widget);
            UIExtension::InkWellOptions ink{
                .borderRadius = 32, .id = u"bar_right_side_action_"_s + action.text, .accessibleName = action.text};
            // Calling an empty std::function throws, so an action without a tap gets one that does
            // nothing.
            UIExtension::wrapInkWell(
                box, action.onTap ? action.onTap : [] {}, ink);
            row->addWidget(box);
            row->addSpacing(8);
        }
        for (const Action& action : options_.actions) {
            const auto* glyph = std::get_if<char16_t>(&action.visual);
            if (!glyph) continue;
            // Without a tap action the button shows its tool tip when pressed, so the press still
            // has an effect.
            auto* button = new KsIconButton({.glyph = *glyph,
                                             .onPressed = action.onTap,
                                             .tooltip = action.text,
                                             .iconSize = 20,
                                             .color = actionColor(*glyph),
                                             .showTooltipOnTap = !action.onTap},
                                            head);
            button->setObjectName(u"bar_right_side_action_"_s + action.text);
            row->addWidget(button);
            row->addSpacing(8);
        }
        row->addWidget(makeCloseButton([this] { closeWith(); }));
        return head;
    }
    // The app-bar head: the title in white on the bar's blue, a white close icon.
    head->setAutoFillBackground(true);
    QPalette colours = head->palette();
    colours.setColor(QPalette::Window, KitColors::kPrimaryDark);
    head->setPalette(colours);
    row->setContentsMargins(16, 12, 8, 12);
    QLabel* title = TextT(
        u"dialog_title"_s, options_.title,
        TextStyle{
            .color = KitColors::kOnColour, .fontSize = 20, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
        head);
    row->addWidget(title, 1);
    auto* close = new KsIconButton({.glyph = DialogIcons::kClose,
                                    .onPressed = [this] { closeWith(); },
                                    .tooltip = DialogTexts::close(),
                                    .iconSize = 20,
                                    .color = KitColors::kOnColour},
                                   head);
    close->setObjectName(u"tid_close"_s);
    row->addWidget(close);
    return head;
}

QWidget* BasicDialogHead::buildBottomBar() {
    // A given bar wins over the Cancel and Save options: this returns before either button is
    // made. `save_` stays null, and `refresh()` then has nothing to do.
    if (options_.bottomBar) {
        options_.bottomBar->setParent(this);
        return options_.bottomBar;
    }
    const bool hasSaveStep = options_.canSave || options_.onSave;
    // With neither button there is no bar at all, but Escape still closes the dialog.
    // `hasBottomBar()` is then false and the content may grow taller in `showEvent`.
    if (!options_.onCancel && !hasSaveStep) {
        setEscapeAction([this] { closeWith(); });
        return nullptr;
    }
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(8);
    if (options_.onCancel) {
        // The caller's id keeps the buttons of different dialogs apart: an id of `user` gives
        // `user_dialog_cancel`, and no id gives the common name.
        const QString id = options_.id ? *options_.id + u"_dialog_cancel"_s : u"tid_dialog_cancel"_s;
        row->addWidget(dialogButton(id, options_.cancelText.value_or(DialogTexts::cancel()), ButtonStyles::SECONDARY(),
                                    options_.onCancel, bar));
        // Escape runs the caller's cancel action, just as the button does. Closing the dialog is
        // then up to that action; only without one does Escape close it directly.
        setEscapeAction(options_.onCancel);
    } else {
        setEscapeAction([this] { closeWith(); });
    }
    if (hasSaveStep) {
        const QString id = options_.id ? *options_.id + u"_dialog_submit"_s : u"tid_dialog_submit"_s;
        std::optional<QString> label = options_.submitButton ? options_.submitButton->label : std::nullopt;
        std::optional<ButtonStyle> style = options_.submitButton ? options_.submitButton->style : std::nullopt;
        save_ = dialogButtonAsync(
            id, label.value_or(options_.saveText.value_or(DialogTexts::save())),
            style.value_or(ButtonStyles::PRIMARY()), [this] { return save(); }, bar);
        if (!options_.onCancel) {
            // Alone it is 320 wide and centred.
            save_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            save_->setFixedWidth(kBasicDialogHeadSaveAloneWidth);
            row->addStretch();
            row->addWidget(save_);
            row->addStretch();
        } else {
            row->addWidget(save_);
        }
        setSubmitButton(save_);
    }
    return bar;
}

void BasicDialogHead::refresh() {
    if (!save_) return;
    // No `canSave` means saving is allowed. The answer is not watched, so whoever changes what it
    // depends on has to call `refresh()`.
    save_->setEnabled(!options_.canSave || options_.canSave());
    setSubmitButton(save_);
}

QCoro::Task<void> BasicDialogHead::save() {
    // The checks are asked now, before the first wait; the save itself may outlive the dialog.
    if (options_.canSave && !options_.canSave()) co_return;
    if (!options_.onSave) co_return;
    auto saving = runSave(options_.onSave, options_.logError, u"Dialog save"_s);
    co_await std::move(saving);
}

void BasicDialogHead::showEvent(QShowEvent* event) {
    DialogFrame::showEvent(event);
    const int height = windowHeight();
    // In a window 1000 high the content gets at most 570 with a bar and 700 without, and the whole
    // dialog at most 800. The difference leaves room for the head and the bar. The app-bar layout
    // limits only the dialog.
    if (usesDesktopLayout()) content_->setMaximumHeight(static_cast<int>(height * (bottomBar_ ? 0.57 : 0.7)));
    setMaximumHeight(height * 8 / 10);
}
