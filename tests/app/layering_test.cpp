// Every #include of the program's own sources points down the layer table: the host,
// the App and the server build on the platform (the server also on the App's records),
// and inside the App roots → screens → widgets → shell → services → records →
// foundation. Inside a layer the folders include each other one way only, one screen
// feature never includes another, kit widgets never include services, and screens
// and widgets get their services from their route, never from the container.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <QMap>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The App's folders from the top layer down. A file includes its own layer and the
// layers below; the files at the App's root (its entry point) belong to the shell.
struct AppLayer {
    int rank;
    QStringList folders;
};
const std::vector<AppLayer> kAppLayers = {
    {7, {u"root"_s}},        // the roots and route tables build the screens
    {6, {u"automation"_s}},  // the in-app UI-test harness drives the screens
    {5, {u"ui"_s, u"dialogs"_s}},
    {4, {u"widget"_s}},
    {3, {u"main"_s, u"routing"_s, QString()}},
    {2, {u"services"_s, u"desktop"_s, u"bridge"_s}},
    {1, {u"model"_s}},
    {0, {u"utils"_s, u"extensions"_s, u"constants"_s, u"enum"_s, u"input_formatters"_s, u"assets"_s}},
};

// Includes that break the table, "file -> include": none. A break is a fault of its
// file, to be mended there; the test fails while a mended one is still listed, so this
// list only ever shrinks. Add nothing to it.
const QStringList kKnownViolations = {};

const QStringList kAreas = {u"app"_s, u"platform"_s, u"server"_s, u"host"_s};

QString areaOf(const QString& path) { return path.section(u'/', 0, 0); }

// The App folder of a path inside app/ (empty for a file at its root).
QString appFolderOf(const QString& path) { return path.count(u'/') >= 2 ? path.section(u'/', 1, 1) : QString(); }

std::optional<int> appRank(const QString& path) {
    const QString folder = appFolderOf(path);
    for (const AppLayer& layer : kAppLayers)
        if (layer.folders.contains(folder)) return layer.rank;
    return std::nullopt;
}

// The feature of a screen file ("login" for app/ui/login/x.h; empty elsewhere).
QString uiFeatureOf(const QString& path) {
    return appFolderOf(path) == u"ui" && path.count(u'/') >= 3 ? path.section(u'/', 2, 2) : QString();
}

// Rules beyond the ranks, for an include inside the App that points down or sideways.
std::optional<QString> appBreach(const QString& from, const QString& to) {
    const QString fromFolder = appFolderOf(from);
    const QString toFolder = appFolderOf(to);
    if (fromFolder == u"ui" && toFolder == u"ui" && uiFeatureOf(from) != uiFeatureOf(to))
        return u"one screen feature includes another (they meet through routes)"_s;
    static const QStringList services = {u"services"_s, u"desktop"_s, u"bridge"_s};
    if (fromFolder == u"widget" && services.contains(toFolder))
        return u"a kit widget includes a service (widgets take plain values and signals)"_s;
    static const QStringList screens = {u"ui"_s, u"dialogs"_s, u"widget"_s};
    if (screens.contains(fromFolder) && to == u"app/main/globals_provider.h")
        return u"a screen looks its services up (its route hands them over)"_s;
    return std::nullopt;
}

// Why `from` may not include `to` (both paths from the repository root); nothing when it may.
std::optional<QString> breach(const QString& from, const QString& to) {
    const QString source = areaOf(from);
    const QString target = areaOf(to);
    if (!kAreas.contains(target)) return u"not written from the repository root"_s;
    // The back end itself hands out the server's powers; the App gets its clients.
    if (source == u"app" && to.startsWith(u"platform/backend/"))
        return u"the App reaches the back end through its clients"_s;
    if (target == u"platform" || target == source) {
        if (source != u"app" || target != u"app") return std::nullopt;
        const auto fromRank = appRank(from);
        const auto toRank = appRank(to);
        if (!fromRank) return u"app/" + appFolderOf(from) + u" is in no layer of the table";
        if (!toRank) return u"app/" + appFolderOf(to) + u" is in no layer of the table";
        if (*toRank > *fromRank) return u"points up the App's layers"_s;
        return appBreach(from, to);
    }
    if (source == u"server" && target == u"app" && appFolderOf(to) == u"model") return std::nullopt;
    return source + u" may not include " + target;
}

// The includes between two folders of the same App layer: by (from, to) folder, one
// file pair that shows it.
using FolderEdges = QMap<std::pair<QString, QString>, QString>;

// The folders of one layer that include each other in a circle, each circle as its
// folders and the includes that close it.
QStringList folderCircles(const FolderEdges& edges) {
    QMap<QString, QStringList> next;
    for (auto it = edges.begin(); it != edges.end(); ++it) next[it.key().first].append(it.key().second);
    // A folder is in a circle with every folder that it reaches and that reaches it back.
    const auto reaches = [&](const QString& start) {
        QSet<QString> seen;
        QStringList todo{start};
        while (!todo.isEmpty()) {
            const QString folder = todo.takeLast();
            for (const QString& to : next.value(folder))
                if (!seen.contains(to)) {
                    seen.insert(to);
                    todo.append(to);
                }
        }
        return seen;
    };
    QMap<QString, QSet<QString>> reach;
    for (auto it = next.begin(); it != next.end(); ++it) reach[it.key()] = reaches(it.key());
    QStringList circles;
    QSet<QString> placed;
    for (auto it = reach.begin(); it != reach.end(); ++it) {
        if (placed.contains(it.key()) || !it.value().contains(it.key())) continue;
        QStringList members;
        for (const QString& other : it.value())
            if (reach.value(other).contains(it.key())) members.append(other);
        members.sort();
        QStringList shown;
        for (auto edge = edges.begin(); edge != edges.end(); ++edge)
            if (members.contains(edge.key().first) && members.contains(edge.key().second)) shown.append(edge.value());
        for (const QString& member : members) placed.insert(member);
        circles.append(u"app/{"_s + members.join(u", "_s) + u"}: "_s + shown.join(u"; "_s));
    }
    return circles;
}

// Every quoted include of the program's sources that breaks the table, "file -> include".
QStringList violations(int& filesRead, FolderEdges* sameLayer = nullptr) {
    static const QRegularExpression include(uR"re(^\s*#\s*include\s*"([^"]+)")re"_s,
                                            QRegularExpression::MultilineOption);
    const QString root = QString::fromUtf8(KESTROVA_SOURCE_DIR) + u'/';
    QStringList found;
    filesRead = 0;
    for (const QString& area : kAreas) {
        QDirIterator files(root + area, {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                found.append(path + u" cannot be read"_s);
                continue;
            }
            ++filesRead;
            const QString from = path.mid(root.size());
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = include.globalMatch(text); match.hasNext();) {
                const QString to = match.next().captured(1);
                if (const auto why = breach(from, to)) {
                    found.append(from + u" -> " + to + u"  (" + *why + u')');
                } else if (sameLayer && areaOf(from) == u"app" && areaOf(to) == u"app" &&
                           appFolderOf(from) != appFolderOf(to) && appRank(from) == appRank(to)) {
                    sameLayer->insert({appFolderOf(from), appFolderOf(to)}, from + u" -> " + to);
                }
            }
        }
    }
    found.sort();
    return found;
}

TEST(Layering, EveryIncludePointsDownTheTable) {
    int filesRead = 0;
    const QStringList found = violations(filesRead);
    ASSERT_GT(filesRead, 100) << "the sources were not found under " KESTROVA_SOURCE_DIR;

    QStringList unexpected;
    QSet<QString> stillThere;
    for (const QString& line : found) {
        const QString pair = line.section(u"  ("_s, 0, 0);
        if (kKnownViolations.contains(pair))
            stillThere.insert(pair);
        else
            unexpected.append(line);
    }
    QStringList mended;
    for (const QString& known : kKnownViolations)
        if (!stillThere.contains(known)) mended.append(known);
    EXPECT_TRUE(unexpected.isEmpty()) << "Includes against the layer table:\n" << unexpected.join(u'\n').toStdString();
    EXPECT_TRUE(mended.isEmpty()) << "Mended: take these out of kKnownViolations:\n"
                                  << mended.join(u'\n').toStdString();
}

TEST(Layering, FoldersOfOneLayerIncludeEachOtherOneWay) {
    int filesRead = 0;
    FolderEdges edges;
    violations(filesRead, &edges);
    ASSERT_GT(filesRead, 100);
    const QStringList circles = folderCircles(edges);
    EXPECT_TRUE(circles.isEmpty()) << "Folders that include each other:\n" << circles.join(u'\n').toStdString();
}

TEST(Layering, FindsACircleOfFolders) {
    FolderEdges edges;
    edges.insert({u"utils"_s, u"enum"_s}, u"u -> e"_s);
    edges.insert({u"enum"_s, u"constants"_s}, u"e -> c"_s);
    EXPECT_TRUE(folderCircles(edges).isEmpty());
    edges.insert({u"constants"_s, u"utils"_s}, u"c -> u"_s);
    edges.insert({u"bridge"_s, u"services"_s}, u"b -> s"_s);
    EXPECT_EQ(folderCircles(edges), QStringList{u"app/{constants, enum, utils}: c -> u; e -> c; u -> e"_s});
}

struct IncludeCase {
    const char16_t* from;
    const char16_t* to;
    bool allowed;
};
class LayerTable : public testing::TestWithParam<IncludeCase> {};

TEST_P(LayerTable, Decides) {
    const QString from = QString::fromUtf16(GetParam().from);
    const QString to = QString::fromUtf16(GetParam().to);
    const auto why = breach(from, to);
    EXPECT_EQ(!why.has_value(), GetParam().allowed)
        << from.toStdString() << " -> " << to.toStdString() << ": " << why.value_or(QString()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Includes, LayerTable,
    testing::Values(IncludeCase{u"host/main.cpp", u"platform/backend/embedded_backend.h", true},
                    IncludeCase{u"host/main.cpp", u"app/main.h", false},
                    IncludeCase{u"app/main.cpp", u"platform/backend/embedded_backend.h", false},
                    IncludeCase{u"app/main.cpp", u"platform/embedding/backend_clients.h", true},
                    IncludeCase{u"platform/value/value.cpp", u"app/enum/user_type.h", false},
                    IncludeCase{u"platform/http/http_host.cpp", u"server/server.h", false},
                    IncludeCase{u"app/services/x.cpp", u"host/main_window.h", false},
                    IncludeCase{u"app/services/x.cpp", u"server/server.h", false},
                    IncludeCase{u"server/functions/f.cpp", u"app/model/account.h", true},
                    IncludeCase{u"server/functions/f.cpp", u"app/services/log_service.h", false},
                    IncludeCase{u"app/ui/login/login_screen.cpp", u"app/widget/button.h", true},
                    IncludeCase{u"app/widget/button.cpp", u"app/ui/login/login_screen.h", false},
                    IncludeCase{u"app/model/session.cpp", u"app/services/log_service.h", false},
                    IncludeCase{u"app/services/log_service.cpp", u"app/desktop/tray.h", true},
                    IncludeCase{u"app/ui/login/login_screen.cpp", u"app/ui/login/login_store.h", true},
                    IncludeCase{u"app/ui/login/login_screen.cpp", u"app/ui/splash/splash_screen.h", false},
                    IncludeCase{u"app/ui/login/login_screen.cpp", u"app/services/auth_service.h", true},
                    IncludeCase{u"app/ui/login/login_screen.cpp", u"app/main/globals_provider.h", false},
                    IncludeCase{u"app/dialogs/confirm.cpp", u"app/main/globals_provider.h", false},
                    IncludeCase{u"app/root/routes.cpp", u"app/main/globals_provider.h", true},
                    IncludeCase{u"app/root/routes.cpp", u"app/ui/login/login_screen.h", true},
                    IncludeCase{u"app/ui/login/login_screen.cpp", u"app/root/routes.h", false},
                    IncludeCase{u"app/widget/offline.cpp", u"app/services/online_status_service.h", false},
                    IncludeCase{u"app/widget/offline.cpp", u"app/desktop/desktop_service.h", false},
                    IncludeCase{u"app/widget/offline.cpp", u"app/main/globals_provider.h", false},
                    IncludeCase{u"app/widget/offline.cpp", u"app/enum/network_status_enum.h", true},
                    IncludeCase{u"app/utils/loc_key.cpp", u"app/utils/lang_enum.h", true},
                    IncludeCase{u"app/enum/user_type.h", u"app/utils/loc_key.h", true},
                    IncludeCase{u"app/main.cpp", u"app/services/log_service.h", true},
                    IncludeCase{u"app/services/x.cpp", u"app/main.h", false},
                    IncludeCase{u"app/novel/x.cpp", u"app/enum/user_type.h", false},
                    IncludeCase{u"app/services/x.cpp", u"user_type.h", false}));

}  // namespace
