#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One styling approach: stock widgets draw with the kit style and the theme's palette,
// kit widgets paint from the theme; a style sheet would override both unseen.
TEST(StylingRules, NoStyleSheetsInTheApp) {
    const QString root = QString::fromUtf8(KESTROVA_SOURCE_DIR) + u"/app"_s;
    const QRegularExpression styleSheet(u"\\bsetStyleSheet\\s*\\("_s);
    QStringList offenders;
    QDirIterator files(root, {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        if (QString::fromUtf8(file.readAll()).contains(styleSheet)) offenders << path.mid(root.size() + 1);
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u", "_s).toStdString();
}

}  // namespace
