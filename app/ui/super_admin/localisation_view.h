#pragma once

#include "app/enum/toast_type.h"
#include "app/utils/lang_enum.h"
#include "app/utils/localisation_new.h"
#include "app/widget/table/advanced_table_widget.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

// The staff's translation table: the texts of one language, live, searchable and filtered
// by page and key; a row opens the editor, the copy buttons open it for a new text on the
// same page; Download writes chosen languages as one CSV file. Choosing another language
// builds a new table, so search and filters start afresh.
class LocalisationView : public QWidget {
    Q_OBJECT
public:
    using Texts = platform::Expected<std::vector<LocalisationNew>>;
    struct Dependencies {
        // One language's texts, live.
        std::function<platform::Subscription(LangEnum, std::function<void(const Texts&)>)> stream;
        // One language's texts, read once (the download).
        std::function<QCoro::Task<Texts>(LangEnum)> getAllByLang;
        // The languages to download, in the order ticked; none when cancelled.
        std::function<QCoro::Task<std::optional<std::vector<LangEnum>>>(QWidget* from)> chooseLanguages;
        // The editor: a text to edit, or the keys a new text starts with.
        std::function<QCoro::Task<bool>(QWidget* from, std::optional<LocalisationNew> text,
                                        std::optional<QString> pageKey, std::optional<QString> textKey)>
            openEditor;
        // The file dialog of Upload (".csv" files); the chosen file is not read.
        std::function<QCoro::Task<void>(QWidget* from)> pickUploadFile;
        std::function<void(const QString& text, ToastType type)> showToast;
        bool canAdd = false;  // builds that are neither production nor staging
        LangEnum initialLanguage = LangEnum::EN;
        AdvancedTableWidget::Dependencies table;  // its file saver takes the CSV
    };

    static constexpr int kValueCut = 200;

    explicit LocalisationView(Dependencies dependencies, QWidget* parent = nullptr);

    LangEnum language() const { return language_; }
    void showLanguage(LangEnum language);
    AdvancedTableWidget* table() const { return table_; }

    // The header row, in the staff member's language.
    static QStringList csvHeader();
    // The file: the header, then per language in the given order one line per text
    // (code, page key, text key, value).
    static QByteArray csvOf(const QStringList& header,
                            const std::vector<std::pair<LangEnum, std::vector<LocalisationNew>>>& languages);
    // A value as a cell shows it: its plain text cut after 200 characters, then "...".
    static QString shownValue(const QString& value);

    // Download: the choice, one read per language, the file to the saver.
    QCoro::Task<void> download();
    QCoro::Task<void> openEditor(std::optional<LocalisationNew> text, std::optional<QString> pageKey,
                                 std::optional<QString> textKey);

private:
    void buildTable();
    QWidget* languageChoice(QWidget* parent);
    QWidget* actions(QWidget* parent);

    Dependencies dependencies_;
    LangEnum language_ = LangEnum::EN;
    QVBoxLayout* column_ = nullptr;
    QPointer<AdvancedTableWidget> table_;
};
