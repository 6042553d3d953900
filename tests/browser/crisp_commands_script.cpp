// Prints, as JSON, the chat page's commands for values that could break a script, one
// case per value: {"value": …, "script": …}. The browser test runs each script against a
// stand-in chat object and checks every value arrives unchanged.
#include "app/utils/crisp_commands.h"
#include "platform/value/value.h"
#include "platform/value/value_json.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QList<QString> values{u"O'Brien\\"_s,       u"line\nbreak"_s,  u"sep"_s + QChar(0x2028) + u"arator"_s,
                                u"</script><b>x</b>"_s, u"\"double\""_s,   u"tab\tand \u00e9\u00e8 \U0001F600"_s,
                                u"']);alert(1);//"_s};
    platform::ValueList cases;
    for (const QString& value : values)
        cases.push_back(platform::Value(platform::ValueMap{
            {u"value"_s, platform::Value(value)},
            {u"script"_s, platform::Value(CrispCommands::build(value, value, {{u"key"_s, value}}))}}));
    QTextStream(stdout) << platform::toJsonText(platform::Value(cases)) << '\n';
    return 0;
}
