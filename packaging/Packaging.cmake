# The Debian package (cpack -G DEB in the build folder): the program, the self-extractor stub when
# it is built, the designer's menu entry with its icon, the manual page and the package's
# documents. Run-time libraries come from dpkg-shlibdeps; Qt's platform plugins, zip and
# xdg-utils are started or loaded at run time and listed by hand.
include(GNUInstallDirs)
set(KORVEX_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KORVEX_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS korvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The windows library, which the program loads to show a window, is private to it.
install(TARGETS korvex_windows LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/korvex NAMELINK_SKIP)

# The stub is a static program, so it lives below lib/; the program looks for it in its data
# folder share/korvex, which holds a link to it.
foreach(stub sfx_tuni sfx_stub)
  if(TARGET ${stub})
    install(PROGRAMS $<TARGET_FILE:${stub}> DESTINATION ${CMAKE_INSTALL_LIBDIR}/korvex RENAME sfx_tuni.stb)
    file(MAKE_DIRECTORY ${KORVEX_PACKAGING_OUT})
    file(CREATE_LINK ../../${CMAKE_INSTALL_LIBDIR}/korvex/sfx_tuni.stb ${KORVEX_PACKAGING_OUT}/sfx_tuni.stb SYMBOLIC)
    install(FILES ${KORVEX_PACKAGING_OUT}/sfx_tuni.stb DESTINATION ${CMAKE_INSTALL_DATADIR}/korvex)
    install(FILES ${KORVEX_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            RENAME korvex)
    break()
  endif()
endforeach()

install(FILES ${KORVEX_PACKAGING_DIR}/korvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KORVEX_PACKAGING_DIR}/korvex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian wants the manual page and the changelog compressed, without a time stamp inside.
set(korvex_gzipped)
foreach(pair "korvex.1|korvex.1.gz" "changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 packed)
  # Both carry the project version.
  configure_file(${KORVEX_PACKAGING_DIR}/${source} ${KORVEX_PACKAGING_OUT}/${source} @ONLY)
  add_custom_command(OUTPUT ${KORVEX_PACKAGING_OUT}/${packed}
    COMMAND gzip -9n -c ${KORVEX_PACKAGING_OUT}/${source} > ${KORVEX_PACKAGING_OUT}/${packed}
    DEPENDS ${KORVEX_PACKAGING_OUT}/${source} VERBATIM)
  list(APPEND korvex_gzipped ${KORVEX_PACKAGING_OUT}/${packed})
endforeach()
add_custom_target(korvex_package_files ALL DEPENDS ${korvex_gzipped})
install(FILES ${KORVEX_PACKAGING_OUT}/korvex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KORVEX_PACKAGING_OUT}/changelog.gz ${KORVEX_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvex)

set(CPACK_PACKAGE_NAME korvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Korvex developers <korvex@korvex.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "setup designer, installer and uninstaller in one program")
# The summary is the synopsis line; this is the extended description under it.
set(CPACK_PACKAGE_DESCRIPTION "Korvex designs the installation of an application (what is copied where, menu
entries, desktop shortcuts, licence and readme) and makes distributions of it:
a ZIP archive, a self-extracting executable or disk-sized folders.
.
Copied into a distribution as Setup.exe it is the installer, in a window or
unattended with an answer file; left in the installed folder it is the
uninstaller.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvex.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The platform plugins (X11, Wayland, offscreen) are loaded at run time, and copied into the
# runtime of every distribution the program makes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, zip, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
