// The member guard: result arguments set to their failure value first, exceptions turned into
// HRESULTs with the reason kept, outcomes and plain result codes mapped.
#include "com/member_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "core/result.h"

namespace velmora::platform {
namespace {

// Outcome has the succeeded/value/reason shape that the guard treats as an outcome, as Result<T>
// does further down.
struct Outcome {
  bool ok;
  std::int32_t code;
  std::string why;
  bool succeeded() const { return ok; }
  std::int32_t value() const { return code; }
  const std::string& reason() const { return why; }
};

TEST(MemberGuard, ResultArgument) {
  struct Case {
    const char* name;
    std::function<Outcome()> work;
    HRESULT hr;
    std::int32_t res;
    std::string reason;
  };
  const Case cases[] = {
      {"success answers the value",
       [] {
         return Outcome{true, 2, ""};
       },
       S_OK, 2, ""},
      {"failure answers -1 and keeps the reason",
       [] {
         return Outcome{false, 7, "bad"};
       },
       S_OK, -1, "bad"},
      {"an exception is E_FAIL", []() -> Outcome { throw std::runtime_error("boom"); }, E_FAIL, -1,
       "boom"},
      {"out of memory", []() -> Outcome { throw std::bad_alloc(); }, E_OUTOFMEMORY, -1,
       "out of memory"},
      {"anything else", []() -> Outcome { throw 3; }, E_FAIL, -1, "unexpected error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemberGuard guard;
    // res starts at 99, so each case proves the guard overwrote it, with -1 even when the work
    // threw before producing anything.
    std::int32_t res = 99;
    // A failed outcome still answers S_OK, and only exceptions change the HRESULT: bad_alloc gives
    // E_OUTOFMEMORY and everything else E_FAIL. A throw that is not a standard exception gets a
    // fixed reason.
    EXPECT_EQ(guard(&res, c.work), c.hr);
    EXPECT_EQ(res, c.res);
    EXPECT_EQ(guard.lastFailureReason(), c.reason);
  }
}

TEST(MemberGuard, PlainResultCodesAndBooleans) {
  MemberGuard guard;
  std::int32_t res = 0;
  // A plain integer is passed through as the result, and a null result pointer gives E_POINTER
  // without writing anything.
  EXPECT_EQ(guard(&res, [] { return 80028; }), S_OK);
  EXPECT_EQ(res, 80028);
  EXPECT_EQ(guard(static_cast<std::int32_t*>(nullptr), [] { return 0; }), E_POINTER);

  Variant succeed;
  EXPECT_EQ(guard(&succeed, [] { return Outcome{true, 0, ""}; }), S_OK);
  EXPECT_EQ(succeed, Variant(true));
  EXPECT_EQ(guard(&succeed, [] { return false; }), S_OK);
  EXPECT_EQ(succeed, Variant(false));
  succeed = true;
  // succeed is set to true first, to show that an exception resets it to false.
  EXPECT_EQ(guard(&succeed, []() -> bool { throw std::runtime_error("x"); }), E_FAIL);
  EXPECT_EQ(succeed, Variant(false));
  EXPECT_EQ(guard(static_cast<Variant*>(nullptr), [] { return true; }), E_POINTER);
}

TEST(MemberGuard, MembersWithoutResult) {
  MemberGuard guard;
  bool ran = false;
  EXPECT_EQ(guard([&] { ran = true; }), S_OK);
  EXPECT_TRUE(ran);
  EXPECT_EQ(guard([] { throw std::invalid_argument("not an array"); }), E_FAIL);
  EXPECT_EQ(guard.lastFailureReason(), "not an array");
  // A later successful call clears the reason left by the earlier failure.
  EXPECT_EQ(guard([] { return Outcome{true, 0, ""}; }), S_OK);
  EXPECT_EQ(guard.lastFailureReason(), "");
}

// The cores' step outcome is an outcome to the guard: its value on success, -1 and its reason
// on failure; reading the value of a failure is a fault.
TEST(MemberGuard, CoreStepResults) {
  MemberGuard guard;
  std::int32_t res = 0;
  EXPECT_EQ(guard(&res, [] { return Result<std::int32_t>(80003); }), S_OK);
  EXPECT_EQ(res, 80003);
  EXPECT_EQ(guard(&res, []() -> Result<std::int32_t> { return failure("no context"); }), S_OK);
  EXPECT_EQ(res, -1);
  EXPECT_EQ(guard.lastFailureReason(), "no context");

  Variant succeed;
  EXPECT_EQ(guard(&succeed, [] { return Result<void>(); }), S_OK);
  EXPECT_EQ(succeed, Variant(true));
  EXPECT_EQ(guard.lastFailureReason(), "");
  EXPECT_EQ(guard(&succeed, []() -> Result<void> { return failure("why"); }), S_OK);
  EXPECT_EQ(succeed, Variant(false));

  // Result also works outside the guard: value() of a failure throws logic_error, and * reads the
  // value of a success.
  const Result<std::string> failed = failure("gone");
  EXPECT_FALSE(failed.succeeded());
  EXPECT_THROW((void)failed.value(), std::logic_error);
  const Result<std::string> done(std::string("x"));
  EXPECT_TRUE(done.succeeded());
  EXPECT_EQ(*done, "x");
  EXPECT_EQ(done.reason(), "");
}

}  // namespace
}  // namespace velmora::platform
