#pragma once

#include "app/enum/toast_type.h"
#include "app/utils/lang_enum.h"
#include "app/utils/localisation_new.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "platform/core/expected.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class InputField;
class MarkdownFormFieldNew;
class ProgressButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// The staff's editor of one translation text in all eight languages: its page key and
// text key, the comment for translators (stored in English only) and one value per
// language, with machine translation from English. Save writes all eight documents and,
// when the keys name another id, moves the text there; Delete removes it everywhere. It
// asks before deleting and before overwriting another text, and a failed write keeps it
// open with an error toast.
class LocalisationEditDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<platform::Expected<std::optional<LocalisationNew>>>(QString id, LangEnum language)>
            getById;
        std::function<QCoro::Task<platform::Expected<void>>(LocalisationNew text)> save;
        std::function<QCoro::Task<platform::Expected<void>>(QString id, LangEnum language)> remove;
        // None when there is no translation.
        std::function<QCoro::Task<std::optional<QString>>(QString text, QString from, QString to)> translate;
        // The standard confirmation: true when confirmed.
        std::function<QCoro::Task<bool>(QWidget* from, QString title, QString message)> confirm;
        std::function<void(const QString& text, ToastType type)> showToast;
    };
    // What the dialog opens with: the text to edit (of any language), or keys for a new one.
    struct Start {
        std::optional<LocalisationNew> text;
        std::optional<QString> pageKey;
        std::optional<QString> textKey;
    };

    LocalisationEditDialog(Dependencies dependencies, Start start, QWidget* parent = nullptr);

    // Shows the dialog over the window of `from`; true after a save or a delete.
    static QCoro::Task<bool> open(QWidget* from, Dependencies dependencies, Start start);

    // The languages in the order of the rows.
    static const std::vector<LangEnum>& languages();

    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    QString value(LangEnum language) const;
    void setValue(LangEnum language, const QString& value);
    InputField* pageKeyField() const { return pageKey_; }
    InputField* textKeyField() const { return textKey_; }
    InputField* commentField() const { return comment_; }
    // The translate button of a language; null while it is not offered.
    QWidget* translateButton(LangEnum language) const;
    QWidget* deleteButton() const { return delete_; }

    QCoro::Task<void> save();
    QCoro::Task<void> remove();
    QCoro::Task<void> translate(LangEnum language);

    // The texts of each language as the editors hold them, keys as typed.
    std::vector<LocalisationNew> texts() const;

private:
    QCoro::Task<void> load(LocalisationNew edited);
    void loaded();
    void setSaving(bool saving);
    void refreshTranslateButtons();
    void toast(const QString& key, ToastType type);
    // Writes every language, or deletes `id` from every language: whether all went through.
    QCoro::Task<bool> writeAll(std::vector<LocalisationNew> texts);
    QCoro::Task<bool> removeAll(QString id);

    Dependencies dependencies_;
    std::optional<LocalisationNew> edited_;
    bool loading_ = true;
    bool saving_ = false;
    bool commentTyped_ = false;
    QStackedWidget* stack_ = nullptr;
    QStackedWidget* values_ = nullptr;
    InputField* pageKey_ = nullptr;
    InputField* textKey_ = nullptr;
    InputField* comment_ = nullptr;
    ProgressButton* save_ = nullptr;
    QWidget* delete_ = nullptr;
    std::map<LangEnum, MarkdownFormFieldNew*> editors_;
    std::map<LangEnum, QWidget*> translateButtons_;
};
