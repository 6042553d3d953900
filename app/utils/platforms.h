#pragma once

#include <QString>

#include <array>

// Release platform identifiers and their display names.
class Platforms {
public:
    struct Row {
        int id;
        const char16_t* name;
    };
    static constexpr std::array<Row, 6> rows{{
        {0, u"All platforms"},
        {1, u"Android"},
        {2, u"iOS"},
        {3, u"Darwin"},
        {4, u"Win32"},
        {5, u"Kestrova Box"},
    }};

    // "Unknown" when no row has the id.
    static QString getNameForId(int id);
};
