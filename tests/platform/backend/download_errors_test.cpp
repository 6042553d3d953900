/*
 * Asks the back end's HTTP host for downloads that do not exist and checks that the error answers
 * do not echo the requested name.
 */
#include "platform/backend/embedded_backend.h"
#include "platform/http/http_host.h"
#include "tests/support/http_fetch.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

// A download address that names nothing is answered in the server's own words.
TEST(DownloadErrorsTest, DoNotRepeatTheAddressAskedFor) {
    QTemporaryDir dir;
    EmbeddedBackend backend(dir.path());
    ASSERT_TRUE(backend.open());
    // A recognisable start to search for, followed by 4000 letters so that an overlong name is
    // covered as well.
    const QString name = u"secret-looking-name-"_s + QString(4000, u'x');
    // The name stands once in the object's place under a bucket, and once in the bucket's place.
    for (const QString& path : QStringList{u"/v0/b/kestrova-app/o/"_s + name, u"/v0/b/"_s + name + u"/o/a.txt"_s}) {
        auto answer = testing_support::fetch("GET", QUrl(backend.httpHost().baseUrl().toString() + path));
        EXPECT_GE(answer.status, 400);
        EXPECT_FALSE(answer.body.contains("secret-looking-name")) << answer.body.left(200).toStdString();
    }
}

}  // namespace
