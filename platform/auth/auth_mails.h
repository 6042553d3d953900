#pragma once

#include "platform/auth/auth_types.h"

namespace platform {

// The mails of the sign-in client: a sign-in link and a password reset link, as the
// embedded back end and the family's server send them.
MailMessage signInLinkMail(const QString& email, const QString& link);
MailMessage passwordResetMail(const QString& email, const QString& link);

}  // namespace platform
