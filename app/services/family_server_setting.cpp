/*
 * Holds two separate facts: the server this run uses, fixed in memory by configure(), and the one
 * picked for the next start, which lives in a file in the data folder. The choose methods write
 * that file and chosen() reads it back, so neither touches inUse(). Without a data folder there is
 * nowhere to keep a choice: chosen() answers none and the choose methods fail.
 */
#include "app/services/family_server_setting.h"

#include "app/utils/loc_key.h"
#include "app/utils/process_state.h"
#include "platform/remote/family_server_file.h"

using namespace Qt::StringLiterals;

namespace {

// The page's words for each refusal of a pasted address.
QString familyServerRefusalText(const platform::Error& error) {
    namespace pasted = platform::remote::pasted;
    // A code without a branch here falls through to "error_not_an_address", so a new refusal needs
    // its own line to get its own words.
    const QString key = error.code == pasted::kEmpty               ? u"error_empty"_s
                        : error.code == pasted::kTooLong           ? u"error_too_long"_s
                        : error.code == pasted::kWrongScheme       ? u"error_wrong_scheme"_s
                        : error.code == pasted::kNoFingerprint     ? u"error_no_fingerprint"_s
                        : error.code == pasted::kCodeWithoutServer ? u"error_code_without_server"_s
                                                                   : u"error_not_an_address"_s;
    return locText(u"page_family_server"_s, key);
}

}  // namespace

FamilyServerSetting& FamilyServerSetting::current() { return ProcessState::current().get<FamilyServerSetting>(); }

void FamilyServerSetting::configure(const QString& dataFolder, const QString& inUse, bool fromCommandLine) {
    dataFolder_ = dataFolder;
    // Empty text must become none, since none is what stands for this computer's own back end.
    inUse_ = inUse.isEmpty() ? std::nullopt : std::optional(shownName(inUse));
    fromCommandLine_ = fromCommandLine;
}

std::optional<QString> FamilyServerSetting::chosen() const {
    if (!configured()) return std::nullopt;
    // The file is read at each call, so a choice just saved shows at once. A failed read, nothing
    // stored and a stored choice without a server all come back as none.
    auto read = platform::remote::FamilyServerFile(dataFolder_).read();
    if (!read || !*read || !(*read)->server) return std::nullopt;
    return shownName((*read)->server->toString());
}

platform::Expected<QString> FamilyServerSetting::chooseServer(const QString& pasted) {
    auto address = platform::remote::serverAddressFromText(pasted);
    // The parser's code is kept for callers, and only the message is replaced by the page's words.
    // Parsing comes before the folder check, so bad text is reported as such even when nothing
    // could be saved.
    if (!address) return platform::Error{address.error().code, familyServerRefusalText(address.error())};
    if (!configured()) return platform::Error{u"unavailable"_s, locText(u"page_family_server"_s, u"error_not_saved"_s)};
    if (auto saved = platform::remote::FamilyServerFile(dataFolder_).save({*address}); !saved)
        return platform::Error{saved.error().code, locText(u"page_family_server"_s, u"error_not_saved"_s)};
    return shownName(address->toString());
}

platform::Expected<void> FamilyServerSetting::chooseThisComputerOnly() {
    if (!configured()) return platform::Error{u"unavailable"_s, locText(u"page_family_server"_s, u"error_not_saved"_s)};
    // An empty record is saved, which chosen() later reads as no server.
    if (auto saved = platform::remote::FamilyServerFile(dataFolder_).save({}); !saved)
        return platform::Error{saved.error().code, locText(u"page_family_server"_s, u"error_not_saved"_s)};
    return {};
}

QString FamilyServerSetting::shownName(const QString& address) {
    auto parsed = platform::remote::ServerAddress::parse(address);
    // Text that does not parse gives an empty string.
    if (!parsed) return {};
    return parsed->url.host() + u':' + QString::number(parsed->url.port());
}
