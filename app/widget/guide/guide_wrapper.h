#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

class GuideDataHolder;

// Marks a control as the target of a coach-mark step: the mark records the step's id
// and the walk's holder on the control, so it can be found by its step, and the
// control's `GuideWidget` shows the card when its step comes.
class GuideTarget : public QObject {
    Q_OBJECT
public:
    GuideTarget(QString guideId, GuideDataHolder& holder, QWidget* view);

    const QString& guideId() const { return guideId_; }
    GuideDataHolder& holder() const { return holder_; }
    QWidget* view() const { return static_cast<QWidget*>(parent()); }

    // The mark on `view` itself, or nullptr.
    static GuideTarget* of(const QWidget* view);
    // The first marked control with `guideId` at or below `root`, or nullptr.
    static QWidget* find(const QWidget* root, const QString& guideId);

private:
    QString guideId_;
    GuideDataHolder& holder_;
};

class GuideWrapper {
public:
    // The view itself, marked as the target of `guideId` when `wrap` is on.
    template <typename W>
    static W* wrapGuide(W* view, const QString& guideId, GuideDataHolder& holder, bool wrap) {
        if (wrap) mark(view, guideId, holder);
        return view;
    }

private:
    static void mark(QWidget* view, const QString& guideId, GuideDataHolder& holder);
};
