/*
 * Checks Result: a success carries its value and an empty reason, and a failure carries only its
 * reason. The two stay distinct even when the value type is text. An empty optional still counts
 * as a success, and a default Result<void> succeeds.
 */
#include "core/result.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::platform {
namespace {

// Both branches hand back a std::string, so only failure() tells them apart.
Result<std::string> echo(bool ok, const std::string& text) {
  if (!ok) return failure(text);
  return text;
}

TEST(Result, ValueAndFailureStayApartEvenForText) {
  const Result<std::string> value = echo(true, "disk full");
  const Result<std::string> failed = echo(false, "disk full");
  ASSERT_TRUE(value.succeeded());
  EXPECT_EQ(*value, "disk full");
  EXPECT_EQ(value.reason(), "");
  ASSERT_FALSE(failed.succeeded());
  EXPECT_EQ(failed.reason(), "disk full");
  EXPECT_EQ(failed.valueOr("none"), "none");
  // Asking a failed step for its value is a fault of the caller.
  EXPECT_THROW((void)failed.value(), std::logic_error);
}

TEST(Result, NothingFoundIsASuccess) {
  const Result<std::optional<int>> none = std::nullopt;
  ASSERT_TRUE(none.succeeded());
  // The arrow reaches the stored optional itself, which is empty.
  EXPECT_FALSE(none->has_value());
  const Result<std::optional<int>> failed = failure("query failed");
  EXPECT_FALSE(failed.succeeded());
  const Result<void> done;
  EXPECT_TRUE(done.succeeded());
  const Result<void> refused = failure("refused");
  EXPECT_FALSE(refused.succeeded());
  EXPECT_EQ(refused.reason(), "refused");
}

}  // namespace
}  // namespace velmora::platform
