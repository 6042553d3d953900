/*
 * Checks that the server reports a version that isn't empty.
 */
#include "server/server_info.h"

#include <gtest/gtest.h>

TEST(ServerInfo, ReportsAVersion) { EXPECT_FALSE(server::serverVersion().isEmpty()); }
