/*
 * Shows a searchable list of existing modes and starts a new mode, either as a copy of the one
 * picked or blank with the search text as its name. Modes arrive through a subscription, and both
 * an arrival and an edit of the search run the same filter, which refills the list model and picks
 * the page shown. A card or the bottom button then opens the wizard on the prepared mode, and the
 * wizard's result closes this dialog. The static open() wraps all this in a coroutine and turns
 * that result into an id pair or nothing.
 */
#include "app/dialogs/modes/add_edit/create_mode_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/mode_image_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"add_mode"_s;
// Looks the key up on this dialog's own page unless another is passed; the search hint lives on
// the "global" page and calls locText directly.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kCreateModeSearchGlyph = 0xe8b6;     // search
constexpr char16_t kCreateModeAddGlyph = 0xe145;        // add
constexpr char16_t kCreateModeAddCircleGlyph = 0xe147;  // add_circle
constexpr char16_t kCreateModeNothingGlyph = 0xea76;    // search_off

// One mode's card: its picture, its name in bold (cut with an ellipsis) and an
// add-circle icon at the end.
class CreateModeCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The 8 extra pixels are the gap between cards: paint() insets the outline by 4.5 above and
    // below, and a 1 px pen centred on that edge reaches half a pixel back out, which leaves 4 px
    // free on each side.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), CreateModeDialog::kCardHeight + 8};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Reads the whole Profile from the model instead of going through roles, so the view must
        // hold this model directly; behind a proxy model the cast fails and the row stays empty.
        const auto* model = dynamic_cast<const LiveListModel<Profile>*>(index.model());
        if (!model) return;
        const Profile& mode = model->at(index.row());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(0.5, 4.5, -0.5, -4.5);
        const bool hovered = option.state & QStyle::State_MouseOver;
        const bool focused = option.state & QStyle::State_HasFocus;
        painter->setPen(QPen(focused ? KitColors::kPrimary : KitColors::kBorder, focused ? 2 : 1));
        painter->setBrush(hovered ? KitColors::kSurfaceGrey : KitColors::kSurface);
        painter->drawRoundedRect(card, 12, 12);
        const QRectF disc(card.left() + 12, card.center().y() - 20, 40, 40);
        ModeImageWidget::paint(*painter, disc, &mode, mode.bgColor);

        QFont icon = MaterialIcons::font(24);
        painter->setFont(icon);
        painter->setPen(KitColors::kPrimary);
        const QRectF iconRect(card.right() - 44, card.center().y() - 16, 32, 32);
        painter->drawText(iconRect, Qt::AlignCenter, QString(QChar(kCreateModeAddCircleGlyph)));

        QFont bold = option.font;
        bold.setFamily(KitFonts::kBold);
        bold.setBold(true);
        bold.setPixelSize(16);
        painter->setFont(bold);
        painter->setPen(KitColors::kText);
        // Starts 12 px after the picture and stops 8 px before the icon. On a card 400 wide the
        // picture ends at 52 and the icon area begins at 356, so the text gets 356 - 52 - 20 = 284
        // px, from 64 to 348.
        const QRectF text(disc.right() + 12, card.top(), iconRect.left() - disc.right() - 20, card.height());
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(bold).elidedText(mode.displayName(), Qt::ElideRight, int(text.width())));
        painter->restore();
    }
};

}  // namespace

// Makes the content and the bar before delegating, because the base class needs both in its
// initializer and the constructor body then fills the same two widgets.
CreateModeDialog::CreateModeDialog(Dependencies dependencies, QWidget* parent)
    : CreateModeDialog(std::move(dependencies), parent, new QWidget, new QWidget) {}

CreateModeDialog::CreateModeDialog(Dependencies dependencies, QWidget* parent, QWidget* content, QWidget* bar)
    : BasicDialogHead(content, {.title = loc(u"add_new_mode"_s), .bottomBar = bar}, parent),
      dependencies_(std::move(dependencies)),
      bar_(bar) {
    setObjectName(u"tid_create_mode_dialog"_s);
    setPreferredWidth(520);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(8);
    // The change callback uses the model, the page stack and the bar layout, all created further
    // down, so the field's text must not change before they exist.
    search_ = new InputField({.id = u"global::search"_s,
                              .hint = locText(u"global"_s, u"search"_s),
                              .onChanged =
                                  [this](const QString&) {
                                      runFilter();
                                      rebuildButton();
                                  },
                              .maxLength = kSearchMaxLength,
                              .prefixIcon = InputField::makeIcon(kCreateModeSearchGlyph)},
                             content);
    column->addWidget(search_);
    setFirstField(search_);

    auto* area = new QWidget(content);
    area->setMinimumHeight(240);
    // The order of the addWidget calls below fixes the page numbers that runFilter() and
    // shownState() use: 0 the list, 1 nothing found, 2 waiting. A new page belongs at the end.
    states_ = new QStackedLayout(area);

    list_ = new QListView(area);
    list_->setObjectName(u"tid_create_mode_dialog_list"_s);
    list_->setAccessibleName(loc(u"add_new_mode"_s));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    model_ = new LiveListModel<Profile>([](const Profile& mode) { return mode.id.value_or(QString()); },
                                        [](const Profile& mode, int role) -> QVariant {
                                            // The delegate draws from the Profile itself; these
                                            // texts serve screen readers, tooltips and the view's
                                            // type-to-find, and the test id names a card by its
                                            // mode.
                                            switch (role) {
                                            case Qt::DisplayRole:
                                            case Qt::AccessibleTextRole:
                                            case Qt::ToolTipRole: return mode.displayName();
                                            case kTestIdRole:
                                                return QString(u"tid_create_mode_dialog_card_"_s + mode.displayName());
                                            default: return {};
                                            }
                                        },
                                        list_);
    list_->setModel(model_);
    list_->setItemDelegate(new CreateModeCardDelegate(list_));
    // A click, or Enter on the current card, starts from that mode.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) onPressedAddMode(model_->at(index.row()));
    });
    // Depending on the platform, Qt may also emit this for a mouse click or double click, so one
    // gesture can arrive here after clicked has handled it; the wizardOpen_ check in
    // onPressedAddMode() drops the second call.
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid()) onPressedAddMode(model_->at(index.row()));
    });
    states_->addWidget(list_);

    auto* nothing = new QWidget(area);
    auto* nothingColumn = new QVBoxLayout(nothing);
    nothingColumn->addStretch(1);
    nothingColumn->addWidget(InputField::makeIcon(kCreateModeNothingGlyph, 64, KitColors::kTextSecondary), 0,
                             Qt::AlignHCenter);
    QLabel* nothingText = TextT(u"add_mode::nothing_found"_s, loc(u"nothing_found"_s),
                                TextStyle{.color = KitColors::kTextLabel, .fontSize = 16}, nothing);
    nothingText->setAlignment(Qt::AlignCenter);
    nothingColumn->addWidget(nothingText);
    nothingColumn->addStretch(1);
    states_->addWidget(nothing);

    auto* waiting = new QWidget(area);
    auto* waitingColumn = new QVBoxLayout(waiting);
    auto* spinner = new ProgressButton({.testId = u"tid_create_mode_dialog_loading"_s,
                                        .style = ButtonStyles::PRIMARY_WHITE(),
                                        .busy = true,
                                        .spinnerColor = KitColors::kPrimary,
                                        .height = 50,
                                        .width = 50},
                                       waiting);
    // Disabled because it serves only as a spinner and must not take clicks or focus.
    spinner->setEnabled(false);
    waitingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    states_->addWidget(waiting);
    // The waiting page stays until runFilter() runs for the first time.
    states_->setCurrentIndex(2);
    column->addWidget(area, 1);

    barLayout_ = new QHBoxLayout(bar_);
    barLayout_->setContentsMargins(24, 16, 24, 24);
    rebuildButton();
    // Closing (the icon or Esc) answers nothing.
    setEscapeAction([this] { closeWith(); });

    // Comes last so that a source answering at once finds the model, the pages and the search
    // field ready. An answer without a value means no list yet and leaves the page as it is, while
    // an empty list counts as an answer and shows the nothing-found page.
    if (dependencies_.modes)
        subscriptions_.add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            if (!modes) return;
            modes_ = *modes;
            runFilter();
        }));
}

// Ends the subscription while the members are still alive, since its callback captures this and
// writes to modes_.
CreateModeDialog::~CreateModeDialog() { subscriptions_.clear(); }

// Keeps the order of the modes and ignores case; an empty search matches every mode. Names are
// trimmed but the query is not, so "home " finds "Home work" but not "Home".
std::vector<Profile> CreateModeDialog::filter(const std::vector<Profile>& modes, const QString& search) {
    // The query is not trimmed: a leading blank must be in the name too.
    const QString query = search.toLower();
    std::vector<Profile> found;
    for (const Profile& mode : modes)
        if (mode.displayName().trimmed().toLower().contains(query)) found.push_back(mode);
    return found;
}

Profile CreateModeDialog::blankMode(const QString& id, const QString& search) {
    // The record's defaults are a new mode's: the one "default" slot 06:00–22:00 on
    // every weekday, no limits, nobody linked.
    return Profile(ProfileFields{.id = id, .name = search.trimmed()});
}

// Hands copyWith a new id and name only. The suffix is added to whatever name is displayed, so
// copying "Sport (copy)" gives "Sport (copy) (copy)".
Profile CreateModeDialog::copyOf(const Profile& source, const QString& id) {
    return source.copyWith({.id = std::optional<QString>(id), .name = source.displayName() + u" (copy)"_s});
}

int CreateModeDialog::shownState() const { return states_->currentIndex(); }

// Always filters the full modes_, never the previous result, so deleting a letter brings modes
// back.
void CreateModeDialog::runFilter() {
    filtered_ = filter(modes_, search_->text());
    model_->setItems(*filtered_);
    states_->setCurrentIndex(filtered_->empty() ? 1 : 0);
}

void CreateModeDialog::rebuildButton() {
    // Its label names the mode the search proposes.
    const QString name = search_->text().trimmed();
    // With a label of "Add {}", the search " Sport " gives Add "Sport", and an empty search leaves
    // "Add ", which the trim below cuts to "Add". Replacing by position leaves a "{}" typed as
    // part of the name alone.
    QString label = loc(u"add_mode_x"_s);
    const qsizetype at = label.indexOf(u"{}"_s);
    if (at >= 0) label.replace(at, 2, name.isEmpty() ? QString() : u"\""_s + name + u"\""_s);
    // deleteLater() keeps the old button alive under the bar until the event loop runs, so it is
    // first taken out of the layout, hidden and stripped of its object name; a lookup by name then
    // can't return it.
    if (add_) {
        barLayout_->removeWidget(add_);
        add_->setObjectName(QString());
        add_->hide();
        add_->deleteLater();
    }
    auto* add = new ProgressButton({.testId = u"add_mode::add_mode_x"_s,
                                    .onPressed = [this] { onPressedAddMode(std::nullopt); },
                                    .style = ButtonStyles::PRIMARY_OUTLINED(),
                                    .text = label.trimmed(),
                                    .icon = kCreateModeAddGlyph},
                                   bar_);
    barLayout_->addWidget(add);
    add_ = add;
    // Must follow each rebuild, or the dialog would keep submitting through the button just
    // scheduled for deletion.
    setSubmitButton(add);
}

// A source means a copy of it, none means a blank mode named after the search. Does nothing once
// the dialog has closed, while a wizard is open, or when no new id can be had.
void CreateModeDialog::onPressedAddMode(const std::optional<Profile>& source) {
    if (closed() || wizardOpen_) return;
    const QString id = dependencies_.newId ? dependencies_.newId() : QString();
    if (id.isEmpty()) return;
    const Profile mode = source ? copyOf(*source, id) : blankMode(id, search_->text());
    // Set before the wizard is shown, so a second click or Enter can't open another one on top.
    wizardOpen_ = true;
    auto* wizard = new ModeDialog(mode, dependencies_.wizard);
    guarded(this, PopupStack::showInPopup(this, wizard), [this](BlurredPopup::Result result) {
        wizardOpen_ = false;
        // The wizard's answer passes through unchanged, nothing included.
        closeWith(std::move(result));
    });
}

// Completes when the dialog closes. Only a result of exactly two strings becomes a CreatedMode,
// filled in that order; closing with the icon or Esc, or a list of any other length, gives
// nothing.
QCoro::Task<std::optional<Openers::CreatedMode>> CreateModeDialog::open(QWidget* from, Dependencies dependencies) {
    auto* dialog = new CreateModeDialog(std::move(dependencies));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    std::optional<Openers::CreatedMode> created;
    if (result) {
        const QStringList parts = result->toStringList();
        if (parts.size() == 2) created = Openers::CreatedMode{parts[0], parts[1]};
    }
    co_return created;
}
