#pragma once

#include <QString>

#include <memory>

class ActivityService;
class DailySummaryService;
class GlobalDataHolder;
class ModeRuleService;
class ProfileService;
class TransactionService;
class SelectedDependenciesService;
class SessionService;
class TimeService;

namespace bench {

class TemporaryFolder;

// One family's App services over the embedded store, from the time service up to the
// state hub, in the container's order: an account of 5 avatars, 10 devices, 30 modes,
// 50 rules and a day of 2,000 sessions (with a pending transaction and users), written
// when the family is made. The hub is started but no account is selected yet.
class FamilyFixture {
public:
    static constexpr int kAvatars = 5;
    static constexpr int kDevices = 10;
    static constexpr int kModes = 30;
    static constexpr int kRules = 50;
    static constexpr int kSessions = 2000;

    // In a fresh folder of its own.
    FamilyFixture();
    // In `dataFolder`, beside what it holds already (e.g. the years of history written
    // by `seedFamilyHistory`); no other program may have the folder open.
    explicit FamilyFixture(const QString& dataFolder);
    ~FamilyFixture();
    FamilyFixture(const FamilyFixture&) = delete;
    FamilyFixture& operator=(const FamilyFixture&) = delete;

    // Selects the account and runs the event loop until the hub has published every
    // live value (with `andAgenda`, also today's activities of the avatars).
    void start(bool andAgenda = false);
    void leave();
    qint64 sessionsShown() const;

    SelectedDependenciesService& hub();
    ModeRuleService& modeRules();
    ActivityService& activities();
    TransactionService& transactions();
    DailySummaryService& dailySummaries();
    GlobalDataHolder& holder();
    ProfileService& profiles();
    TimeService& time();
    SessionService& sessions();

    static QString accountId();
    static QString avatarId(int avatar);

private:
    struct Services;
    std::unique_ptr<TemporaryFolder> ownFolder_;  // outlives the services on it
    std::unique_ptr<Services> services_;
};

// Years of a family's past in the document file of the data folder `dataFolder`
// (which no program may have open), spread over the collections the hub and the
// tracking tick query, none of it open today: finished and paid sessions of past days,
// handled commands, done and approved activities and settled transactions, `count`
// documents in all, from yesterday back over three years.
void seedFamilyHistory(const QString& dataFolder, qint64 count);

// A data folder holding `count` records of history, seeded on the first call for each
// count and kept (for the next benchmark of that size) until the program ends.
QString familyHistoryFolder(qint64 count);

}  // namespace bench
