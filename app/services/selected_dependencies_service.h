#pragma once

#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/utils/value_stream_controller.h"

// The state hub of the signed-in family: the live values of what is being shown.
// (The family services fill it; here it holds what the foundation reads.)
class SelectedDependenciesService {
public:
    // The account being shown, or absent.
    ValueStreamController<Account> currentAccount;
    // The child being shown, or absent.
    ValueStreamController<Avatar> currentAvatar;
};
