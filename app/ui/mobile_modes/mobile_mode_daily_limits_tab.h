#pragma once

#include "app/model/profile.h"
#include "app/ui/mobile_modes/mode_editor_tab.h"

#include <QStringList>

#include <optional>
#include <vector>

class ModeTimeDayCard;
class QLabel;
class RadioField;

// The mode editor's daily-limit tab: no limit, or a maximum time per weekday. Choosing a
// limit starts every day at two hours, choosing none sets every day back to the whole
// day (86400 s); choosing what is already chosen changes nothing. While the mode has a
// limit, a card per weekday shows it and opens the maximum mode time dialog.
class MobileModeDailyLimitsTab : public ModeEditorTab {
    Q_OBJECT
public:
    static constexpr qint64 kSetLimitSeconds = 7200;
    static constexpr qint64 kNoLimitSeconds = 86400;

    explicit MobileModeDailyLimitsTab(UpdateMode updateMode, QWidget* parent = nullptr);

    void setMode(const Profile& mode) override;
    const std::optional<Profile>& mode() const { return mode_; }

    // What the two choices do: on sets a limit, off takes it away.
    void setLimitToggle(bool on);
    // Opens the maximum mode time dialog for the weekday, as its card's edit icon does.
    void editDay(const QString& weekdayKey);

    // `allowances` with each weekday's limit set to `seconds` (the other fields kept).
    static Allowances withLimit(const Allowances& allowances, const QString& weekdayKey, qint64 seconds);

private:
    void refresh();

    std::optional<Profile> mode_;
    RadioField* noLimit_ = nullptr;
    RadioField* setLimit_ = nullptr;
    QWidget* cardsBox_ = nullptr;
    std::vector<ModeTimeDayCard*> cards_;
    std::vector<QLabel*> maxTimes_;
};
