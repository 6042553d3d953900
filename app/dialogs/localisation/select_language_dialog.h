#pragma once

#include "app/utils/lang_enum.h"
#include "app/widget/dialogs/dialog_frame.h"

#include <QMetaType>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class CheckboxField;
class ProgressButton;

// Which languages the translation table downloads: one box per language, none ticked at
// first; the choice keeps the order of ticking. Download is enabled while one is ticked.
class SelectLanguageDialog : public DialogFrame {
    Q_OBJECT
public:
    explicit SelectLanguageDialog(QWidget* parent = nullptr);

    // The languages in the order the boxes show them.
    static const std::vector<LangEnum>& languages();
    // Shows the dialog over the window of `from`: the choice, none when cancelled.
    static QCoro::Task<std::optional<std::vector<LangEnum>>> open(QWidget* from);

    const std::vector<LangEnum>& chosen() const { return chosen_; }
    CheckboxField* box(LangEnum language) const;
    void toggle(LangEnum language, bool on);

private:
    std::vector<LangEnum> chosen_;
    std::vector<std::pair<LangEnum, CheckboxField*>> boxes_;
    ProgressButton* download_ = nullptr;
};

Q_DECLARE_METATYPE(std::vector<LangEnum>)
