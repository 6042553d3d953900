#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// A section that opens and closes on a tap (or Enter, Space) of its header: the header
// drawn for the open or closed state above the body, which shows only while open.
class StyledExpandablePanel : public QWidget {
    Q_OBJECT
public:
    using HeaderBuilder = std::function<QWidget*(bool expanded)>;

    struct Options {
        QString testId;
        bool expanded = false;
        HeaderBuilder headerBuilder;
        QWidget* body = nullptr;  // taken
        qreal radius = 0;         // of the header's tap highlight
    };

    explicit StyledExpandablePanel(Options options, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    // The parent's new option: opens or closes the panel when it differs.
    void setExpanded(bool expanded);
    // What a tap of the header does.
    void toggle();
    QWidget* header() const { return headerHost_; }

private:
    void rebuildHeader();

    Options options_;
    QWidget* headerHost_ = nullptr;
    QVBoxLayout* headerLayout_ = nullptr;
    QWidget* header_ = nullptr;
    bool expanded_;
    bool option_;
};
