# Version information: the block builder, the build-time generator and the
# version-information functions.
add_library(rpk_version_block STATIC VersionInfoBlock.cpp)
target_link_libraries(rpk_version_block PRIVATE rpk_warnings)
target_include_directories(rpk_version_block PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

if(WIN32)
  # The system's own functions (version.dll); the resource comes from windres.
  add_library(rpk_version_info STATIC VersionInfoWin32.cpp)
  target_link_libraries(rpk_version_info PRIVATE rpk_warnings)
  target_link_libraries(rpk_version_info PUBLIC version)
  rpk_add_windows_version_resource()
else()
  # The stand-in: the block lives in an ELF section.
  add_library(rpk_version_info STATIC VersionInfoPosix.cpp VersionInfoElf.cpp)
  target_link_libraries(rpk_version_info PRIVATE rpk_warnings)

  add_executable(rpk_version_gen VersionInfoGen.cpp)
  target_link_libraries(rpk_version_gen PRIVATE rpk_warnings)
  target_link_libraries(rpk_version_gen PRIVATE rpk_version_block)
  # A build tool, not one of the programs in bin/.
  set_target_properties(rpk_version_gen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

  rpk_add_version_resource(rpk_version_gen)
endif()
target_include_directories(rpk_version_info PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
