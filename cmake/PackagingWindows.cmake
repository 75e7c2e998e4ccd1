# The Windows packages: `cmake --build --preset windows --target package`
# makes tamberlo-<version>-win64.zip (tamberlo.exe, tamberlo-cli.exe, a
# short README.txt and the licences, unzipped anywhere) and
# tamberlo-<version>-win64-setup.exe, an installer made from
# cmake/NSIS.template.in (per user or for all users, a Start-menu entry,
# tamberlo-cli optionally on PATH, an uninstaller in Apps & features).
configure_file(${PROJECT_SOURCE_DIR}/dist/README-windows.txt ${PROJECT_BINARY_DIR}/dist/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/dist/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licences RENAME tamberlo-LICENSE.txt)
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/cmake/TamberloPackage.cmake)
install(DIRECTORY ${TAMBERLO_WINDOWS_LIBRARIES}/share/licences/ DESTINATION licences)
# The compiler's runtime linked in: GCC's (with its runtime exception) and
# MinGW-w64's, winpthreads among them.
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licences RENAME gcc-runtime-copyright.txt)
install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright DESTINATION licences
        RENAME mingw-w64-runtime-copyright.txt)
# zlib, for the bank's CRC-32: Debian's own MinGW-w64 build of it.
install(FILES /usr/share/doc/libz-mingw-w64-dev/copyright DESTINATION licences RENAME zlib-copyright.txt)

find_program(TAMBERLO_MAKENSIS makensis REQUIRED)
set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_NAME tamberlo)
set(CPACK_PACKAGE_VENDOR "The Tamberlo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tamberlo-${PROJECT_VERSION}-win64)
set(TAMBERLO_INSTALLER_NAME ${CPACK_PACKAGE_FILE_NAME}-setup)
file(APPEND ${TAMBERLO_RELEASE_FILE} "zip=${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}.zip\n"
                                     "installer=${PROJECT_BINARY_DIR}/${TAMBERLO_INSTALLER_NAME}.exe\n")
set(CPACK_STRIP_FILES ON)
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
set(CPACK_NSIS_EXECUTABLE ${TAMBERLO_MAKENSIS})
set(CPACK_NSIS_MUI_ICON ${PROJECT_BINARY_DIR}/app/win32/tamberlo.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_BINARY_DIR}/app/win32/tamberlo.ico)
# The licence page shows every licence that applies to what is installed:
# Tamberlo's MIT, and the GNU GPL 3 under which tamberlo-speak.exe, which
# links eSpeak NG, is distributed.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TAMBERLO_MIT_LICENCE)
file(READ ${TAMBERLO_WINDOWS_LIBRARIES}/share/licences/espeak-ng-COPYING.txt TAMBERLO_GPL_LICENCE)
configure_file(${PROJECT_SOURCE_DIR}/dist/installer-licences.txt.in ${PROJECT_BINARY_DIR}/dist/installer-licences.txt
               @ONLY NEWLINE_STYLE CRLF)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_BINARY_DIR}/dist/installer-licences.txt)
file(APPEND ${TAMBERLO_RELEASE_FILE} "installer_licences=${PROJECT_BINARY_DIR}/dist/installer-licences.txt\n")
# The installer and uninstaller carry tamberlo-path.exe to change PATH and
# run it from their temporary folder; it is not one of the programs installed.
get_target_property(_path_program_dir tamberlo-path BINARY_DIR)
set(CPACK_NSIS_TAMBERLO_PATH_PROGRAM ${_path_program_dir}/tamberlo-path.exe)
# The installer's own name, set for the NSIS generator alone.
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackWindowsOptions.cmake.in ${PROJECT_BINARY_DIR}/CPackWindowsOptions.cmake
               @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackWindowsOptions.cmake)
include(CPack)
