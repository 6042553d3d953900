/*
 * Asks for a web address and hands it to the handler given at construction. The button and Enter
 * both lead to submit(), which reads the input, closes the surrounding popup, and then either
 * shows a warning or calls the handler with the completed address.
 */
#include "app/widget/markdown/markdown_modal_input_url.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_fonts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"markdown_toolbar"_s;
// Puts the key first so that the page can default to this sheet's own.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

MarkdownModalInputUrl::MarkdownModalInputUrl(std::function<void(const QString&)> onUrl, QWidget* parent)
    : QWidget(parent), onUrl_(std::move(onUrl)) {
    setObjectName(u"tid_markdown_url_sheet"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(12);
    auto* title = new QLabel(loc(u"url_title"_s), this);
    title->setFont(TextStyle{.fontSize = 18, .fontFamily = KitFonts::kBold}.font(font()));
    title->setWordWrap(true);
    input_ = new QLineEdit(this);
    input_->setObjectName(u"tid_markdown_url_input"_s);
    input_->setPlaceholderText(loc(u"url_hint"_s));
    input_->setAccessibleName(loc(u"url_title"_s));
    input_->setFont(TextStyle{.fontSize = 16}.font(font()));
    input_->setMinimumHeight(44);
    auto* example = new QLabel(loc(u"url_example"_s), this);
    example->setWordWrap(true);
    submit_ = new ProgressButton({.testId = u"modal_url_input_submit"_s,
                                  .onPressed = [this] { submit(); },
                                  .style = ButtonStyles::PRIMARY(),
                                  .text = loc(u"submit"_s),
                                  .width = 200},
                                 this);
    connect(input_, &QLineEdit::returnPressed, this, &MarkdownModalInputUrl::submit);
    column->addWidget(title);
    column->addWidget(input_);
    column->addWidget(example);
    column->addWidget(submit_, 0, Qt::AlignHCenter);
    // Focus given to the sheet lands in the input, so typing can begin at once.
    setFocusProxy(input_);
}

std::optional<QString> MarkdownModalInputUrl::completeUrl(const QString& typed) {
    if (typed.isEmpty()) return std::nullopt;
    static const QRegularExpression scheme(uR"(https?:\/\/(www.)?([^\s]+))"_s);
    if (!scheme.match(typed).hasMatch()) return u"http://"_s + typed;
    return typed;
}

// Everything needed later is copied into locals before the popup is finished, and no member is
// read after that. The order therefore holds even if closing destroys the sheet.
void MarkdownModalInputUrl::submit() {
    const QString typed = input_->text();
    // The sheet goes first; what follows reaches the field through the handler.
    const QPointer<QWidget> toastLayer = TopToast::overlayFor(this);
    const auto onUrl = onUrl_;
    // Without a surrounding popup there is nothing to close and the address is still processed.
    if (BlurredPopup* layer = BlurredPopup::containing(this)) layer->finish();
    const auto url = completeUrl(typed);
    if (!url) {
        // The warning appears on a layer outside the closed sheet; the guarded pointer is null if
        // that layer has gone, and then no warning is shown.
        if (toastLayer)
            TopToast::show(
                toastLayer,
                {.text = loc(u"url_missing"_s), .type = ToastType::ERROR, .duration = std::chrono::milliseconds(700)});
        return;
    }
    // Runs last, after the sheet was told to finish. An empty handler is allowed and skipped.
    if (onUrl) onUrl(*url);
}
