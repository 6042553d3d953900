#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class TimeService;

// The quit code of the day that the quit-shortcut dialog asks for before it quits the
// App. Support gives it out; the App never shows or logs it. It is derived from the
// day's date in the family time zone with a secret that is a setting ("quitCodeSecret"
// of the build environment), never a value in the code: without the setting there is
// no code and the shortcut quits nothing.
class QuitShortcutService {
public:
    static constexpr int kDigits = 6;
    static constexpr char16_t kSecretSetting[] = u"quitCodeSecret";

    // `secret` reads the setting anew on each use (the build environment's by default).
    explicit QuitShortcutService(TimeService& time, std::function<QByteArray()> secret = {});

    // Today's code; none while no secret is set.
    std::optional<QString> getCurrentSecretCode() const;
    // Whether the typed text is today's code; never without a secret, never for "".
    bool acceptsCode(const QString& entered) const;

    // The rule: the first four bytes of HMAC-SHA256(secret, "MM-DD"), big-endian,
    // modulo 10^6, as six digits.
    static QString codeFor(const QDate& day, const QByteArray& secret);

private:
    TimeService& time_;
    std::function<QByteArray()> secret_;
};
