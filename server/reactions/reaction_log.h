#pragma once

#include "app/model/record_log.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcReactions)

namespace server {

// Where the reactions' record readers report a document they could not read: the
// back end's own log (the document's content is not repeated there).
class ReactionLog final : public RecordLog {
public:
    void error(const QString& message, const ExtraInfo& extraInfo = std::nullopt) override;
};

}  // namespace server
