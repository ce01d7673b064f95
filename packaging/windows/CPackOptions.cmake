# Settings of one CPack generator (CPACK_PROJECT_CONFIG_FILE): the zip holds
# the folder rpk2kvd-VERSION; the installer takes the files as they are.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/${CPACK_RPK_FOLDER}")
endif()
