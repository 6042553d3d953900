#include "app/dialogs/survey/survey_dialog.h"

#include "app/utils/loc_key.h"
#include "tests/support/screen_test.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The staff's survey editor over a stand-in translation table.
class SurveyDialogTest : public testing_support::ScreenTest {
protected:
    SurveyDialog* open(std::optional<Survey> survey = std::nullopt) {
        SurveyDialog::Dependencies d;
        d.textOf = [](const QString& key) -> QString {
            if (key == u"surveys::two") return u"Which day?\n- Mon\n- Tue"_s;
            if (key == u"surveys::one") return u"Only one\n- Yes"_s;
            return key;  // what a missing translation gives
        };
        d.deleteAction = [this](QWidget*) -> QCoro::Task<bool> {
            ++deletes;
            co_return deleteAnswer;
        };
        dialog = show(new SurveyDialog(std::move(survey), std::move(d)));
        return dialog;
    }
    void typeKey(const QString& key) {
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        field->setFocus();
        field->selectAll();
        type(*field, key);
    }
    bool shown(const QString& tid) {
        auto* w = dialog->findChild<QWidget*>(tid);
        return w && w->isVisibleTo(dialog);
    }

    SurveyDialog* dialog = nullptr;
    int deletes = 0;
    bool deleteAnswer = false;
};

// A missing translation shows the not-found box and is refused; one option is refused;
// two options pass and the error goes as soon as the key is typed; blanks are trimmed.
TEST_F(SurveyDialogTest, PreviewAndOptionsDecideTheSubmit) {
    open();
    typeKey(u"surveys::missing"_s);
    EXPECT_TRUE(shown(u"tid_survey_not_found"_s));
    EXPECT_FALSE(dialog->submitEdited());
    EXPECT_TRUE(shown(u"tid_survey_error"_s));
    // An unfinished key hides the preview and leaves the error.
    typeKey(u"surveys::"_s);
    EXPECT_FALSE(shown(u"tid_survey_not_found"_s));
    EXPECT_TRUE(shown(u"tid_survey_error"_s));
    typeKey(u"surveys::one"_s);
    EXPECT_FALSE(shown(u"tid_survey_not_found"_s));
    EXPECT_TRUE(shown(u"tid_survey_error"_s));
    EXPECT_FALSE(dialog->submitEdited());
    typeKey(u"  surveys::two  "_s);
    EXPECT_FALSE(shown(u"tid_survey_error"_s));
    EXPECT_EQ(dialog->edited().mapKey, u"surveys::two"_s);
    EXPECT_TRUE(dialog->submitEdited());
    EXPECT_TRUE(dialog->closed());
}

// A new survey: "add" title and button, no delete, an empty key under its own name, the
// switch off and no preview.
TEST_F(SurveyDialogTest, ANewSurveyStartsEmpty) {
    open();
    EXPECT_EQ(dialog->accessibleName(), locText(u"surveys"_s, u"add_survey"_s));
    EXPECT_TRUE(dialog->findChild<QWidget*>(u"global::add"_s));
    EXPECT_FALSE(dialog->findChild<QWidget*>(u"global::delete"_s));
    auto* key = find<QLineEdit>(u"super_admin::localisation_name"_s);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->text().isEmpty());
    EXPECT_FALSE(dialog->edited().enabled);
    EXPECT_FALSE(dialog->edited().id.has_value());
    EXPECT_EQ(dialog->findChild<QWidget*>(u"tid_survey_preview"_s)->findChildren<QWidget*>().size(), 0);
    typeKey(u"surveys::two"_s);
    EXPECT_TRUE(shown(u"tid_survey_preview_caption"_s));
}

// Delete answered false (the staff member cancelled) keeps the dialog; true closes it.
TEST_F(SurveyDialogTest, ADeclinedDeleteKeepsTheDialog) {
    Survey stored;
    stored.id = u"s1"_s;
    stored.mapKey = u"surveys::two"_s;
    open(stored);
    ASSERT_TRUE(dialog->findChild<QWidget*>(u"global::delete"_s));
    click(*dialog->findChild<QWidget*>(u"global::delete"_s));
    ASSERT_TRUE(waitUntil([&] { return deletes == 1; }));
    testing_support::drainEvents();
    EXPECT_FALSE(dialog->closed());
    deleteAnswer = true;
    click(*dialog->findChild<QWidget*>(u"global::delete"_s));
    ASSERT_TRUE(waitUntil([&] { return dialog->closed(); }));
}

}  // namespace
