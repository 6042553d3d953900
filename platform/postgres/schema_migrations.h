#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <functional>
#include <vector>

namespace platform::postgres {

class PgConnection;

// One forward step of an area's schema: run once, in its own transaction together with
// the version it brings the area to.
struct MigrationStep {
    int number = 0;  // 1, 2, 3… within the area, in order
    QString description;
    std::function<Expected<void>(PgConnection&)> apply;
};

// The schema version table and the steps of every area (documents, accounts…), run at
// start. Each area keeps its own version, so areas add steps without renumbering one
// another's. Server processes starting together take turns (an advisory lock); a
// database whose area is newer than this program knows is refused with
// "failed-precondition", touching nothing.
class SchemaMigrations {
public:
    // The steps of one area, numbered from 1 without gaps.
    void add(QString area, std::vector<MigrationStep> steps);
    Expected<void> run(PgConnection& connection) const;

    // The version an area is at in the database (0 when none of its steps ran).
    static Expected<int> versionOf(PgConnection& connection, const QString& area);

private:
    struct Area {
        QString name;
        std::vector<MigrationStep> steps;
    };
    std::vector<Area> areas_;
};

}  // namespace platform::postgres
