/*
 * Prepares a signed-in family and drives one editor dialog at a time for tests derived from it. A
 * test calls signInFamily, picks the user with actAs, then opens an editor; the dialog's result
 * reaches `answer` through the finished signal. What was saved is read back from the backend's own
 * store, not from the dialog. Sign-in has to come first, since it fills the account and waits for
 * the live avatars in the container that the editor's dependencies are built from.
 */
#pragma once

#include "app/dialogs/activity/activity_dialog.h"
#include "app/main/globals_provider.h"
#include "app/model/record_log.h"
#include "app/root/activity_editor_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/screen_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

// A family in the embedded store for the activity and template editors: a manager
// (Mom) and three children (Mia, trusted up to 10 tokens; Leo; Ava), signed in as the
// manager's user, with the editors built through their routes over the real container.
class ActivityEditorFamilyTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        // Set ahead of the base SetUp, so the options are already in place for whatever it starts
        // and for the later sign-in.
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ScreenTest::SetUp();
    }
    // The window closes before the server is released, so widgets shut down while the server built
    // over the same backend still exists.
    ~ActivityEditorFamilyTest() override {
        closeWindow();
        server_.reset();
    }

    static Avatar familyMember(const QString& id, const QString& name, UserType type, qint64 trust = 0) {
        Avatar avatar;
        avatar.id = id;
        avatar.name = name;
        avatar.userType = type;
        avatar.trustLevel = trust;
        return avatar;
    }

    // A failed ASSERT leaves only this function, not the test that called it; a caller that must
    // stop as well has to check for a fatal failure.
    void signInFamily() {
        using platform::Value;
        server_ = std::make_unique<server::Server>(backend());
        const auto uid =
            testing_support::signInToAccount(backend(), QStringLiteral("ann@family.test"), QStringLiteral("fam"));
        ASSERT_TRUE(uid);
        // The manager list needs the uid that sign-in returned, so this write cannot move above
        // it.
        ASSERT_TRUE(testing_support::run(
            backend()
                .serverFirestore()
                ->doc(QStringLiteral("accounts/fam"))
                .set({{QStringLiteral("accountManagers"), Value(platform::ValueList{Value(*uid)})}})));
        // Each member is stored under its own id, which makes "mia" the document
        // accounts/fam/avatars/mia; a duplicate id would leave fewer documents than members.
        for (const Avatar& member : family) {
            auto data = member.forRequest();
            ASSERT_TRUE(data);
            ASSERT_TRUE(testing_support::run(
                backend().serverFirestore()->doc(QStringLiteral("accounts/fam/avatars/") + member.id).set(*data)));
        }
        GlobalDataHolder& holder = container().globalDataHolder();
        holder.accountId.add(QStringLiteral("fam"));
        // The avatars arrive through the event loop after the account id is added. Comparing with
        // family.size() waits for four by default and still fits if a test changes the list before
        // signing in.
        ASSERT_TRUE(testing_support::processEventsUntil([this] {
            const auto avatars = container().selectedDependenciesService().liveAvatars.currentValue();
            return avatars && avatars->size() == family.size();
        }));
    }

    // Who uses the editor: a manager flag and the selected member (none: nobody).
    void actAs(bool manager, const std::optional<QString>& avatarId) {
        container().globalDataHolder().isManager.add(manager);
        container().selectedDependenciesService().setAvatar(avatarId);
        testing_support::drainEvents();
    }

    // Returned by value, so a test can replace single entries and hand the result to openEditor.
    ActivityDialog::Dependencies editorDependencies() {
        ActivityDialog::Dependencies dependencies = ActivityEditorRoutes::activityDialog(container());
        dependencies.findPicture = {};  // the gallery is asked only where a test says so
        return dependencies;
    }

    // Shows the editor; its answer lands in `answer` when it closes.
    ActivityDialog* openEditor(const Activity& activity, std::optional<ActivityDialog::Dependencies> given = {}) {
        // Filled in by framed. The pointer is not owned by the caller and is not tracked, unlike
        // frame_, so it must not be used once the frame is gone.
        ActivityDialog* editor = nullptr;
        dropShown();
        frame_ = ActivityDialog::framed(given ? std::move(*given) : editorDependencies(), activity, &editor);
        // With the frame as context object, the connection ends when the frame is destroyed.
        QObject::connect(frame_, &DialogFrame::finished, frame_,
                         [this](const BlurredPopup::Result& result) { answer = result; });
        show(frame_.data());
        testing_support::drainEvents();
        return editor;
    }

    // One dialog in the window at a time, so names are never shared with an older one.
    void dropShown() {
        for (QObject* child : window().children())
            if (auto* widget = qobject_cast<DialogFrame*>(child)) delete widget;
        answer.reset();
    }

    // A failed read and an empty collection both give an empty vector, so an emptiness check alone
    // cannot tell them apart.
    std::vector<platform::firestore::DocumentSnapshot> stored(const QString& collection) {
        auto listing = testing_support::run(
            backend().serverFirestore()->collection(QStringLiteral("accounts/fam/") + collection).get());
        return listing ? listing->docs() : std::vector<platform::firestore::DocumentSnapshot>();
    }
    // Gives nullopt for a failed read as well as for a missing document.
    std::optional<platform::ValueMap> storedDocument(const QString& path) {
        auto read =
            testing_support::run(backend().serverFirestore()->doc(QStringLiteral("accounts/fam/") + path).get());
        if (!read || !read->exists()) return std::nullopt;
        return read->data();
    }
    std::vector<Activity> storedActivities() {
        std::vector<Activity> activities;
        for (const auto& document : stored(QStringLiteral("activities")))
            activities.push_back(Activity::fromDocumentSnapshot(document.id(), document.data(), log_));
        return activities;
    }
    // Documents that do not parse as a rule are left out, so the count can be lower than
    // stored("mode_rule"), whereas storedActivities returns one entry per document.
    std::vector<ModeRule> storedRules() {
        std::vector<ModeRule> rules;
        for (const auto& document : stored(QStringLiteral("mode_rule")))
            if (auto rule = ModeRule::fromDocumentSnapshot(document.id(), document.data(), log_))
                rules.push_back(*rule);
        return rules;
    }
    // A null frame_ counts as closed, which covers a frame already deleted and also one that was
    // never opened.
    bool waitClosed() {
        return waitUntil([this] { return !frame_ || frame_->closed(); });
    }

    std::vector<Avatar> family{familyMember(QStringLiteral("mom"), QStringLiteral("Mom"), UserType::ACCOUNT_MANAGER),
                               familyMember(QStringLiteral("mia"), QStringLiteral("Mia"), UserType::TRUSTED_CHILD, 10),
                               familyMember(QStringLiteral("leo"), QStringLiteral("Leo"), UserType::CHILD),
                               familyMember(QStringLiteral("ava"), QStringLiteral("Ava"), UserType::CHILD)};
    std::unique_ptr<server::Server> server_;
    // A QPointer turns null by itself when the frame is deleted, and waitClosed relies on that.
    QPointer<BasicDialogHead> frame_;
    // Empty until the shown editor finishes; cleared again before the next one opens.
    std::optional<BlurredPopup::Result> answer;
    // Discards parse errors reported while stored documents are read back.
    struct QuietRecordLog : RecordLog {
        void error(const QString&, const ExtraInfo& = std::nullopt) override {}
    } log_;
};
