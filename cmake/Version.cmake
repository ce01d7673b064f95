# The program's version, and its version information, described once. The
# root CMakeLists.txt includes this file before project(), which takes
# RPK_VERSION as the project version: from there it reaches the version
# resources, --version, the manual pages and both packages' names.
#
# rpk_embed_version(<target>) puts the version information block into an
# executable (the section the version reader looks for) and gives the target
# the generated header "rpk_version.h", whose rpk_version::k<Name> constants
# hold the string entries below as UTF-8, such as rpk_version::kFileVersion.
#
# On Linux the generator (platform/VersionInfoGen.cpp) runs on the build
# machine and writes the block as an ELF section. For Windows, CMake itself
# writes a resource script for windres (RT_VERSION, with the application
# manifest beside it), so nothing of the build runs under Wine.

set(RPK_VERSION 1.3.1.6)

set(RPK_VERSION_DESCRIPTION [=[
# Version information of the program's executables.
[fixed]
FileVersion=@CMAKE_PROJECT_VERSION@
ProductVersion=@CMAKE_PROJECT_VERSION@
[translation]
# Japanese, code page 932
Language=0411
CodePage=03A4
[strings]
Comments=
CompanyName=rpk2kvd developers
FileDescription=
FileVersion=@CMAKE_PROJECT_VERSION@
InternalName=
LegalCopyright=Copyright (C) rpk2kvd developers
LegalTrademarks=
OriginalFilename=
PrivateBuild=
ProductName=
ProductVersion=1.0.0.0
SpecialBuild=
]=])

# Defines the object library rpk_version_resource from the description; called
# once, from the directory that builds the generator.
function(rpk_add_version_resource generator)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/version)
  file(CONFIGURE OUTPUT ${dir}/version.txt CONTENT "${RPK_VERSION_DESCRIPTION}" @ONLY)
  add_custom_command(
    OUTPUT ${dir}/rpk_version_block.cpp ${dir}/rpk_version.h
    COMMAND ${generator} ${dir}/version.txt ${dir}/rpk_version_block.cpp ${dir}/rpk_version.h
    DEPENDS ${generator} ${dir}/version.txt
    COMMENT "Generating the version information block"
    VERBATIM)
  # An object library, so that the block's object file is always linked in:
  # from a static library the linker would drop it, as nothing refers to it.
  add_library(rpk_version_resource OBJECT ${dir}/rpk_version_block.cpp ${dir}/rpk_version.h)
  target_link_libraries(rpk_version_resource PRIVATE rpk_warnings)
  target_include_directories(rpk_version_resource PUBLIC ${dir})
endfunction()

# The description's entries: RPK_VD_<section>_<Name> set in the caller, and
# RPK_VD_strings, the names of [strings] in order.
macro(rpk_read_version_description)
  string(CONFIGURE "${RPK_VERSION_DESCRIPTION}" _rpk_text @ONLY)
  string(REPLACE ";" "\\;" _rpk_text "${_rpk_text}")
  string(REPLACE "\n" ";" _rpk_lines "${_rpk_text}")
  set(_rpk_section "")
  set(RPK_VD_strings "")
  foreach(_rpk_line IN LISTS _rpk_lines)
    if(_rpk_line MATCHES "^#" OR _rpk_line STREQUAL "")
      continue()
    elseif(_rpk_line MATCHES "^\\[(.*)\\]$")
      set(_rpk_section "${CMAKE_MATCH_1}")
    elseif(_rpk_line MATCHES "^([^=]+)=(.*)$")
      set(RPK_VD_${_rpk_section}_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
      if(_rpk_section STREQUAL "strings")
        list(APPEND RPK_VD_strings "${CMAKE_MATCH_1}")
      endif()
    else()
      message(FATAL_ERROR "version description: expected Name=Value: ${_rpk_line}")
    endif()
  endforeach()
endmacro()

# A C++ string literal of `text` (UTF-8 bytes kept).
function(rpk_quote out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# A resource-script string literal: a double quote is written twice there.
function(rpk_rc_quote out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Windows: the object library rpk_version_resource holds the compiled
# resource script (version information and manifest) and gives its users the
# same "rpk_version.h" as the generator does.
function(rpk_add_windows_version_resource)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/version)
  rpk_read_version_description()
  string(REPLACE "." "," file_version "${RPK_VD_fixed_FileVersion}")
  string(REPLACE "." "," product_version "${RPK_VD_fixed_ProductVersion}")
  math(EXPR language "0x${RPK_VD_translation_Language}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR code_page "0x${RPK_VD_translation_CodePage}")
  set(values "")
  set(constants "")
  foreach(name IN LISTS RPK_VD_strings)
    rpk_rc_quote(value "${RPK_VD_strings_${name}}")
    string(APPEND values "      VALUE \"${name}\", ${value}\n")
    rpk_quote(value "${RPK_VD_strings_${name}}")
    string(APPEND constants "inline constexpr char k${name}[] = ${value};\n")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/platform/rpk2kvd.manifest.in ${dir}/rpk2kvd.manifest @ONLY)
  rpk_rc_quote(manifest "${dir}/rpk2kvd.manifest")
  file(CONFIGURE OUTPUT ${dir}/version.rc @ONLY CONTENT [=[
// Generated from the version description (cmake/Version.cmake); do not edit.
#pragma code_page(65001)
1 VERSIONINFO
FILEVERSION @file_version@
PRODUCTVERSION @product_version@
FILEFLAGSMASK 0x3F
FILEFLAGS 0x0
FILEOS 0x40004
FILETYPE 0x1
FILESUBTYPE 0x0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "@RPK_VD_translation_Language@@RPK_VD_translation_CodePage@"
    BEGIN
@values@    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", @language@, @code_page@
  END
END

// The application manifest (RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID).
1 24 @manifest@
]=])
  file(CONFIGURE OUTPUT ${dir}/rpk_version.h @ONLY CONTENT [=[
// Generated from the version description (cmake/Version.cmake); do not edit.
// The texts of the program's version information block, as UTF-8.
#pragma once

namespace rpk_version {

@constants@
}  // namespace rpk_version
]=])
  add_library(rpk_version_resource OBJECT ${dir}/version.rc ${dir}/rpk_version.h)
  target_link_libraries(rpk_version_resource PRIVATE rpk_warnings)
  set_source_files_properties(${dir}/version.rc PROPERTIES OBJECT_DEPENDS ${dir}/rpk2kvd.manifest)
  target_include_directories(rpk_version_resource PUBLIC ${dir})
endfunction()

function(rpk_embed_version target)
  target_link_libraries(${target} PRIVATE rpk_version_resource)
endfunction()
