#pragma once

#include "app/model/record_log.h"

#include <vector>

// A RecordLog that keeps what readers report, for tests that look at it.
class RecordingRecordLog : public RecordLog {
public:
    struct Entry {
        QString message;
        platform::ValueMap extraInfo;
    };

    void error(const QString& message, const ExtraInfo& extraInfo) override {
        entries.push_back({message, extraInfo.value_or(platform::ValueMap{})});
    }

    std::vector<Entry> entries;
};
