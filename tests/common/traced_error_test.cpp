/*
 * Checks what describeCurrentException makes of an own error, a standard exception and a thrown
 * value of another type.
 */
#include "common/util/traced_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "provider/shared_items.h"

namespace bryndle {
namespace {

// The description is taken inside the catch block, because the current exception exists only while
// it is being handled. A thrower that returns normally gives an empty CaughtError.
CaughtError describe(const std::function<void()>& thrower) {
  try {
    thrower();
  } catch (...) {
    return describeCurrentException();
  }
  return {};
}

TEST(TracedErrorTest, OwnErrorsCarryTheStackOfTheThrowingPlace) {
  // Thrown inside the library, whose symbols are visible to the trace.
  const CaughtError caught = describe([] { readSharedItems(QStringLiteral("[1]")); });
  EXPECT_EQ(caught.error, QStringLiteral("Shared items are not a JSON object"));
  ASSERT_TRUE(caught.stackTrace.has_value());
  EXPECT_TRUE(caught.stackTrace->contains(QStringLiteral("readSharedItems")))
      << caught.stackTrace->toStdString();
}

TEST(TracedErrorTest, ForeignExceptionsGiveTheirTextWithoutAStack) {
  const CaughtError standard = describe([] { throw std::runtime_error("disk full"); });
  EXPECT_EQ(standard.error, QStringLiteral("disk full"));
  EXPECT_FALSE(standard.stackTrace.has_value());
  // An int offers no text of its own, so the fixed wording is expected.
  const CaughtError unknown = describe([] { throw 42; });
  EXPECT_EQ(unknown.error, QStringLiteral("Unknown error"));
}

TEST(TracedErrorTest, MessageKeepsNonAsciiText) {
  EXPECT_EQ(TracedError(QStringLiteral("Fehler: Datei \u00e4")).message(),
            QStringLiteral("Fehler: Datei \u00e4"));
}

}  // namespace
}  // namespace bryndle
