/*
 * Creates a note label and gives it an event filter that, on each resize, fixes its height to what
 * its wrapped text needs.
 */
#include "app/dialogs/activity/schedule_note.h"

#include "app/widget/labels/warning_label.h"

#include <QEvent>

namespace {

class ScheduleNoteHeight : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            // The cast is unchecked, so install this filter on labels only.
            auto* label = static_cast<QLabel*>(watched);
            const int needed = label->heightForWidth(label->width());
            // Setting the height causes another resize; skipping a height already in force ends
            // that loop.
            if (needed > 0 && (needed != label->minimumHeight() || needed != label->maximumHeight()))
                label->setFixedHeight(needed);
        }
        return false;
    }
};

}  // namespace

WarningLabel* makeScheduleNote(const QString& id, const QString& text, const QColor& color, QWidget* parent) {
    auto* note = new WarningLabel({.testId = id, .text = text, .color = color, .textAlign = Qt::AlignLeading}, parent);
    note->setObjectName(id);
    // The label owns its filter, so both go together.
    note->installEventFilter(new ScheduleNoteHeight(note));
    return note;
}
