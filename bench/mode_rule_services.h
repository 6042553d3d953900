#pragma once

#include <QTimeZone>

#include <memory>

class ModeRuleService;
class TimeService;

namespace bench {

// The mode rule service and what it stands on (preferences, time, calendar, store,
// selection) over an empty embedded back end, with the App's zone set to `zone`.
class ModeRuleServices {
public:
    explicit ModeRuleServices(const QTimeZone& zone);
    ~ModeRuleServices();
    ModeRuleServices(const ModeRuleServices&) = delete;
    ModeRuleServices& operator=(const ModeRuleServices&) = delete;

    ModeRuleService& modeRules();
    TimeService& time();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace bench
