// The Windows programs as built: their version resource read through the
// system's own functions, and their manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "PathText.h"
#include "System.h"
#include "VerInfos.h"

namespace {

std::filesystem::path Program() {
  return platform::ExecutablePath().parent_path() / "rpk2kvd-cli.exe";
}

TEST(WindowsProgram, VersionThroughTheSystemsFunctions) {
  VerInfos::TVerInfo info(Program());
  EXPECT_EQ("0411", info.FLang);
  EXPECT_EQ("03A4", info.FCodePage);
  EXPECT_EQ("1.3.1.6", info.FileVersion());
  EXPECT_EQ("1.0.0.0", info.GetValue("\\StringFileInfo\\041103A4\\ProductVersion"));
  EXPECT_EQ("", info.GetValue("\\StringFileInfo\\041103A4\\ProductName"));

  // The fixed file information: file and product version 1.3.1.6.
  const void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueA(info.FData.get(), "\\", const_cast<void**>(&value), &length));
  ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
  EXPECT_EQ(0x00010003u, fixed->dwFileVersionMS);
  EXPECT_EQ(0x00010006u, fixed->dwFileVersionLS);
  EXPECT_EQ(0x00010003u, fixed->dwProductVersionMS);
  EXPECT_EQ(0x00010006u, fixed->dwProductVersionLS);
}

TEST(WindowsProgram, ManifestSelectsCommonControls6) {
  const HMODULE module = ::LoadLibraryExW(Program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, module);
  const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(nullptr, found);
  const HGLOBAL loaded = ::LoadResource(module, found);
  const auto* bytes = static_cast<const char*>(::LockResource(loaded));
  const std::string manifest(bytes, ::SizeofResource(module, found));
  ::FreeLibrary(module);
  EXPECT_NE(std::string::npos, manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""))
      << manifest;
  EXPECT_NE(std::string::npos, manifest.find("level=\"asInvoker\" uiAccess=\"false\"")) << manifest;
}

}  // namespace
