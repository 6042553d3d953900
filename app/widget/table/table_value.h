#pragma once

#include "app/utils/enum_support.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The members of one enumeration as a table sees them: its type name and the
// members' names in declaration order. One per enumeration, made at its first use.
struct TableEnumType {
    QString typeName;
    QStringList names;

    template <typename E>
    static const TableEnumType& of() {
        static const TableEnumType type = [] {
            TableEnumType t;
            const std::u16string_view typeName = EnumNames<E>::typeName;
            t.typeName = QString::fromUtf16(typeName.data(), qsizetype(typeName.size()));
            for (E value : enumValues<E>()) t.names.append(enumName(value));
            return t;
        }();
        return type;
    }
};

// One column value of a row: what search, filters and sorting work on. Small on
// purpose (a list shares its elements), because a table keeps one per row and sort key.
// Appends `text` lower-cased as UTF-8: ASCII (most texts) byte by byte, others through Qt.
void tableAppendLowerUtf8(QByteArray& out, QStringView text);

class TableValue {
public:
    enum class Kind { Null, Bool, Number, Text, Instant, Duration, EnumMember, List };

    struct Instant {
        qint64 ms = 0;  // since the epoch
        friend bool operator==(const Instant&, const Instant&) = default;
    };
    struct Duration {
        qint64 micros = 0;
        friend bool operator==(const Duration&, const Duration&) = default;
    };
    struct EnumMember {
        const TableEnumType* type = nullptr;
        int index = 0;
        friend bool operator==(const EnumMember&, const EnumMember&) = default;
    };
    using List = std::shared_ptr<const std::vector<TableValue>>;

    TableValue() = default;
    TableValue(bool b) : v_(b) {}
    TableValue(int n) : v_(qint64(n)) {}
    TableValue(qint64 n) : v_(n) {}
    TableValue(double d) : v_(d) {}
    TableValue(QString text) : v_(std::move(text)) {}
    TableValue(Instant i) : v_(i) {}
    TableValue(Duration d) : v_(d) {}
    TableValue(EnumMember m) : v_(m) {}
    TableValue(std::vector<TableValue> list) : v_(std::make_shared<const std::vector<TableValue>>(std::move(list))) {}

    static TableValue instantMs(qint64 ms) { return TableValue(Instant{ms}); }
    static TableValue durationMicros(qint64 micros) { return TableValue(Duration{micros}); }
    template <typename E>
    static TableValue member(E value) {
        return TableValue(EnumMember{&TableEnumType::of<E>(), int(value)});
    }

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    bool isNumber() const { return kind() == Kind::Number; }

    bool toBool() const;
    double toDouble() const;
    const QString& text() const;  // empty unless Text
    qint64 instantMs() const;
    qint64 durationMicros() const;
    EnumMember enumMember() const;
    const std::vector<TableValue>& list() const;  // empty unless List

    // The text form that search and the ENUM filter compare: "true", "3", "2.5", the
    // text itself, an instant in UTC, "1:02:03.000000", "Type.member", "[a, b]"; empty for null.
    QString textForm() const;
    // textForm() lower-cased, appended to `out` as UTF-8: what a search compares. Most
    // forms are ASCII and are written straight into `out`, since a search makes one per
    // column of every row of a received list.
    void appendSearchText(QByteArray& out) const;

    // Same kind and equal value (integer 3 equals 3.0, as numbers).
    friend bool operator==(const TableValue& a, const TableValue& b);

private:
    std::variant<std::monostate, bool, qint64, double, QString, Instant, Duration, EnumMember, List> v_;
};
