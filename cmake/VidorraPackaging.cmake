# Installation and the Debian package.
#   <prefix>/lib/vidorra/    the run folder: the program, the tools, the effects, their
#                            thumbnails, the skin, the icon and the face cascade
#   <prefix>/bin/vidorra     a launcher that starts the program in its run folder
#   <prefix>/share/applications/vidorra.desktop and the icon in the hicolor theme
# An installed program cannot write beside itself, so its settings go to the XDG config folder.
set(VIDORRA_INSTALL_RUN_DIR lib/vidorra)

install(TARGETS vidorra vidorra-pack vidorra-render RUNTIME DESTINATION ${VIDORRA_INSTALL_RUN_DIR})
install(DIRECTORY ${VIDORRA_RUN_DIR}/Effects ${VIDORRA_RUN_DIR}/EffectsBmps ${VIDORRA_RUN_DIR}/skin
  DESTINATION ${VIDORRA_INSTALL_RUN_DIR})
install(FILES ${VIDORRA_RUN_DIR}/vidorra.png DESTINATION ${VIDORRA_INSTALL_RUN_DIR})
if(VIDORRA_CASCADE_SOURCE)
  install(FILES ${VIDORRA_CASCADE_SOURCE} DESTINATION ${VIDORRA_INSTALL_RUN_DIR})
endif()
install(PROGRAMS ${CMAKE_SOURCE_DIR}/content/desktop/vidorra.sh DESTINATION bin RENAME vidorra)
install(FILES ${CMAKE_SOURCE_DIR}/content/desktop/vidorra.desktop DESTINATION share/applications)
install(FILES ${VIDORRA_RUN_DIR}/vidorra.png DESTINATION share/icons/hicolor/256x256/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vidorra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vidorra")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "webcam studio with live effects, painting and recording")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Vidorra shows a webcam's live picture and lays live effects over it: animated overlays, "
  "distortions, colour filters, scenes, and masks and accessories that follow the face. "
  "It paints on the picture, records it with the microphone's sound and saves snapshots.")
set(CPACK_PACKAGE_CONTACT "Vidorra developers <vidorra@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The shared libraries the programs link (Qt, OpenCV, FFmpeg, ALSA, libv4l, libpng) come from
# dpkg-shlibdeps; Qt's X11 platform plugin and the fonts are loaded at run time, so they are
# named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
# The portal's file chooser on Wayland desktops (app/DesktopDialogs).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-xdgdesktopportal-platformtheme")
include(CPack)
