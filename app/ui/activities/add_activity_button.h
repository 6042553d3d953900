#pragma once

#include <QString>

#include <optional>

class QWidget;

// The "add activity" button the activities page's tables show beside their search
// field: it opens the new-activity dialog for `forAvatar` (none lets the dialog ask).
// None while nothing can open that dialog.
QWidget* makeAddActivityButton(QWidget* parent, const std::optional<QString>& forAvatar);
