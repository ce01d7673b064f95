#include "Notices.h"

#include <gtest/gtest.h>

#include "System.h"

namespace {

TEST(Notices, IsWinXPOrLater) {
  const struct {
    std::uint32_t platform_id, major, minor;
    bool expected;
  } cases[] = {
      {2, 5, 0, false},
      {2, 5, 1, true},
      {2, 5, 2, true},
      {2, 6, 0, true},
      {2, 10, 0, true},
      {2, 4, 0, false},
      {2, 4, 90, false},
      // The non-NT platform, whatever its version.
      {1, 4, 90, false},
      {1, 5, 1, false},
      {1, 6, 0, false},
      // A failed query leaves zeros.
      {0, 0, 0, false},
      {0, 6, 0, false},
  };
  for (const auto& c : cases) {
    platform::SetOsVersionForTesting(platform::OsVersion{c.platform_id, c.major, c.minor});
    EXPECT_EQ(Notices::IsWinXPOrLater(), c.expected)
        << c.platform_id << " " << c.major << "." << c.minor;
  }
  platform::SetOsVersionForTesting(std::nullopt);
}

// The real query: Windows 10 and 11 (and Wine) are NT 10.0; elsewhere there
// is no such query, which counts as failed.
TEST(Notices, RealOperatingSystemVersion) {
  const platform::OsVersion v = platform::OperatingSystemVersion();
#ifdef _WIN32
  EXPECT_EQ(v.platform_id, 2u);
  EXPECT_GE(v.major, 6u);
  EXPECT_TRUE(Notices::IsWinXPOrLater());
#else
  EXPECT_EQ(v.platform_id, 0u);
  EXPECT_EQ(v.major, 0u);
  EXPECT_EQ(v.minor, 0u);
  EXPECT_FALSE(Notices::IsWinXPOrLater());
#endif
}

// Counts how many of its objects are alive.
class Counted : public Notices::TObject {
 public:
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  ~Counted() override { --alive_; }

 private:
  int& alive_;
};

TEST(Notices, FinalizeFreesTheObjectsOfTheSlots) {
  int alive = 0;
  Notices::SharedObject1 = std::make_unique<Counted>(alive);
  Notices::SharedObject3 = std::make_unique<Counted>(alive);
  ASSERT_EQ(alive, 2);
  Notices::Finalize();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(Notices::SharedObject1, nullptr);
  EXPECT_EQ(Notices::SharedObject2, nullptr);
  EXPECT_EQ(Notices::SharedObject3, nullptr);

  // Empty slots: nothing to free.
  Notices::Finalize();
  EXPECT_EQ(Notices::SharedObject1, nullptr);
}

}  // namespace
