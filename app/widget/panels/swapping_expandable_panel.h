#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// A short content with its toggle header beneath, swapped on a tap of the header for
// the header above a long content. Not expandable: only the short content, no header.
class SwappingExpandablePanel : public QWidget {
    Q_OBJECT
public:
    using HeaderBuilder = std::function<QWidget*(bool expanded)>;

    struct Options {
        QString testId;
        bool initiallyExpanded = false;
        HeaderBuilder headerBuilder;
        QWidget* collapsed = nullptr;  // taken
        QWidget* expanded = nullptr;   // taken
        std::function<void(bool)> onToggle;
        bool expandable = true;
    };

    explicit SwappingExpandablePanel(Options options, QWidget* parent = nullptr);

    bool isExpanded() const { return isExpanded_; }
    // The parent's new initial state, taken when it differs from the last one.
    void setInitiallyExpanded(bool expanded);
    // What a tap of the header does.
    void toggle();
    // The header shown now, or null.
    QWidget* header() const;

private:
    void rebuild();

    Options options_;
    QWidget* collapsedColumn_ = nullptr;
    QWidget* expandedColumn_ = nullptr;
    QWidget* collapsedHeader_ = nullptr;
    QWidget* expandedHeader_ = nullptr;
    bool isExpanded_;
};
