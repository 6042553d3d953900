/*
 * Gives each activity status its stored English text, and derives both the translated title and
 * the parser from that text. Rewording one therefore affects stored data and the lookup of its
 * translation alike.
 */
#include "app/enum/activity_status_enum.h"

using namespace Qt::StringLiterals;

QString ActivityStatusEnumExt::storedForm(ActivityStatusEnum value) {
    switch (value) {
    case ActivityStatusEnum::rejected: return u"Rejected"_s;
    case ActivityStatusEnum::due: return u"Due"_s;
    case ActivityStatusEnum::in_progress: return u"In progress"_s;
    case ActivityStatusEnum::nearly_done: return u"Nearly Done"_s;
    case ActivityStatusEnum::done: return u"Done"_s;
    case ActivityStatusEnum::approval_required: return u"Approval Required"_s;
    case ActivityStatusEnum::approved: return u"Approved"_s;
    }
    // Only a value outside the enumerators gets here; its empty text would also become its title
    // key.
    return {};
}

LocKey ActivityStatusEnumExt::titleKey(ActivityStatusEnum value) { return LocKey(u"activity_status"_s, storedForm(value)); }

QString ActivityStatusEnumExt::title(ActivityStatusEnum value) { return titleKey(value).text(); }

std::optional<ActivityStatusEnum> ActivityStatusParser::toActivityStatusEnum(QStringView text) {
    return parseEnumBy<ActivityStatusEnum>(text, ActivityStatusEnumExt::storedForm);
}
