# Installing the two programs as a desktop program is installed, and the Debian package.
#
#   <prefix>/bin/lagoonview, terrainview           launchers: start the program in its data folder
#   <prefix>/libexec/lagoonview/lagoonview, ...    the programs
#   <prefix>/share/lagoonview/                     what they read: effect files and generated assets
#   <prefix>/share/applications/*.desktop          menu entries
#   <prefix>/share/icons/hicolor/*/apps/           the icon, made by the generator
#   <prefix>/share/doc/lagoonview/                 README.md and LICENSE
#
# The launchers find the rest relative to themselves, so the tree can be moved after installing.
include(GNUInstallDirs)

set(LV_USER_PROGRAMS lagoonview terrainview)
set(LV_PROGRAMS_DIR ${CMAKE_INSTALL_LIBEXECDIR}/lagoonview)
set(LV_DATA_DIR ${CMAKE_INSTALL_DATADIR}/lagoonview)

install(TARGETS ${LV_USER_PROGRAMS} RUNTIME DESTINATION ${LV_PROGRAMS_DIR})

file(RELATIVE_PATH LV_BIN_TO_PROGRAMS /root/${CMAKE_INSTALL_BINDIR} /root/${LV_PROGRAMS_DIR})
file(RELATIVE_PATH LV_BIN_TO_DATA /root/${CMAKE_INSTALL_BINDIR} /root/${LV_DATA_DIR})
foreach(LV_PROGRAM ${LV_USER_PROGRAMS})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/launcher.sh.in
    ${CMAKE_BINARY_DIR}/launchers/${LV_PROGRAM} @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/launchers/${LV_PROGRAM} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES packaging/${LV_PROGRAM}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()

install(DIRECTORY ${LV_ASSET_DIR}/ DESTINATION ${LV_DATA_DIR}
  FILES_MATCHING PATTERN "*.fx" PATTERN "*.x" PATTERN "*.bmp" PATTERN "*.dds" PATTERN "*.raw"
  PATTERN icons EXCLUDE)
install(DIRECTORY ${LV_ASSET_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lagoonview)

# ---- the Debian package: cpack -G DEB ---------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lagoonview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lagoonview developers")
set(CPACK_PACKAGE_CONTACT "The Lagoonview developers <lagoonview@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time 3D viewer of an island, its lagoon and the sky")
set(CPACK_PACKAGE_DESCRIPTION "Lagoonview flies you over an island with palm trees and an\n\
animated water surface that reflects the sky and the low sun; terrainview\n\
lets you walk on a height-mapped island under the same sky.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries the programs link come from dpkg-shlibdeps. OpenGL and EGL are not linked:
# libepoxy opens them at run time, where dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl1, libgl1")
# The overlay's font is matched by fontconfig; any scalable font does, this one is what we test with.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
include(CPack)
