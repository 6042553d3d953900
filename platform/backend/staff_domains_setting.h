#pragma once

#include "platform/core/expected.h"

#include <QString>
#include <QStringList>

namespace platform {

// The setting "staffEmailDomains" of the installation's settings file (the first
// "environment.json" of `settingsFolders`): the e-mail domains whose sign-ups are made
// staff, in lower case, as in
//   "staffEmailDomains": ["kestrova.example"]
// None when there is no file, no setting or it is null. The folders are the
// installation's, never the data folder, which a family member can write. A setting
// that is not a list of plain domain names is an error that names the file.
Expected<QStringList> staffEmailDomainsSetting(const QStringList& settingsFolders);

// Whether `domain` is a plain host name: letters, digits and hyphens in dot-separated
// labels, at least two of them ("example.org").
bool isPlainDomainName(const QString& domain);

}  // namespace platform
