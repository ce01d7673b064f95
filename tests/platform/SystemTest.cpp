#include "System.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <objbase.h>
#endif

#include "Com.h"
#include "PathText.h"

namespace {

TEST(System, ExecutablePathIsThisTest) {
  const auto path = platform::ExecutablePath();
  EXPECT_TRUE(path.is_absolute()) << PathText::ToUtf8(path);
  EXPECT_EQ("platform_system_tests", PathText::ToUtf8(path.stem()));
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(System, ComCountStaysBalanced) {
  ASSERT_EQ(0, platform::ComInitCount());
  // The second initialisation finds COM initialised: a success as well.
  EXPECT_TRUE(platform::ComInitialize());
  EXPECT_TRUE(platform::ComInitialize());
  EXPECT_EQ(2, platform::ComInitCount());
  platform::ComUninitialize();
  platform::ComUninitialize();
  platform::ComUninitialize();  // one too many: ignored
  EXPECT_EQ(0, platform::ComInitCount());
#ifdef _WIN32
  // The apartment is really gone: the thread may now choose another kind.
  EXPECT_EQ(S_OK, ::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  // A thread in the other kind of apartment cannot have a single-threaded one.
  EXPECT_FALSE(platform::ComInitialize());
  EXPECT_EQ(0, platform::ComInitCount());
  ::CoUninitialize();
#endif
}

}  // namespace
