/*
 * Brings the database schema up to the steps this program carries. A run checks the numbering of
 * the added areas, takes a lock on the connection, makes the version table if needed, and for each
 * area applies the steps its stored version lacks. A step and its new version are committed
 * together, so a run that fails midway keeps the steps already done and the next one resumes after
 * them. Once the lock is held, each return path has to release it first.
 */
#include "platform/postgres/schema_migrations.h"

#include "platform/core/error_codes.h"
#include "platform/postgres/pg_connection.h"

using namespace Qt::StringLiterals;

namespace platform::postgres {

namespace {
// The advisory lock key the migrations of every server process take turns on.
constexpr qint64 kSchemaMigrationLock = 0x6b65737472'6f7661;

Expected<void> ensureSchemaVersionTable(PgConnection& connection) {
    return connection.run(
        "CREATE TABLE IF NOT EXISTS schema_versions ("
        " area text PRIMARY KEY, version integer NOT NULL, updated_at timestamptz NOT NULL DEFAULT now())");
}
}  // namespace

void SchemaMigrations::add(QString area, std::vector<MigrationStep> steps) {
    areas_.push_back({std::move(area), std::move(steps)});
}

// Needs the schema_versions table, which a run creates before calling this.
Expected<int> SchemaMigrations::versionOf(PgConnection& connection, const QString& area) {
    auto found = connection.exec("SELECT version FROM schema_versions WHERE area = $1", {PgParam::text(area)});
    if (!found) return found.error();
    return found->rows() ? int(found->int64(0, 0)) : 0;
}

Expected<void> SchemaMigrations::run(PgConnection& connection) const {
    // The loop further down picks steps by index and stores their numbers as the version, so
    // number must equal index + 1.
    for (const Area& area : areas_)
        for (size_t i = 0; i < area.steps.size(); ++i)
            if (area.steps[i].number != int(i) + 1)
                return Error{QString(errc::kInternal),
                             u"The schema steps of %1 are not numbered 1, 2, 3…"_s.arg(area.name)};

    // Waits while another session holds the key. The run reads versions only after this, so a
    // process that waited sees the steps the other one committed and does not repeat them.
    if (auto locked = connection.run("SELECT pg_advisory_lock($1::bigint)", {PgParam::integer(kSchemaMigrationLock)});
        !locked)
        return locked;
    auto unlock = [&connection] {
        (void)connection.run("SELECT pg_advisory_unlock($1::bigint)", {PgParam::integer(kSchemaMigrationLock)});
    };
    if (auto made = ensureSchemaVersionTable(connection); !made) {
        unlock();
        return made;
    }
    for (const Area& area : areas_) {
        auto current = versionOf(connection, area.name);
        if (!current) {
            unlock();
            return current.error();
        }
        const int known = int(area.steps.size());
        if (*current > known) {
            unlock();
            return Error{QString(errc::kFailedPrecondition),
                         u"The database's %1 schema is at version %2, newer than this program knows (%3): "
                         u"run a newer server."_s.arg(area.name)
                             .arg(*current)
                             .arg(known)};
        }
        // Version n means steps 1 to n are done, and step n + 1 sits at index n: at version 2 with
        // 4 known steps, i takes 2 and 3, which runs steps 3 and 4.
        for (int i = *current; i < known; ++i) {
            const MigrationStep& step = area.steps[size_t(i)];
            auto done = connection.transaction(PgConnection::Isolation::ReadCommitted, [&]() -> Expected<void> {
                if (auto applied = step.apply(connection); !applied)
                    return Error{applied.error().code, u"Schema step %1 %2 (%3): %4"_s.arg(area.name)
                                                           .arg(step.number)
                                                           .arg(step.description, applied.error().message)};
                return connection.run(
                    "INSERT INTO schema_versions (area, version) VALUES ($1, $2::integer)"
                    " ON CONFLICT (area) DO UPDATE SET version = EXCLUDED.version, updated_at = now()",
                    {PgParam::text(area.name), PgParam::integer(step.number)});
            });
            if (!done) {
                unlock();
                return done;
            }
        }
    }
    unlock();
    return {};
}

}  // namespace platform::postgres
