#pragma once

#include "platform/core/expected.h"
#include "platform/remote/remote_connection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform::remote {

// What a parent chose on this computer's sign-in page: the family's server, or this
// computer's own back end ("this computer only").
struct FamilyServerChoice {
    std::optional<ServerAddress> server;  // none: this computer only
};

// The choice kept in the data folder for the program's next start, readable and
// writable by its owner only (it says where this computer's documents and sign-in go).
class FamilyServerFile {
public:
    static constexpr QLatin1StringView kFileName{"family_server.json"};
    // Larger than any address and the file's few keys: what is larger is not ours.
    static constexpr qint64 kMaxBytes = 16 * 1024;

    explicit FamilyServerFile(const QString& dataFolder);
    const QString& path() const { return path_; }

    // None when nothing was chosen. A file this program did not write that way is an
    // error that names the file, never what it holds.
    Expected<std::optional<FamilyServerChoice>> read() const;
    // Whole or not at all, owner-only.
    Expected<void> save(const FamilyServerChoice& choice) const;

private:
    QString path_;
};

// The codes of what `serverAddressFromText` refuses; the App says each in its own words.
namespace pasted {
inline constexpr QLatin1StringView kEmpty{"empty"};
inline constexpr QLatin1StringView kTooLong{"too-long"};
inline constexpr QLatin1StringView kWrongScheme{"wrong-scheme"};
inline constexpr QLatin1StringView kNoFingerprint{"no-fingerprint"};
inline constexpr QLatin1StringView kCodeWithoutServer{"code-without-server"};
inline constexpr QLatin1StringView kNotAnAddress{"not-an-address"};
}  // namespace pasted

// The server that pasted text names: an address ("wss://HOST:PORT#sha256=FINGERPRINT")
// or the text of a pairing QR code, which carries the address in its "server" parameter.
// A refusal's code is one of `pasted::`; its message never repeats the text.
Expected<ServerAddress> serverAddressFromText(const QString& text);

// The server this run uses and what named it.
struct FamilyServerInUse {
    enum class Source { None, CommandLine, Chosen, Setting };
    std::optional<ServerAddress> server;  // none: the back end inside the program
    // Chosen without a server: "this computer only" was chosen on the sign-in page.
    Source source = Source::None;
};

// `--server` when given (`commandLine`), else the choice kept in `dataFolder`, else the
// setting "serverUrl" of the installation's settings; none of them: the program's own
// back end. A chosen "this computer only" outweighs the setting. A malformed value of
// any of them is an error that says what to mend.
Expected<FamilyServerInUse> familyServerInUse(const std::optional<QString>& commandLine, const QString& dataFolder,
                                              const QStringList& settingsFolders);

}  // namespace platform::remote
