#pragma once

#include "app/dialogs/user/add_user_dialog.h"

class GlobalsProvider;
struct Openers;

// The add-member wizard, given what it uses from the service container: the family's
// live account, modes and members, the one write that stores a member, the e-mail check,
// the picture editor and the allowance dialog.
namespace AddUserRoutes {

AddUserDialog::Dependencies addUserDialog(GlobalsProvider& container);
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace AddUserRoutes
