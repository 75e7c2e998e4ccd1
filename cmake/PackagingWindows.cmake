# The Windows zip: `cmake --build --preset windows --target package` makes
# tamberlo-<version>-win64.zip with tamberlo.exe, tamberlo-cli.exe, a short
# README.txt, and the licence of the program and of every library linked
# into it, with the Debian source packages they were built from.
configure_file(${PROJECT_SOURCE_DIR}/dist/README-windows.txt ${PROJECT_BINARY_DIR}/dist/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/dist/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licences RENAME tamberlo-LICENSE.txt)
install(DIRECTORY ${TAMBERLO_WINDOWS_LIBRARIES}/share/licences/ DESTINATION licences)
# The compiler's runtime linked in: GCC's (with its runtime exception) and
# MinGW-w64's, winpthreads among them.
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licences RENAME gcc-runtime-copyright.txt)
install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright DESTINATION licences
        RENAME mingw-w64-runtime-copyright.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tamberlo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tamberlo-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
