/*
 * Gives the stored text of an audience, its enum name unchanged.
 */
#include "app/enum/quiz_publish_option.h"

QString PublishOptionExtension::value(QuizPublishOption option) { return enumName(option); }
