#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Checks that form fields run on the typed text: each gives the error text to
// show, or none when the text passes. The wording always comes from the caller.
// Operations named X build a validator; XValidator checks one value at once.
class Validators {
public:
    using Validator = std::function<std::optional<QString>(const std::optional<QString>& value)>;

    // The first error of the list, in order.
    static Validator compose(std::vector<Validator> validators);

    static Validator required(QString error);
    static std::optional<QString> requiredValidator(QString error, const std::optional<QString>& value);
    static Validator minLength(int length, QString error);
    static Validator maxLength(int length, QString error);
    static Validator min(double bound, QString error);
    static std::optional<QString> minValidator(double bound, QString error, const std::optional<QString>& value);
    static Validator max(double bound, QString error);
    static std::optional<QString> maxValidator(double bound, QString error, const std::optional<QString>& value);
    static Validator integer(QString error);
    static std::optional<QString> integerValidator(QString error, const std::optional<QString>& value);
    // Fails when the value is not a whole number other than 0 while the other amount is 0.
    static Validator nonZeroValidator(QString error, qint64 otherAmount);
    static Validator same(QString other, QString error);
    // A blank value passes.
    static std::optional<QString> emailValidator(const std::optional<QString>& value, QString error);
    static Validator patternString(const QString& pattern, QString error);
    static Validator patternRegExp(QRegularExpression pattern, QString error);
    static Validator versionNumber(QString error);
    static std::optional<QString> versionNumberValidator(QString error, const std::optional<QString>& value);
    static Validator url(QString error);
    static std::optional<QString> urlValidator(QString error, const std::optional<QString>& value);
    static Validator listOfKeys(QString error);
    static std::optional<QString> listOfKeysValidator(QString error, const std::optional<QString>& value);
    // The duplicate-name check of the reward and bonus editors: `names` are those in
    // use, `currentName` the name of the item being edited.
    static Validator shouldNotMatchListOfStrings(QStringList names, QString error, bool editing, QString currentName);
    // Required, at least 8 characters, a lower-case letter, an upper-case letter, a digit.
    static Validator passwordValidator();

    // The whole-number and decimal readings the checks use (surrounding blanks allowed).
    static std::optional<qint64> tryParseInt(const QString& text);
    static std::optional<double> tryParseDouble(const QString& text);
};
