# The program's version information, described once. The file version is the
# project version of the root CMakeLists.txt; everything else is stated here.
#
# rpk_embed_version(<target>) puts the version information block into an
# executable (the section the version reader looks for) and gives the target
# the generated header "rpk_version.h", whose rpk_version::k<Name> constants
# hold the string entries below as UTF-8, such as rpk_version::kFileVersion.
#
# The generator (platform/VersionInfoGen.cpp) runs on the build machine.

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
  target_include_directories(rpk_version_resource PUBLIC ${dir})
endfunction()

function(rpk_embed_version target)
  target_link_libraries(${target} PRIVATE rpk_version_resource)
endfunction()
