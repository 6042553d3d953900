/*
 * Decides which server this run uses, and turns text from people and files into checked addresses.
 * Whatever the origin of the text here, ServerAddress::parse is the judge of it, and a refusal
 * carries a code or the file's path but not the text itself. familyServerInUse asks its sources in
 * order of rank and stops at the first that answers or fails. FamilyServerFile supplies the middle
 * source, and its read accepts just the form its save writes. serverAddressFromText stands apart
 * from that path and yields the same address type a FamilyServerChoice holds.
 */
#include "platform/remote/family_server_file.h"

#include "platform/core/error_codes.h"
#include "platform/core/file_saving.h"
#include "platform/remote/remote_backend.h"
#include "platform/value/value_json.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace platform::remote {

namespace {

// Far longer than an address or a pairing code's text; what is longer is neither.
constexpr qsizetype kFamilyServerMaxPasted = 4096;

Error familyServerRefusal(QLatin1StringView code, const QString& message) { return Error{QString(code), message}; }

Error familyServerFileUnreadable(const QString& path) {
    return Error{u"FormatException"_s,
                 u"The family's server chosen on the sign-in page, kept in %1, cannot be read. Delete that file "
                 "and choose the server again."_s.arg(path)};
}

// What a refused address lacks, told without repeating it.
Error familyServerAddressRefusal(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme() != u"wss")
        return familyServerRefusal(pasted::kWrongScheme,
                                   u"A family's server is reached over a secure connection: its address begins "
                                   "with wss://."_s);
    if (url.isValid() && url.scheme() == u"wss" && !url.host().isEmpty() && !url.fragment().startsWith(u"sha256="))
        return familyServerRefusal(pasted::kNoFingerprint,
                                   u"The address lacks its certificate's fingerprint (#sha256= and 64 hex digits)."_s);
    return familyServerRefusal(pasted::kNotAnAddress,
                               u"This is not a server address: one reads wss://HOST:PORT#sha256=FINGERPRINT."_s);
}

}  // namespace

FamilyServerFile::FamilyServerFile(const QString& dataFolder) : path_(QDir(dataFolder).filePath(kFileName)) {}

Expected<std::optional<FamilyServerChoice>> FamilyServerFile::read() const {
    QFile file(path_);
    // A missing file is no error: the empty outer optional lets familyServerInUse go on to the
    // setting.
    if (!file.exists()) return std::optional<FamilyServerChoice>();
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes) return familyServerFileUnreadable(path_);
    // The read has its own bound, so a file that grows after the size check still brings in at
    // most 16385 bytes.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    auto parsed = parseJson(QByteArrayView(bytes));
    if (!parsed || !parsed->isMap()) return familyServerFileUnreadable(path_);
    // A map without the key counts as damage, while the key with null is a real choice. The two
    // must stay apart, because only the second one outweighs the setting.
    const Value* server = parsed->asMap()->find(u"server"_s);
    if (!server) return familyServerFileUnreadable(path_);
    if (server->isNull()) return std::optional(FamilyServerChoice{});
    const QString* text = server->asText();
    // A value that is not text, such as a number, becomes a blank Error so that it shares the
    // failure path of a refused address. The blank Error does not leave this method.
    auto address = text ? ServerAddress::parse(*text) : Expected<ServerAddress>(Error{});
    if (!address) return familyServerFileUnreadable(path_);
    return std::optional(FamilyServerChoice{*address});
}

Expected<void> FamilyServerFile::save(const FamilyServerChoice& choice) const {
    // The choice of this computer only is written as an explicit null, {"server":null}; leaving
    // the key out would make read report the file as unreadable.
    const Value server = choice.server ? Value(choice.server->toString()) : Value(nullptr);
    const QByteArray bytes = toJson(Value(ValueMap{{u"server"_s, server}})) + '\n';
    return saveFile(path_, bytes, FileAccess::OwnerOnly);
}

Expected<ServerAddress> serverAddressFromText(const QString& pastedText) {
    const QString text = pastedText.trimmed();
    if (text.isEmpty())
        return familyServerRefusal(pasted::kEmpty,
                                   u"Paste the family's server address or the text of its pairing QR code."_s);
    // Measured after trimming, in UTF-16 units: 4096 still passes, 4097 does not.
    if (text.size() > kFamilyServerMaxPasted)
        return familyServerRefusal(pasted::kTooLong, u"The text is too long to be a server address."_s);
    // Text without "code=" cannot be a pairing code, so it is treated as an address too and gets a
    // refusal worded for addresses.
    if (text.startsWith(u"wss://", Qt::CaseInsensitive) || !text.contains(u"code="_s)) {
        auto address = ServerAddress::parse(text);
        if (address) return address;
        return familyServerAddressRefusal(text);
    }
    // A pairing QR code: "ADDRESS?code=CODE&server=SERVER", the server percent-encoded.
    // Its code belongs to the computer that showed it; only the server is taken.
    const QUrl code(text);
    const QUrlQuery query(code.query());
    if (!query.hasQueryItem(u"server"_s))
        return familyServerRefusal(pasted::kCodeWithoutServer,
                                   u"This pairing code names no family's server: the computer that shows it keeps "
                                   "its own data."_s);
    auto address = ServerAddress::parse(query.queryItemValue(u"server"_s, QUrl::FullyDecoded));
    if (address) return address;
    // Judges the decoded inner address, so the reason given concerns the server and not the
    // pairing text around it.
    return familyServerAddressRefusal(query.queryItemValue(u"server"_s, QUrl::FullyDecoded));
}

Expected<FamilyServerInUse> familyServerInUse(const std::optional<QString>& commandLine, const QString& dataFolder,
                                              const QStringList& settingsFolders) {
    // A malformed command line value ends the search with its error; falling back to the file
    // would connect the run to a server other than the one asked for.
    if (commandLine) {
        auto parsed = ServerAddress::parse(*commandLine);
        if (!parsed) return parsed.error();
        return FamilyServerInUse{*parsed, FamilyServerInUse::Source::CommandLine};
    }
    auto chosen = FamilyServerFile(dataFolder).read();
    if (!chosen) return chosen.error();
    // Tests the outer optional only. A choice without a server returns here with an empty server
    // and Source::Chosen, so the setting is not consulted.
    if (*chosen) return FamilyServerInUse{(*chosen)->server, FamilyServerInUse::Source::Chosen};
    auto setting = serverUrlSetting(settingsFolders);
    if (!setting) return setting.error();
    if (*setting) return FamilyServerInUse{**setting, FamilyServerInUse::Source::Setting};
    return FamilyServerInUse{};
}

}  // namespace platform::remote
