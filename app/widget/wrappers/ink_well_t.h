#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// A tap area that UI-test automation can reach: the child inside the kit's ink well,
// marked with its test id ("tid_…", or a text's "page::key"). Without `onTap` the area
// takes no tap and no focus, but still carries the id.
class InkWellT : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString testId;            // required
        QWidget* child = nullptr;  // taken
        std::function<void()> onTap;
        // The press splash; absent means on.
        std::optional<bool> enableFeedback;
        qreal borderRadius = 0;
    };

    explicit InkWellT(Options options, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    bool enableFeedback() const { return enableFeedback_; }
    bool tappable() const { return bool(onTap_); }

private:
    QWidget* child_ = nullptr;
    std::function<void()> onTap_;
    bool enableFeedback_ = true;
};
