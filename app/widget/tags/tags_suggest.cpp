/*
 * Edits a list of tags through an input with a drop-down of suggestions, and shows the tags as
 * chips below it. Typing runs refreshSuggestions, which refills the model and opens the list; a
 * click on an entry or Enter leads to submit, and a chip's cross or Delete leads to remove. Both
 * change tags_, then rebuild the chips and the suggestions. A read-only instance has no input,
 * model or completer, so shared code checks for null before using them.
 */
#include "app/widget/tags/tags_suggest.h"

#include "app/utils/loc_key.h"
#include "app/widget/focus_ring_widget.h"
#include "app/widget/material_icons.h"
#include "app/widget/tags/chip_flow_layout.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"global"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kTagsSuggestTagGlyph = 0xe54e;    // local_offer
constexpr char16_t kTagsSuggestCloseGlyph = 0xe5cd;  // close
// Holds an entry's row in shown_, which can differ from its row in the filtered list: if only the
// third suggestion matches, it is listed at row 0 but carries 2.
constexpr int kTagsSuggestTagRow = Qt::UserRole + 1;

// One chosen tag: its label and, when removable, a cross. Delete on the focused chip
// removes it as the cross does.
class TagsSuggestChip : public FocusRingWidget {
public:
    TagsSuggestChip(const QString& label, QColor color, int radius, QMargins padding, const TextStyle& style,
                    std::function<void()> onRemove, QWidget* parent)
        : FocusRingWidget(parent), color_(color), radius_(radius), onRemove_(std::move(onRemove)) {
        // A chip that cannot be removed has no use for the keyboard, so it takes no focus.
        setFocusPolicy(onRemove_ ? Qt::StrongFocus : Qt::NoFocus);
        setAccessibleName(label);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(padding);
        row->setSpacing(4);
        auto* text = new QLabel(label, this);
        text->setObjectName(u"tid_"_s + label);
        text->setFont(style.font(font()));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, style.color.value_or(color));
        text->setPalette(palette);
        row->addWidget(text);
        if (onRemove_) {
            auto* cross = new QToolButton(this);
            cross->setObjectName(u"tid_delete_"_s + label);
            cross->setAutoRaise(true);
            cross->setIcon(MaterialIcons::icon(kTagsSuggestCloseGlyph, 16, KitColors::kPrimaryLight));
            cross->setIconSize(QSize(16, 16));
            cross->setFixedSize(18, 18);
            cross->setFocusPolicy(Qt::NoFocus);  // the chip itself takes Delete
            cross->setToolTip(loc(u"remove_tag"_s));
            cross->setAccessibleName(loc(u"remove_tag"_s) + u' ' + label);
            QObject::connect(cross, &QToolButton::clicked, this, [this] { onRemove_(); });
            row->addWidget(cross);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Caps the radius at half the height, which gives fully round ends: a radius of 30 on a
        // chip 34 high becomes 17.
        const qreal r = qMin<qreal>(radius_, height() / 2.0);
        path.addRoundedRect(QRectF(rect()), r, r);
        painter.fillPath(path, KitColors::withAlpha(color_, 0.1));
        if (hasFocus()) {
            painter.setPen(QPen(color_, 1.5));
            painter.drawPath(path);
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (onRemove_ && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
            // The chip goes with this call: nothing of it is touched afterwards.
            const auto remove = onRemove_;
            remove();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QColor color_;
    int radius_;
    std::function<void()> onRemove_;
};
}  // namespace

TagsSuggest::TagsSuggest(LabelOf labelOf, Tags suggestions, Tags tags, Options options, QWidget* parent)
    : QWidget(parent),
      labelOf_(std::move(labelOf)),
      suggestions_(std::move(suggestions)),
      given_(tags),
      tags_(),
      options_(std::move(options)) {
    // Repeated tags are dropped and the first of them keeps its place; given_ holds the list as it
    // came.
    for (const Tag& tag : tags)
        if (!tags_.contains(tag)) tags_.append(tag);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (!options_.readOnly) {
        input_ = new QLineEdit(this);
        input_->setObjectName(options_.id.value_or(u"tid_search_tag"_s));
        const QString placeholder = options_.placeholder.value_or(loc(u"enter_tag"_s));
        input_->setPlaceholderText(placeholder);
        input_->setAccessibleName(placeholder);
        input_->setFont(TextStyle{.fontSize = 16, .fontFamily = KitFonts::kRegular}.font(font()));
        input_->setTextMargins(6, 11, 10, 11);
        input_->addAction(
            MaterialIcons::icon(kTagsSuggestTagGlyph, 20, KitColors::withAlpha(KitColors::kTextLabel, 0.7)),
            QLineEdit::LeadingPosition);
        QPalette palette = input_->palette();
        palette.setColor(QPalette::Base, options_.fillColor.value_or(KitColors::kSurface));
        palette.setColor(QPalette::Text, KitColors::kTextInput);
        input_->setPalette(palette);
        model_ = new QStandardItemModel(this);
        // Not the line edit's own completer: what a highlight or a choice writes into
        // the input is decided here, and the typed text is kept for Enter.
        completer_ = new QCompleter(model_, this);
        completer_->setWidget(input_);
        completer_->setCompletionMode(QCompleter::PopupCompletion);
        completer_->setFilterMode(Qt::MatchContains);
        completer_->setCaseSensitivity(Qt::CaseInsensitive);
        // Keeps the completer from relying on sorted labels, as the entries stand in the order of
        // suggestions_.
        completer_->setModelSorting(QCompleter::UnsortedModel);
        completer_->popup()->setObjectName(u"tid_tag_suggestions"_s);
        connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
                [this](const QModelIndex& index) {
                    const int row = index.data(kTagsSuggestTagRow).toInt();
                    if (row >= 0 && row < shown_.size()) submit(shown_.at(row));
                });
        // textEdited reports the user's typing but not clear() or setText(), so submit can empty
        // the input without reopening the list, and has to clear typed_ itself.
        connect(input_, &QLineEdit::textEdited, this, [this](const QString& text) {
            typed_ = text;
            refreshSuggestions(text, true);
        });
        // This is Enter with the list closed, so there is no highlighted entry to pass.
        connect(input_, &QLineEdit::returnPressed, this, [this] { enter(std::nullopt); });
        // Enter on the open list is taken here, so the highlighted entry comes before the
        // typed text whatever order the completer would deliver them in.
        completer_->popup()->installEventFilter(this);
        input_->installEventFilter(this);
        column->addWidget(input_);
        // Fills the model in advance without opening the list.
        refreshSuggestions(QString(), false);
    }
    chips_ = new QWidget(this);
    flow_ = new ChipFlowLayout(chips_);
    flow_->setAlignment(options_.alignment.value_or(Qt::AlignHCenter));
    column->addWidget(chips_);
    rebuildChips();

    if (input_)
        TestableWrapper::wrapTestable(input_, input_->objectName(),
                                      {.onSetValue = [this](const QString& value) { submitText(value); }});
}

// While the tags are editable the new list is only stored: tags_ and the chips keep what the user
// has chosen.
void TagsSuggest::setGivenTags(Tags tags) {
    given_ = std::move(tags);
    if (options_.readOnly) rebuildChips();
}

// Filters by the text typed so far and opens the list only if it is open already, so suggestions
// that arrive late do not make it pop up.
void TagsSuggest::setSuggestions(Tags suggestions) {
    suggestions_ = std::move(suggestions);
    if (completer_) refreshSuggestions(typed_, completer_->popup()->isVisible());
}

// Tags already chosen are left out, and an empty text matches all the others, which is how
// refreshSuggestions gets the full remaining list.
TagsSuggest::Tags TagsSuggest::suggestionsFor(const QString& text) const {
    Tags found;
    const QString needle = text.toLower();
    for (const Tag& tag : suggestions_) {
        if (tags_.contains(tag)) continue;
        if (needle.isEmpty() || labelOf_(tag).toLower().contains(needle)) found.append(tag);
    }
    return found;
}

bool TagsSuggest::isSuggestion(const Tag& tag) const { return suggestions_.contains(tag); }

// The input is emptied and loses focus before the tag is judged, so a refused tag leaves no text
// behind. A tag outside suggestions_ is refused unless allowAddNewOne is set.
void TagsSuggest::submit(const Tag& tag) {
    if (input_) {
        input_->clear();
        typed_.clear();
        if (completer_->popup()->isVisible()) completer_->popup()->hide();
        input_->clearFocus();
    }
    if (!isSuggestion(tag) && !options_.allowAddNewOne) return;
    if (!tags_.contains(tag)) tags_.append(tag);
    rebuildChips();
    refreshSuggestions(QString(), false);
    if (options_.onTagAdded) options_.onTagAdded(tag, tags_);
    if (options_.onChanged) options_.onChanged(tags_);
}

// The tag may be a suggestion again once removed, so the model is refilled, filtered by the text
// still typed and without opening the list.
void TagsSuggest::remove(const Tag& tag) {
    tags_.removeAll(tag);
    rebuildChips();
    if (input_) refreshSuggestions(typed_, false);
    if (options_.onTagRemoved) options_.onTagRemoved(tag, tags_);
    if (options_.onChanged) options_.onChanged(tags_);
}

// With new tags allowed, onTagSubmitted turns the text into a tag; without that callback nothing
// happens. Otherwise the text must equal a suggestion's whole label, ignoring case: "RED" picks
// "Red" but "re" picks nothing. The first match wins.
void TagsSuggest::submitText(const QString& value) {
    if (options_.allowAddNewOne) {
        if (options_.onTagSubmitted) submit(options_.onTagSubmitted(value));
        return;
    }
    for (const Tag& tag : suggestions_)
        if (labelOf_(tag).toLower() == value.toLower()) {
            submit(tag);
            return;
        }
}

void TagsSuggest::refreshSuggestions(const QString& text, bool open) {
    if (!completer_) return;
    // The model holds every remaining suggestion; the completer keeps those that match.
    shown_ = suggestionsFor(QString());
    // The model is refilled right after shown_, so the row stored on each item leads back to its
    // tag.
    model_->clear();
    for (int row = 0; row < shown_.size(); ++row) {
        auto* item = new QStandardItem(labelOf_(shown_.at(row)));
        item->setData(row, kTagsSuggestTagRow);
        item->setEditable(false);
        model_->appendRow(item);
    }
    completer_->setCompletionPrefix(text);
    // An empty list gives a row height of -1; the floor of 20 keeps the division below meaningful,
    // and at least one row stays visible.
    const int rowHeight = qMax(20, completer_->popup()->sizeHintForRow(0));
    completer_->setMaxVisibleItems(qMax(1, kMaxListHeight / rowHeight));
    if (!open) return;
    if (completer_->completionCount() == 0) {
        completer_->popup()->hide();
        return;
    }
    completer_->complete(input_->rect());
    // The first match is highlighted at once, so Enter takes it without an arrow key.
    completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
}

void TagsSuggest::enter(const std::optional<Tag>& highlighted) {
    // Copied first because submit clears typed_. One Enter can add two tags: when new ones are
    // allowed and "red" is highlighted after typing "re", "red" goes in first and then the tag
    // made from "re".
    const QString typed = typed_;
    if (highlighted) submit(*highlighted);
    if (options_.allowAddNewOne && options_.onTagSubmitted && !typed.isEmpty()) submit(options_.onTagSubmitted(typed));
}

// Handles Enter on the open list and focus arriving at the input. The focus reaction is queued, so
// the list opens only after the focus change has been dealt with.
bool TagsSuggest::eventFilter(QObject* watched, QEvent* event) {
    if (completer_ && watched == completer_->popup() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QModelIndex current = completer_->popup()->currentIndex();
            std::optional<Tag> highlighted;
            // Data read from an invalid index would convert to 0 and pick the first suggestion, so
            // having no highlight is turned into -1.
            if (const int row = current.isValid() ? current.data(kTagsSuggestTagRow).toInt() : -1;
                row >= 0 && row < shown_.size())
                highlighted = shown_.at(row);
            completer_->popup()->hide();
            enter(highlighted);
            // Stops the key here, or the completer would act on the same Enter too.
            return true;
        }
    }
    // The list opens on focus with every remaining suggestion.
    if (watched == input_ && event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(
            this, [this] { refreshSuggestions(input_->text(), true); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void TagsSuggest::rebuildChips() {
    // Deleting the layout item does not delete its chip. The chip is hidden at once but deleted
    // later from the event loop, because this call may come from that chip's own click or key
    // handler.
    while (QLayoutItem* item = flow_->takeAt(0)) {
        if (QWidget* chip = item->widget()) {
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    const QColor color = options_.tagColor.value_or(KitColors::kPrimaryLight);
    TextStyle style = options_.tagStyle.value_or(
        TextStyle{.color = KitColors::kPrimaryLight, .fontSize = 14, .fontFamily = KitFonts::kBold});
    // tagColor wins over a text colour set in tagStyle.
    if (options_.tagColor) style.color = *options_.tagColor;
    // Read-only tags can be removed only when onTagRemoved is there to hear of it.
    const bool removable = !options_.readOnly || options_.onTagRemoved;
    for (const Tag& tag : tags()) {
        std::function<void()> onRemove;
        if (removable) onRemove = [this, tag] { remove(tag); };  // the chips go later: the one that asked may return
        auto* chip = new TagsSuggestChip(labelOf_(tag), color, options_.tagRadius.value_or(30),
                                         options_.tagPadding.value_or(QMargins(8, 8, 8, 8)), style, onRemove, chips_);
        flow_->addWidget(chip);
    }
    // The chips may now need a different number of rows, so the parent layout has to ask for their
    // size again.
    chips_->updateGeometry();
}
