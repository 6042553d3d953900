/*
 * Hands web rules to a browser extension by way of a JSON file in a shared folder and a D-Bus
 * signal that says it changed. setWebRules() checks the arguments, builds the document, replaces
 * the file and only then sends the signal, so a receiver that reads on the signal finds the new
 * rules. Each step that fails returns its own error and stops the rest. A separate query looks for
 * the browser's desktop entry.
 */
#include "host/web_rules/vantorel_bridge.h"

#include "platform/core/file_saving.h"
#include "platform/value/value_json.h"

#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kVantorelListKeys[] = {u"blockedDomains", u"allowedDomains", u"blockedCategories",
                                             u"allowedCategories"};

// A missing key and an explicit null look the same to callers.
const platform::Value& vantorelArgument(const platform::Value& arguments, QStringView key) {
    const platform::Value* value = arguments.find(key);
    return value ? *value : platform::Value::null();
}

// The list when every element is text; an empty list otherwise.
platform::ValueList vantorelTextList(const platform::Value& value) {
    // All or nothing: a list such as ["a.example", 3] gives an empty list, not a shortened one.
    const platform::ValueList* list = value.asList();
    if (!list) return {};
    for (const platform::Value& element : *list)
        if (!element.isText()) return {};
    return *list;
}

}  // namespace

VantorelBridge::VantorelBridge(const platform::Clock& clock, QString sharedFolder, QDBusConnection bus,
                               QString buildEnvironment, QStringList applicationFolders)
    : clock_(clock),
      sharedFolder_(std::move(sharedFolder)),
      bus_(std::move(bus)),
      buildEnvironment_(std::move(buildEnvironment)),
      applicationFolders_(std::move(applicationFolders)) {}

QString VantorelBridge::defaultSharedFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/com.kestrova.webrules"_s;
}

platform::Expected<void> VantorelBridge::checkArguments(const platform::Value& arguments) {
    // Read leniently, a malformed argument would become "allow every website" or an empty
    // list: it is refused instead, and the rules last written stay in force.
    if (!arguments.asMap()) return platform::Error{kInvalidArgs, u"The web rules must be a map"_s};
    for (const QStringView key : kVantorelListKeys) {
        const platform::Value* value = arguments.find(key);
        // Missing or null is allowed and is written as an empty list by document().
        if (!value || value->isNull()) continue;
        const platform::ValueList* list = value->asList();
        if (!list || !std::all_of(list->begin(), list->end(), [](const platform::Value& v) { return v.isText(); }))
            return platform::Error{kInvalidArgs, u"%1 must be a list of texts"_s.arg(key)};
    }
    return {};
}

platform::Value VantorelBridge::document(const platform::Value& arguments, const QDateTime& now) {
    platform::ValueMap document;
    document.insert(u"version"_s, 2);
    document.insert(u"updatedAt"_s, now.toUTC().toString(Qt::ISODate));
    const platform::Value& manageMode = vantorelArgument(arguments, u"manageMode");
    document.insert(u"manageMode"_s, manageMode.isText() ? manageMode : platform::Value(u"ALL_WEBSITES_ALLOWED"_s));
    for (const QStringView key : kVantorelListKeys)
        document.insert(key.toString(), vantorelTextList(vantorelArgument(arguments, key)));
    for (const QString& key :
         {u"accountId"_s, u"userId"_s, u"avatarId"_s, u"deviceId"_s, u"modeId"_s, u"sessionId"_s}) {
        const QString* id = vantorelArgument(arguments, key).asText();
        // An id that is missing, not text or empty is left out of the document, unlike the four
        // lists, whose keys are present even when empty.
        if (id && !id->isEmpty()) document.insert(key, *id);
    }
    return document;
}

platform::Expected<void> VantorelBridge::setWebRules(const platform::Value& arguments) {
    if (auto valid = checkArguments(arguments); !valid) return valid;
    // Cut to whole seconds, which is all the ISO text holds: 1700000000987 ms becomes
    // 1700000000000.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_.nowMillis() / 1000 * 1000, QTimeZone::utc());
    const QByteArray bytes = platform::toJson(document(arguments, now));

    // The folder is private to the user: the extension runs as the same user.
    const platform::Error noFolder{kNoAppGroup, u"app-group container unavailable"_s};
    // A relative path would depend on the working directory, so it is refused like an empty one.
    if (sharedFolder_.isEmpty() || QFileInfo(sharedFolder_).isRelative()) return noFolder;
    if (!QFileInfo(sharedFolder_).isDir()) {
        if (!QDir().mkpath(sharedFolder_)) return noFolder;
        // Set only on a folder made here; one that already exists keeps its permissions.
        QFile::setPermissions(sharedFolder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Written beside the old file, flushed to disk, then renamed over it.
    const auto saved = platform::saveFile(sharedFolder_ + u'/' + kFileName, bytes, platform::FileAccess::OwnerOnly);
    if (!saved) return platform::Error{kWriteFailed, saved.error().message};

    // The signal carries no rules, only the news that the file changed.
    const QDBusMessage changed = QDBusMessage::createSignal(kSignalPath, kSignalInterface, kSignalName);
    // At this point the file is already replaced, so this error means that the rules are stored
    // but not announced.
    if (!bus_.isConnected() || !bus_.send(changed))
        return platform::Error{kNotifyFailed, u"the change notice could not be sent: no session bus"_s};
    return {};
}

bool VantorelBridge::isVantorelInstalled() const {
    // Only the exact text "stage" selects the stage browser. For any other value, a file
    // com.tessaline.browser.desktop in one of the folders is enough, and an empty folder list
    // gives false.
    const QString id = buildEnvironment_ == u"stage" ? u"com.tessaline.stage-browser"_s : u"com.tessaline.browser"_s;
    for (const QString& folder : applicationFolders_)
        if (QFileInfo::exists(folder + u'/' + id + u".desktop"_s)) return true;
    return false;
}
