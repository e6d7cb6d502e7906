/*
 * Checks that getNextId returns the current number before raising it: 0, 1, 2 by default, 10 then
 * 11 when started at 10.
 */
#include "common/util/id_provider.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

TEST(IdProviderTest, AnswersTheCurrentValueThenCountsOnFromItsStart) {
  IdProvider tasks;
  EXPECT_EQ(tasks.getNextId(), 0);
  EXPECT_EQ(tasks.getNextId(), 1);
  EXPECT_EQ(tasks.getNextId(), 2);
  IdProvider fromTen(10);
  EXPECT_EQ(fromTen.getNextId(), 10);
  EXPECT_EQ(fromTen.getNextId(), 11);
}

}  // namespace
}  // namespace bryndle
