#pragma once

#include "app/model/survey.h"
#include "app/widget/dialogs/dialog_frame.h"

#include <QMetaType>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class InputField;
class QLabel;
class QVBoxLayout;
class SwitchField;

// The staff's editor of one survey: the text key that holds its question and options,
// the enabled switch and a preview. Its main button closes it with the edited survey
// once the key names one text ("page::key") with at least two options; Delete (for a
// stored survey) runs the given action and closes without a result when that answers
// true; Cancel, the close icon and Esc close it without a result.
class SurveyDialog : public DialogFrame {
    Q_OBJECT
public:
    using DeleteAction = std::function<QCoro::Task<bool>(QWidget* from)>;
    struct Dependencies {
        // A key's text in the current language; the translation table's when not given.
        std::function<QString(const QString& mapKey)> textOf;
        DeleteAction deleteAction;
    };

    SurveyDialog(std::optional<Survey> survey, Dependencies dependencies, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<Survey>> open(QWidget* from, std::optional<Survey> survey,
                                                   Dependencies dependencies);

    // The survey as edited now.
    Survey edited() const;
    // Whether the edited survey may be kept: a two-part key and two options at least.
    bool isValid() const;
    // The check run on each key change and by the main button: an unfinished key fails
    // leaving the error as it was; fewer than two options show the error; else it goes.
    bool validate();
    // What the main button does; false when the check refused.
    bool submitEdited();

private:
    void refreshPreview();
    QCoro::Task<void> runDelete();

    Survey survey_;
    Dependencies dependencies_;
    QString mapKey_;
    InputField* key_ = nullptr;
    SwitchField* enabled_ = nullptr;
    QVBoxLayout* preview_ = nullptr;
    QLabel* error_ = nullptr;
};

Q_DECLARE_METATYPE(Survey)
