#pragma once

#include "app/widget/theme/text_style.h"

#include <QColor>
#include <QMargins>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QCompleter;
class QLineEdit;
class QStandardItemModel;
class ChipFlowLayout;

// Edits a set of tags: an input that suggests the remaining tags whose label holds the
// typed text (any case) and, when allowed, turns the typed text into a new tag; under it
// the chosen tags as chips, each removable (its cross, or Delete on the focused chip).
// Tags are any value a QVariant holds and compares (text, numbers, records); the label
// function names them. Read-only, it is only the row of chips.
class TagsSuggest : public QWidget {
    Q_OBJECT
public:
    using Tag = QVariant;
    using Tags = QVariantList;  // in insertion order, no two equal
    using LabelOf = std::function<QString(const Tag&)>;

    struct Options {
        std::optional<Qt::Alignment> alignment;  // centred when absent
        bool allowAddNewOne = false;
        std::optional<QColor> fillColor;
        std::optional<QString> id;  // "tid_search_tag" when absent
        std::function<void(const Tags&)> onChanged;
        std::function<void(const Tag&, const Tags&)> onTagAdded;
        std::function<void(const Tag&, const Tags&)> onTagRemoved;
        std::function<Tag(const QString&)> onTagSubmitted;
        std::optional<QString> placeholder;
        bool readOnly = false;
        std::optional<QColor> tagColor;
        std::optional<QMargins> tagPadding;
        std::optional<int> tagRadius;
        std::optional<TextStyle> tagStyle;
    };

    TagsSuggest(LabelOf labelOf, Tags suggestions, Tags tags, Options options, QWidget* parent = nullptr);

    // The working set (editable form), or the given tags (read-only form).
    const Tags& tags() const { return options_.readOnly ? given_ : tags_; }
    // The read-only form draws the given tags; the editable one keeps its own copy.
    void setGivenTags(Tags tags);

    // Replaces what the input offers (suggestions that arrive after it was built).
    void setSuggestions(Tags suggestions);
    const Tags& suggestions() const { return suggestions_; }

    // The remaining suggestions that match `text` (all remaining for an empty text).
    Tags suggestionsFor(const QString& text) const;
    // Adds `tag` when it is a suggestion or new ones are allowed; clears the input.
    void submit(const Tag& tag);
    void remove(const Tag& tag);
    // What the UI-test harness sets: with new tags allowed, the text made a tag; else the
    // suggestion whose label is the text in any case (nothing when there is none).
    void submitText(const QString& value);

    QLineEdit* input() const { return input_; }
    QCompleter* completer() const { return completer_; }

    static constexpr int kMaxListHeight = 240;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildChips();
    void refreshSuggestions(const QString& text, bool open);
    bool isSuggestion(const Tag& tag) const;
    // Enter: the highlighted suggestion, then the typed text when new tags are allowed.
    void enter(const std::optional<Tag>& highlighted);

    LabelOf labelOf_;
    Tags suggestions_;
    Tags given_;
    Tags tags_;
    Options options_;
    QLineEdit* input_ = nullptr;
    QCompleter* completer_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    Tags shown_;  // what the list offers, by row
    QWidget* chips_ = nullptr;
    ChipFlowLayout* flow_ = nullptr;
    QString typed_;  // what the user typed (not what a highlight put into the input)
};
