/*
 * Writes one environment.json, or none, into a fresh folder and checks what the staff domains
 * setting makes of it. Each case expects either an exact list or an error whose message contains
 * the folder's path.
 */
#include "platform/backend/staff_domains_setting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The file's text is written as it stands, so a case can also hold broken JSON.
struct StaffDomainsCase {
    const char* name;
    const char* file;                    // nullptr: no settings file
    // An empty list is a valid answer and not the same as none: no file, no key and null all give
    // the empty list.
    std::optional<QStringList> domains;  // none: an error naming the file
};

// gtest finds this by argument lookup, so it must stay in the namespace of the type. Failures then
// show the case's name instead of its raw bytes.
void PrintTo(const StaffDomainsCase& c, std::ostream* os) { *os << c.name; }

class StaffDomainsSettingTest : public ::testing::TestWithParam<StaffDomainsCase> {};

TEST_P(StaffDomainsSettingTest, ReadsTheDomainsOrSaysWhatIsWrong) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed and flushed at the end of this block, before the setting is read.
    if (GetParam().file) {
        QFile file(QDir(dir.path()).filePath(u"environment.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().file);
    }
    const auto domains = platform::staffEmailDomainsSetting({QString(), dir.path()});
    if (GetParam().domains) {
        ASSERT_TRUE(domains) << domains.error().message.toStdString();
        EXPECT_EQ(*domains, *GetParam().domains);
    } else {
        ASSERT_FALSE(domains);
        EXPECT_TRUE(domains.error().message.contains(dir.path())) << "names the file";
    }
}

// In LowerCasedOnce, three entries become two: the first two differ only in case and are kept
// once, in lower case and in the order given.
INSTANTIATE_TEST_SUITE_P(
    Settings, StaffDomainsSettingTest,
    ::testing::Values(StaffDomainsCase{"NoFile", nullptr, QStringList()},
                      StaffDomainsCase{"NoKey", R"({"httpPort": 8123})", QStringList()},
                      StaffDomainsCase{"Null", R"({"staffEmailDomains": null})", QStringList()},
                      StaffDomainsCase{"LowerCasedOnce",
                                       R"({"staffEmailDomains": ["Kestrova.example", "kestrova.example", "b-2.org"]})",
                                       QStringList{u"kestrova.example"_s, u"b-2.org"_s}},
                      StaffDomainsCase{"NotAList", R"({"staffEmailDomains": "kestrova.example"})", std::nullopt},
                      // An address or a pattern would mark more people than meant.
                      StaffDomainsCase{"AnAddress", R"({"staffEmailDomains": ["ops@kestrova.example"]})", std::nullopt},
                      StaffDomainsCase{"AWildcard", R"({"staffEmailDomains": ["*.example"]})", std::nullopt},
                      StaffDomainsCase{"ATopLevelOnly", R"({"staffEmailDomains": ["com"]})", std::nullopt},
                      StaffDomainsCase{"Empty", R"({"staffEmailDomains": [""]})", std::nullopt},
                      StaffDomainsCase{"ANumber", R"({"staffEmailDomains": [7]})", std::nullopt},
                      StaffDomainsCase{"Broken", R"({"staffEmailDomains": [)", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
