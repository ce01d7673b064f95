# The Windows installer, run by CPack's External generator after it has
# staged the installation (what the zip holds) in CPACK_TEMPORARY_DIRECTORY.
# wixl comes from msitools; see rpk2kvd.wxs for what the package does.
find_program(WIXL wixl REQUIRED)
find_program(MSIBUILD msibuild REQUIRED)

set(stage "${CPACK_TEMPORARY_DIRECTORY}")
set(work "${CPACK_TOPLEVEL_DIRECTORY}/msi")
set(msi "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
# wixl takes only paths relative to its working folder.
file(COPY "${CPACK_RPK_ICON}" DESTINATION "${work}")
get_filename_component(icon "${CPACK_RPK_ICON}" NAME)
file(RELATIVE_PATH stage_from_work "${work}" "${stage}")
# wixl takes no text but ASCII from its command line: the Japanese name comes
# in an include file.
file(WRITE "${work}/title.wxi" "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<Include>
  <?define Title = \"${CPACK_RPK_TITLE}\"?>
</Include>
")

# libmsi converts the tables' texts with the code page of the language that
# WINDOWS_LANGUAGE names (else the build machine's, often 1252, which loses
# every Japanese text); and wixl leaves the database's own code page unset,
# so that Windows would read the texts in the installing system's code page.
# The import of _ForceCodepage then marks the tables as code page 932, and
# the summary's template gets the language wixl leaves at 1033.
set(ENV{WINDOWS_LANGUAGE} ja_JP)
execute_process(
  COMMAND "${WIXL}" --arch x64 -D "Version=${CPACK_RPK_FILE_VERSION}"
          -I .
          -D "StageDir=${stage_from_work}" -D "IconFile=${icon}"
          -o "${msi}" "${CPACK_RPK_WXS}"
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wixl failed (${status})")
endif()
set(programs "`File` = 'rpk2kvd.exe' OR `File` = 'rpk2kvd_cli.exe'")
file(WRITE "${work}/_ForceCodepage.idt" "\r\n\r\n932\t_ForceCodepage\r\n")
execute_process(
  # The programs carry the file version in the File table, as their version
  # resources do, so that Windows Installer compares versions, not dates
  # (their hashes stay: Windows Installer ignores a versioned file's hash).
  COMMAND "${MSIBUILD}" "${msi}" -i _ForceCodepage.idt
          -q "UPDATE `File` SET `Version` = '${CPACK_RPK_FILE_VERSION}' WHERE ${programs}"
          -s "${CPACK_RPK_TITLE} (rpk2kvd) ${CPACK_RPK_FILE_VERSION}" "${CPACK_PACKAGE_VENDOR}" "x64;1041"
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild failed (${status})")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${msi}")
