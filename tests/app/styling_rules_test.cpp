/*
 * Reads the application's sources as text and fails when a look is set outside the theme: by a
 * style sheet call under app, or by a colour written out in the widget, ui, dialogs or root
 * folder. The colour check blanks comments, runs one pattern over each line and returns "line:
 * text" entries, to which the folder scan adds the path. Hand-written snippets go through the same
 * line finder, so what the pattern hits and passes is pinned apart from the state of the sources.
 * Both scans collect offenders and assert at the end, so one run lists them together.
 */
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
    // The raw text is searched, so the name followed by a bracket counts in a comment or a
    // declaration as well as in a call.
    const QRegularExpression styleSheet(u"\\bsetStyleSheet\\s*\\("_s);
    QStringList offenders;
    QDirIterator files(root, {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        // An unreadable file ends the test as a failure instead of dropping out of the search
        // unnoticed.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        if (QString::fromUtf8(file.readAll()).contains(styleSheet)) offenders << path.mid(root.size() + 1);
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u", "_s).toStdString();
}

// Colours written out in code: numbers or names where the theme (`KitColors`) has a
// name for the role. Comments are left out; a fainter shade stays an expression over a
// named colour (`withAlpha`), and `Qt::transparent` is the absence of a colour.
const QRegularExpression& colourLiteralPattern() {
    // Built once, on first use. For QColor and the number-taking functions the first argument
    // decides: `qRgba(255, ...` is a hit, `qRgba(grey, ...` is not. The optional word after QColor
    // covers a declared variable, as in `QColor red(0xFFF8290D)`. A quoted "#" with 3 to 8 hex
    // digits counts wherever it stands, and the list of Qt names omits `transparent` on purpose of
    // the rule above.
    static const QRegularExpression pattern(
        u"\\bQColor\\s*(?:\\w+\\s*)?[({]\\s*(?:0x|\\d|\\.\\d|u?\"|QStringLiteral)"
        u"|\\b(?:fromRgba?|fromRgbF|fromRgba64|fromHsvF?|fromHslF?|fromCmykF?|argb|qRgba?|qRgba64)"
        u"\\s*\\(\\s*(?:0x|\\d|\\.\\d)"
        u"|\\b(?:fromString|setNamedColor)\\s*\\(\\s*(?:u?\"|QStringLiteral)"
        u"|\"#[0-9A-Fa-f]{3,8}\""
        u"|\\bQRgb\\s+\\w+\\s*[=({]\\s*0x"
        u"|\\bQColorConstants::"
        u"|\\bQt::(?:white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|darkMagenta"
        u"|yellow|darkYellow|gray|darkGray|lightGray|color0|color1)\\b"_s);
    return pattern;
}

// `code` with its comments blanked out, line breaks kept so line numbers still match.
QString stylingCodeWithoutComments(const QString& code) {
    // The block form spans line breaks and stops at the first closing mark, so code between two
    // block comments is kept.
    static const QRegularExpression comments(u"//[^\\n]*|/\\*[\\s\\S]*?\\*/"_s);
    QString result = code;
    QRegularExpressionMatchIterator matches = comments.globalMatch(code);
    QList<QRegularExpressionMatch> found;
    while (matches.hasNext()) found << matches.next();
    // Each blank is as long as the text it replaces, so positions found in `code` stay valid in
    // `result`.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        QString blank = it->captured();
        for (QChar& c : blank)
            if (c != u'\n') c = u' ';
        result.replace(it->capturedStart(), it->capturedLength(), blank);
    }
    return result;
}

// "line: text" of every colour literal in `code`.
QStringList colourLiteralsIn(const QString& code) {
    QStringList found;
    const QStringList lines = stylingCodeWithoutComments(code).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // One match per line is enough: a line with several literals is reported once.
        const QRegularExpressionMatch match = colourLiteralPattern().match(lines[i]);
        // Lines are counted from one, as editors do. The text comes from the blanked copy, so a
        // comment on the same line does not show in the report.
        if (match.hasMatch()) found << QString::number(i + 1) + u": "_s + lines[i].trimmed();
    }
    return found;
}

struct ColourLiteralCase {
    const char* code;
    // Whether at least one literal must be found in `code`.
    bool literal;
};

class ColourLiteralRule : public testing::TestWithParam<ColourLiteralCase> {};

// Compares only found or not found; the reported line number has its own test below.
TEST_P(ColourLiteralRule, FindsColoursWrittenOutAndPassesNamedOnes) {
    const QString code = QString::fromUtf8(GetParam().code);
    EXPECT_EQ(!colourLiteralsIn(code).isEmpty(), GetParam().literal) << GetParam().code;
}

// The passing snippets hold the near misses: hex numbers that are no colours, such as a hash seed
// or a glyph, a function whose name ends in Color, a named colour with a computed alpha, and
// literals inside comments. When the pattern gains a form, add a snippet that hits it and one that
// comes close.
INSTANTIATE_TEST_SUITE_P(
    Forms, ColourLiteralRule,
    testing::Values(ColourLiteralCase{"const QColor blue = QColor(0xFF008CEA);", true},
                    ColourLiteralCase{"painter.setPen(QColor(0x00, 0x8C, 0xEA));", true},
                    ColourLiteralCase{"painter.fillPath(shadow, QColor(0, 0, 0, 20));", true},
                    ColourLiteralCase{"QColor colour{0x9C, 0xA3, 0xAF};", true},
                    ColourLiteralCase{"QColor red(0xFFF8290D);", true},
                    ColourLiteralCase{"const QColor kFill = QColor::fromRgba(0x33008CEA);", true},
                    ColourLiteralCase{"qrTextColour(icon, QColor::fromRgb(0xF8290D));", true},
                    ColourLiteralCase{"const QColor kGrey = KitColors::argb(0xFFE8E8E8);", true},
                    ColourLiteralCase{"line[x] = qRgba(255, 255, 255, 0);", true},
                    ColourLiteralCase{"const QColor c(u\"#1F2A37\"_s);", true},
                    ColourLiteralCase{"const QString c = QStringLiteral(\"#fff\");", true},
                    ColourLiteralCase{"QColor c = QColor::fromString(u\"navy\"_s);", true},
                    ColourLiteralCase{"QRgb ink = 0xFF1F2A37;", true},
                    ColourLiteralCase{"painter.setPen(QColorConstants::Svg::navy);", true},
                    ColourLiteralCase{"painter.setPen(Qt::white);", true},
                    ColourLiteralCase{"QColor shade(Qt::black);", true},
                    ColourLiteralCase{"label.color = Qt::darkGray;", true},
                    ColourLiteralCase{"int a = 1;\n/* QColor(0xFF008CEA) */\nQColor c(Qt::red);", true},
                    ColourLiteralCase{"painter.setPen(KitColors::kOnColour);", false},
                    ColourLiteralCase{"painter.setBrush(KitColors::withAlpha(KitColors::kShadow, 60 / 255.0));", false},
                    ColourLiteralCase{"image.fill(Qt::transparent);", false},
                    ColourLiteralCase{"fill = child ? KitColors::kSurface : QColor(Qt::transparent);", false},
                    ColourLiteralCase{"line[x] = qRgba(grey, grey, grey, qAlpha(p));", false},
                    ColourLiteralCase{"QColor progressColor(double progress);", false},
                    ColourLiteralCase{"return quint64(qHash(key, 0x6b657374));", false},
                    ColourLiteralCase{"constexpr char16_t kEditGlyph = 0xe3c9;", false},
                    ColourLiteralCase{"// A divider in 0xFFE5E7EB, as QColor(229, 231, 235).", false},
                    ColourLiteralCase{"/* Qt::white on\n   QColor(0, 0, 0) */ int a = 1;", false}));

TEST(ColourLiteralRule, ReportsTheLineOfEachLiteralBelowABlockComment) {
    const QStringList found = colourLiteralsIn(u"/* one\n   two */\nint a = 1;\npainter.setPen(Qt::white);\n"_s);
    EXPECT_EQ(found, QStringList{u"4: painter.setPen(Qt::white);"_s});
}

// Screens, dialogs and kit widgets take every colour from the theme, so a change of a
// theme colour reaches every place that shows it.
TEST(StylingRules, ColoursComeFromTheTheme) {
    const QString app = QString::fromUtf8(KESTROVA_SOURCE_DIR) + u"/app/"_s;
    // The trailing slash limits the exception to this folder; a sibling whose name merely starts
    // with "theme" is still checked.
    const QString theme = app + u"widget/theme/"_s;
    QStringList offenders;
    int filesRead = 0;
    for (const QString& folder : {u"widget"_s, u"ui"_s, u"dialogs"_s, u"root"_s}) {
        QDirIterator files(app + folder, {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The theme lies inside the widget folder and is where the colours get their values,
            // so literals are allowed there.
            if (path.startsWith(theme)) continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            // Counted after the skip and the opening, so the minimum below speaks of files that
            // were really searched; an empty search would otherwise find no offender and pass.
            ++filesRead;
            // `app` ends in "app/", and keeping its last 4 characters gives entries like
            // "app/ui/page.cpp:12: text".
            for (const QString& line : colourLiteralsIn(QString::fromUtf8(file.readAll())))
                offenders << path.mid(app.size() - 4) + u':' + line;
        }
    }
    EXPECT_GT(filesRead, 100);  // the folders were found
    EXPECT_TRUE(offenders.isEmpty()) << "name these colours in app/widget/theme/kit_colors.h:\n"
                                     << offenders.join(u'\n').toStdString();
}

}  // namespace
