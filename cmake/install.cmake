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

# The same launchers for the build tree, <build>/bin/<program>: the program beside bin/, its files
# in assets/, so that a build starts from any folder as an installed tree does.
set(LV_INSTALLED_BIN_TO_PROGRAMS ${LV_BIN_TO_PROGRAMS})
set(LV_INSTALLED_BIN_TO_DATA ${LV_BIN_TO_DATA})
set(LV_BIN_TO_PROGRAMS ..)
set(LV_BIN_TO_DATA ../assets)
foreach(LV_PROGRAM ${LV_USER_PROGRAMS})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/launcher.sh.in ${CMAKE_BINARY_DIR}/bin/${LV_PROGRAM}
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(LV_BIN_TO_PROGRAMS ${LV_INSTALLED_BIN_TO_PROGRAMS})
set(LV_BIN_TO_DATA ${LV_INSTALLED_BIN_TO_DATA})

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
# CPack installs into its staging folder through the build's install script, which rewrites the
# build folder's install_manifest.txt with the package's paths. That file is what uninstalling a
# `cmake --install` reads: it is kept aside while the package is made and put back after.
set(LV_MANIFEST ${CMAKE_BINARY_DIR}/install_manifest.txt)
set(LV_MANIFEST_KEPT ${CMAKE_BINARY_DIR}/CPackFiles/install_manifest.kept)
file(WRITE ${CMAKE_BINARY_DIR}/CPackFiles/keep_manifest.cmake
  "file(REMOVE \"${LV_MANIFEST_KEPT}\")\n"
  "if(EXISTS \"${LV_MANIFEST}\")\n"
  "  file(COPY_FILE \"${LV_MANIFEST}\" \"${LV_MANIFEST_KEPT}\")\n"
  "endif()\n")
file(WRITE ${CMAKE_BINARY_DIR}/CPackFiles/restore_manifest.cmake
  "if(EXISTS \"${LV_MANIFEST_KEPT}\")\n"
  "  file(RENAME \"${LV_MANIFEST_KEPT}\" \"${LV_MANIFEST}\")\n"
  "else()\n"
  "  file(REMOVE \"${LV_MANIFEST}\")\n"
  "endif()\n")
set(CPACK_INSTALL_SCRIPTS ${CMAKE_BINARY_DIR}/CPackFiles/keep_manifest.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/CPackFiles/restore_manifest.cmake)
include(CPack)
