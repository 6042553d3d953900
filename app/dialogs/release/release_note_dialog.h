#pragma once

#include "app/model/release_note.h"
#include "app/widget/dialogs/basic_dialog_headless_new.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// The staff's editor of one release note: platform, version, build number, preamble,
// items (one a line) and postscript. Every change goes into the note at once; the fields
// are checked only on Save, which closes the dialog with the note when they pass. It
// writes nothing itself: its opener decides what to store.
class ReleaseNoteDialog : public BasicDialogHeadlessNew {
    Q_OBJECT
public:
    explicit ReleaseNoteDialog(ReleaseNote note, QWidget* parent = nullptr);

    // Shows the dialog over the window of `from` and gives the note on Save.
    static QCoro::Task<std::optional<ReleaseNote>> open(QWidget* from, ReleaseNote note);

    const ReleaseNote& note() const { return note_; }
    // Save's check of every field; false leaves the messages under the fields.
    bool validate();

    // The message for a version or build number text, none when it passes.
    static std::optional<QString> versionError(const QString& text);
    static std::optional<QString> buildError(const QString& text);
    // The items of the field's text: trimmed, then one per line (a blank text: one empty item).
    static QStringList itemsOf(const QString& text);

private:
    ReleaseNoteDialog(ReleaseNote note, QWidget* parent, QWidget* body);

    ReleaseNote note_;
    QWidget* body_ = nullptr;
};

Q_DECLARE_METATYPE(ReleaseNote)
