/*
 * Builds a dialog that edits its own copy of a domain list and answers it through closeWith. Typed
 * text goes from the field through addDomain to addTo, which normalises it and finds its place; a
 * row's button goes to removeDomain. The string list and the row layout are kept index for index
 * alike, so one add or removal usually touches one row, and rebuildRows is left for construction
 * and for a full sort. open shows the dialog and turns its answer into an optional list.
 */
#include "app/ui/mobile_modes/manage_web_domains_view.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/domain_utils.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kDomainsPage = u"mode_web"_s;
QString domainsLoc(const QString& key, const QString& pageKey = kDomainsPage) { return locText(pageKey, key); }

constexpr char16_t kDomainsGlobeGlyph = 0xe80b;   // public
constexpr char16_t kDomainsDeleteGlyph = 0xe872;  // delete
constexpr char16_t kDomainsAddGlyph = 0xe145;     // add

// One domain of the list: a white box with a faint border in the list's colour.
class WebDomainRow : public QWidget {
public:
    WebDomainRow(QColor color, QWidget* parent) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(KitColors::withAlpha(color_, 0.1), 1));
        painter.setBrush(KitColors::kSurface);
        // The path runs through the middle of the 1-pixel pen, so the half-pixel inset keeps the
        // stroke inside the widget: at width 100 the path spans 0.5 to 99.5 and the stroke covers
        // 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    QColor color_;
};

}  // namespace

// The given list is shown in the order it came; nothing is sorted or normalised here, so an
// unsorted list keeps its order until the first add.
ManageWebDomainsView::ManageWebDomainsView(WebDomainsViewType type, QStringList domains, QWidget* parent)
    : DialogFrame(parent), type_(type), domains_(std::move(domains)) {
    setObjectName(u"tid_manage_web_domains"_s);
    setPreferredWidth(620);
    const QString title =
        domainsLoc(type_ == WebDomainsViewType::BLOCKED ? u"blocked_websites_title"_s : u"allowed_websites_title"_s);
    setTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->addWidget(TextT(u"tid_web_domains_title"_s, title,
                          TextStyle{.color = mainColor(), .fontSize = 24, .fontWeight = 700}, this),
                    1);
    head->addWidget(makeCloseButton([this] { closeWith(); }, u"manage_web_domains_close"_s));
    column->addLayout(head);

    auto* add = new KsIconButton({.glyph = kDomainsAddGlyph,
                                  .onPressed = [this] { addDomain(); },
                                  .tooltip = domainsLoc(u"add_domain_hint"_s),
                                  .color = mainColor()},
                                 nullptr);
    add->setObjectName(u"tid_add_web_domain"_s);
    // Enter and the plus button share addDomain. Its result is not needed here, because a refusal
    // already shows as the field's error text.
    input_ = new InputField({.id = u"tid_web_domain_input"_s,
                             .hint = domainsLoc(u"add_domain_hint"_s),
                             .onFieldSubmitted = [this](const QString&) { addDomain(); },
                             .maxLength = 253,
                             .inputMethodHints = Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase,
                             .suffix = add},
                            this);
    column->addWidget(input_);
    setFirstField(input_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll_);
    // This layout belongs to the widget inside the scroll area, which makeRow reaches through
    // parentWidget() to give new rows their parent.
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(16, 16, 16, 16);
    rows_->setSpacing(8);
    scroll_->setWidget(list);
    scroll_->setMinimumHeight(200);
    column->addWidget(scroll_, 1);
    // The message has the same stretch and the same minimum height of 200 as the scroll area, so
    // showEmptyState can swap the two without the space collapsing.
    empty_ = TextT(u"tid_no_domains_message"_s, domainsLoc(u"no_domains_message"_s),
                   TextStyle{.color = KitColors::kTextSecondary, .fontSize = 14}, this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setMinimumHeight(200);
    column->addWidget(empty_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(dialogButton(u"tid_cancel_web_domains"_s, domainsLoc(u"cancel"_s, u"global"_s),
                                    ButtonStyles::SECONDARY(), [this] { closeWith(); }, this),
                       1);
    buttons->addWidget(dialogButton(u"tid_apply_web_domains"_s, domainsLoc(u"apply"_s, u"global"_s),
                                    ButtonStyles::PRIMARY(), [this] { apply(); }, this),
                       1);
    column->addLayout(buttons);
    // Enter in the field adds the domain; it never applies the editor.
    setEscapeAction([this] { closeWith(); });
    // Comes last because it fills rows_ and switches between scroll_ and empty_, which must all
    // exist by then.
    rebuildRows();
}

QColor ManageWebDomainsView::mainColor() const {
    return type_ == WebDomainsViewType::BLOCKED ? KitColors::kWebBlockRed : KitColors::kWebAllowBlue;
}

// The duplicate test runs on the normalised form, so two spellings that reduce to one domain count
// as the same. Both refusals leave the list untouched and fill errorKey in place of domain.
ManageWebDomainsView::Added ManageWebDomainsView::addTo(QStringList& domains, const QString& typed) {
    const std::optional<QString> domain = DomainUtils::normalizeDomain(typed);
    if (!domain) return {std::nullopt, u"invalid_domain_error"_s};
    if (domains.contains(*domain)) return {std::nullopt, u"domain_exists_error"_s};
    // The list is sorted after every add, so only the first add pays for a full sort.
    if (std::is_sorted(domains.cbegin(), domains.cend())) {
        // With a.com and c.com in the list, b.com finds c.com and gets index 1. The index is
        // computed before the insert, since inserting may move the storage and invalidate the
        // iterator.
        const auto at = std::upper_bound(domains.cbegin(), domains.cend(), *domain);
        const qsizetype index = at - domains.cbegin();
        domains.insert(index, *domain);
        return {domain, {}, index};
    }
    // Other entries may move in the sort, so no index is given and the caller must rebuild its
    // rows: c.com, a.com plus b.com becomes a.com, b.com, c.com.
    domains.append(*domain);
    std::sort(domains.begin(), domains.end());
    return {domain, {}, std::nullopt};
}

// On a refusal the typed text stays in the field for correction, with the message kept in error_
// as well as shown. On success both are cleared.
bool ManageWebDomainsView::addDomain() {
    const Added added = addTo(domains_, input_->text());
    if (!added.domain) {
        error_ = domainsLoc(added.errorKey);
        input_->setErrorText(error_);
        return false;
    }
    error_.reset();
    input_->setErrorText(std::nullopt);
    // Text left here would be added a second time by apply, refused as a duplicate, and keep the
    // dialog from closing.
    input_->setText(QString());
    // The rows come first in the layout and the stretch last, so the list index is also the layout
    // index; an index past the last row still lands before the stretch.
    if (added.at) {
        // One new row: a long list is not built again for it.
        rows_->insertWidget(int(*added.at), makeRow(*added.domain));
        // The first domain of an empty list has to swap the message for the scroll area;
        // rebuildRows does this itself in the other branch.
        showEmptyState();
    } else {
        rebuildRows();
    }
    TopToast::show(TopToast::overlayFor(this),
                   {.text = StringExtensions::inject(domainsLoc(u"domain_added_toast"_s), *added.domain)});
    return true;
}

void ManageWebDomainsView::apply() {
    // Text of blanks alone counts as nothing pending and does not hold up the close.
    if (!input_->text().trimmed().isEmpty() && !addDomain()) return;
    closeWith(QVariant::fromValue(domains_));
}

void ManageWebDomainsView::removeDomain(const QString& domain) {
    const qsizetype at = domains_.indexOf(domain);
    if (at < 0) return;
    domains_.removeAt(at);
    // Relies on the row order matching domains_: removing the second of three domains takes the
    // widget at index 1. The widget is fetched first because removeWidget disposes of the layout
    // item.
    if (QLayoutItem* item = rows_->itemAt(int(at)); item && item->widget()) {
        QWidget* row = item->widget();
        rows_->removeWidget(row);
        // The row lives on until the event loop deletes it. Without its names, a lookup cannot
        // find the old button when the same domain is added again meanwhile.
        for (QObject* child : row->findChildren<QObject*>()) child->setObjectName(QString());
        row->hide();
        // The call usually comes from a button inside this very row, so deleting at once would
        // destroy the button while its handler runs.
        row->deleteLater();
    }
    showEmptyState();
}

void ManageWebDomainsView::rebuildRows() {
    // takeAt hands over the layout item but not its widget, so the item is deleted here and the
    // widget separately. The trailing stretch is an item without a widget and goes too.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            for (QObject* child : w->findChildren<QObject*>()) child->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const QString& domain : std::as_const(domains_)) rows_->addWidget(makeRow(domain));
    // Keeps a short list at the top, and must stay the last item so that row indexes match
    // domains_.
    rows_->addStretch(1);
    showEmptyState();
}

void ManageWebDomainsView::showEmptyState() {
    scroll_->setVisible(!domains_.isEmpty());
    empty_->setVisible(domains_.isEmpty());
}

QWidget* ManageWebDomainsView::makeRow(const QString& domain) {
    const QColor color = mainColor();
    auto* row = new WebDomainRow(color, rows_->parentWidget());
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 8, 8);
    line->setSpacing(12);
    line->addWidget(InputField::makeIcon(kDomainsGlobeGlyph, 20, color));
    line->addWidget(
        TextT(std::nullopt, domain, TextStyle{.color = KitColors::kText, .fontSize = 16, .fontWeight = 700}, row), 1);
    auto* remove = new KsIconButton({.glyph = kDomainsDeleteGlyph,
                                     .onPressed = [this, domain] { removeDomain(domain); },
                                     .tooltip = domainsLoc(u"delete"_s, u"global"_s),
                                     .iconSize = 20,
                                     .color = KitColors::kRed},
                                    row);
    remove->setObjectName(u"tid_remove_domain_"_s + domain);
    // Every row has the same icon: the domain tells them apart for screen readers.
    remove->setAccessibleName(domainsLoc(u"delete"_s, u"global"_s) + u": "_s + domain);
    line->addWidget(remove);
    return row;
}

QCoro::Task<std::optional<QStringList>> ManageWebDomainsView::open(QWidget* from, WebDomainsViewType type,
                                                                   QStringList domains) {
    auto* view = new ManageWebDomainsView(type, std::move(domains));
    auto showing = PopupStack::showInModalBottomSheet(from, view);
    const BlurredPopup::Result answer = co_await std::move(showing);
    std::optional<QStringList> result;
    // An absent answer, or one that holds no string list, gives nullopt, so the caller can tell a
    // cancelled edit from a list that was emptied and applied.
    if (answer && answer->canConvert<QStringList>()) result = answer->value<QStringList>();
    co_return result;
}
