#include "platform/backend/document_indexes.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(DocumentIndexesTest, TheDeclaredIndexesAreValid) {
    auto indexes = documentIndexes();
    ASSERT_TRUE(indexes) << indexes.error().message.toStdString();
    EXPECT_FALSE(indexes->empty());
}

}  // namespace
