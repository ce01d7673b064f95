// main() of the tests that need the window layer. Test discovery runs the
// binary outside CTest's environment, so the backend's settings are made here.
#include <gtest/gtest.h>

#include "FormDriver.h"

int main(int argc, char** argv) {
  platform::PrepareTestEnvironment();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
