# The Windows zip: `cmake --build --preset windows --target package` makes
# tamberlo-<version>-win64.zip with tamberlo.exe, tamberlo-cli.exe and a
# short README.txt.
configure_file(${PROJECT_SOURCE_DIR}/dist/README-windows.txt ${PROJECT_BINARY_DIR}/dist/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/dist/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tamberlo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tamberlo-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
