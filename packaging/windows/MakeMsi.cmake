# The Windows installer, run by CPack's External generator after it has
# staged the installation (what the zip holds) in CPACK_TEMPORARY_DIRECTORY.
# wixl comes from msitools; see rpk2kvd.wxs for what the package does.
find_program(WIXL wixl REQUIRED)
find_program(MSIBUILD msibuild REQUIRED)
find_program(MSIINFO msiinfo REQUIRED)

set(stage "${CPACK_TEMPORARY_DIRECTORY}")
# The release test's older build takes a stage of its own.
if(CPACK_RPK_STAGE)
  set(stage "${CPACK_RPK_STAGE}")
endif()

# Windows Installer compares only the first three fields of ProductVersion
# (major and minor up to 255, build up to 65535), and our version has four:
# the third and fourth share the build field as c * 1000 + d, so any newer
# build of ours is a newer product (1.3.1.6 is 1.3.1006).
if(NOT CPACK_RPK_FILE_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "version ${CPACK_RPK_FILE_VERSION}: four numbers expected")
endif()
math(EXPR build "${CMAKE_MATCH_3} * 1000 + ${CMAKE_MATCH_4}")
if(CMAKE_MATCH_1 GREATER 255 OR CMAKE_MATCH_2 GREATER 255 OR CMAKE_MATCH_4 GREATER 999
   OR build GREATER 65535)
  message(FATAL_ERROR "version ${CPACK_RPK_FILE_VERSION} has no installer version: "
                      "a and b up to 255, d up to 999, c * 1000 + d up to 65535")
endif()
set(product_version "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${build}")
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
          -D "ProductVersion=${product_version}"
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
# What wixl cannot write, as tables of our own (dialogs/*.idt, read with CR
# LF as the format wants) and rows added to its tables:
# - the dialogs: a first page (with the AddToPath check box, ticked when the
#   feature is already chosen: on the command line or kept by an upgrade),
#   progress, and the end pages for success, cancel and failure; in
#   Japanese, in the UI font of Japanese Windows;
# - the PATH entry: the Environment table with its two actions, and the
#   condition that turns AddToPath on for ADDTOPATH=1 (set on the command
#   line, or by the search for the replaced installation's choice);
# - the guide's shortcut points at the file (wixl makes every shortcut an
#   advertised one), and the Start-menu folder goes on removal.
file(GLOB tables "${CMAKE_CURRENT_LIST_DIR}/dialogs/*.idt")
set(imports "")
foreach(table IN LISTS tables)
  get_filename_component(name "${table}" NAME)
  file(READ "${table}" text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${work}/${name}" "${text}")
  list(APPEND imports -i "${name}")
endforeach()
# The check box's property goes on to the installation itself, where the
# feature's condition reads it: a secure property (wixl takes no Secure
# attribute, and msibuild's queries cannot hold the list's ";").
execute_process(COMMAND "${MSIINFO}" export "${msi}" Property
  OUTPUT_VARIABLE properties RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT properties MATCHES "\nSecureCustomProperties\t")
  message(FATAL_ERROR "msiinfo export Property failed (${status})")
endif()
string(REGEX REPLACE "(\nSecureCustomProperties\t[^\r\n]*)" "\\1;ADDTOPATH" properties "${properties}")
string(REPLACE "\r\n" "\n" properties "${properties}")
string(REPLACE "\n" "\r\n" properties "${properties}")
file(WRITE "${work}/Property.idt" "${properties}")
list(APPEND imports -i Property.idt)
set(queries
  # The programs carry the file version in the File table, as their version
  # resources do, so that Windows Installer compares versions, not dates
  # (their hashes stay: Windows Installer ignores a versioned file's hash).
  "UPDATE `File` SET `Version` = '${CPACK_RPK_FILE_VERSION}' WHERE ${programs}"
  "UPDATE `Shortcut` SET `Target` = '[#guide_ja.html]' WHERE `Shortcut` = 'GuideShortcut'"
  "UPDATE `RemoveFile` SET `DirProperty` = 'MenuFolder' WHERE `FileKey` = 'MenuFolder'"
  "INSERT INTO `Property` (`Property`, `Value`) VALUES ('DefaultUIFont', 'DefaultFont')"
  "INSERT INTO `Property` (`Property`, `Value`) VALUES ('RPKVERSION', '${CPACK_RPK_FILE_VERSION}')"
  "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('SetAddToPath', 51, 'ADDTOPATH', '1')"
  "INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('SetAddToPath', '&AddToPath = 3', 1210)"
  "INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('WelcomeDlg', 'NOT Installed', 1230)"
  "INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('MaintenanceDlg', 'Installed AND NOT REMOVE', 1250)"
  "INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('ProgressDlg', 1280)"
  "INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('ExitDlg', -1)"
  "INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('UserExitDlg', -2)"
  "INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('FatalErrorDlg', -3)"
  "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
  "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)")
set(query_options "")
foreach(query IN LISTS queries)
  list(APPEND query_options -q "${query}")
endforeach()
execute_process(
  COMMAND "${MSIBUILD}" "${msi}" -i _ForceCodepage.idt ${imports} ${query_options}
          -s "${CPACK_RPK_TITLE} (rpk2kvd) ${CPACK_RPK_FILE_VERSION}" "${CPACK_PACKAGE_VENDOR}" "x64;1041"
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild failed (${status})")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${msi}")
