// The Windows programs as built: their version resource read through the
// system's own functions, and their manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PathText.h"
#include "System.h"
#include "VerInfos.h"

namespace {

std::filesystem::path Program(const char* name) {
  return platform::ExecutablePath().parent_path() / name;
}

const std::vector<const char*> kPrograms = {
    "rpk2kvd-cli.exe",
#ifndef RPK_NO_WINDOW_PROGRAM
    "rpk2kvd.exe",
#endif
};

TEST(WindowsProgram, VersionThroughTheSystemsFunctions) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    VerInfos::TVerInfo info(Program(program));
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
}

TEST(WindowsProgram, ManifestSelectsCommonControls6) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const HMODULE module =
        ::LoadLibraryExW(Program(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, module);
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(nullptr, found);
    const HGLOBAL loaded = ::LoadResource(module, found);
    const auto* bytes = static_cast<const char*>(::LockResource(loaded));
    const std::string manifest(bytes, ::SizeofResource(module, found));
    ::FreeLibrary(module);
    EXPECT_NE(std::string::npos,
              manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""))
        << manifest;
    EXPECT_NE(std::string::npos, manifest.find("level=\"asInvoker\" uiAccess=\"false\""))
        << manifest;
    EXPECT_NE(std::string::npos,
              manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                            "WindowsSettings\">true</longPathAware>"))
        << manifest;
    // The window scales itself with the screen it stands on.
    EXPECT_NE(std::string::npos, manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"))
        << manifest;
    EXPECT_NE(std::string::npos, manifest.find(">true/pm</dpiAware>")) << manifest;
  }
}

// The window program's main icon, which the shell and the taskbar show: one
// 32 x 32 image of 16 colours, the picture the window shows too.
TEST(WindowsProgram, WindowProgramHasItsIcon) {
#ifdef RPK_NO_WINDOW_PROGRAM
  GTEST_SKIP() << "built without the window program";
#endif
  const HMODULE module =
      ::LoadLibraryExW(Program("rpk2kvd.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, module);
  const HRSRC found = ::FindResourceW(module, L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(nullptr, found);
  const auto* bytes = static_cast<const BYTE*>(::LockResource(::LoadResource(module, found)));
  const std::basic_string<BYTE> group(bytes, ::SizeofResource(module, found));
  ::FreeLibrary(module);
  // The directory: reserved, type 1 (icon), one entry of width, height and
  // colour count.
  ASSERT_GE(group.size(), 6u + 14u);
  EXPECT_EQ(1, group[2] | group[3] << 8);
  EXPECT_EQ(1, group[4] | group[5] << 8);
  EXPECT_EQ(32, group[6]);
  EXPECT_EQ(32, group[7]);
  EXPECT_EQ(16, group[8]);
}

}  // namespace
