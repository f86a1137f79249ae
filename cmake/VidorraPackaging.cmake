# Installation and the Debian package.
#   <prefix>/lib/vidorra/    the run folder: the program, the tools, the effects, their
#                            thumbnails, the skin, the icon, the face cascade and the
#                            face model with its licence
#   <prefix>/bin/vidorra     a launcher that starts the program in its run folder, and
#                            vidorra-render and vidorra-pack launchers for the tools
#   <prefix>/share/applications/vidorra.desktop, the icon in the hicolor theme and the
#   AppStream description in share/metainfo (software centres list the program from it)
# An installed program cannot write beside itself, so its settings go to the XDG config folder.
set(VIDORRA_INSTALL_RUN_DIR lib/vidorra)

install(TARGETS vidorra vidorra-pack vidorra-render RUNTIME DESTINATION ${VIDORRA_INSTALL_RUN_DIR})
install(TARGETS vidorra_media LIBRARY DESTINATION ${VIDORRA_INSTALL_RUN_DIR})
install(DIRECTORY ${VIDORRA_RUN_DIR}/Effects ${VIDORRA_RUN_DIR}/EffectsBmps ${VIDORRA_RUN_DIR}/skin
  DESTINATION ${VIDORRA_INSTALL_RUN_DIR})
install(FILES ${VIDORRA_RUN_DIR}/vidorra.png DESTINATION ${VIDORRA_INSTALL_RUN_DIR})
if(VIDORRA_CASCADE_SOURCE)
  install(FILES ${VIDORRA_CASCADE_SOURCE} DESTINATION ${VIDORRA_INSTALL_RUN_DIR})
endif()
# The neural face finder's model with its licence (Apache-2.0), beside the program.
if(VIDORRA_FACE_MODEL_SOURCE)
  get_filename_component(face_model_name ${VIDORRA_FACE_MODEL_SOURCE} NAME)
  install(FILES ${VIDORRA_RUN_DIR}/${face_model_name} ${VIDORRA_RUN_DIR}/${face_model_name}.LICENSE
    DESTINATION ${VIDORRA_INSTALL_RUN_DIR})
endif()
install(PROGRAMS ${CMAKE_SOURCE_DIR}/content/desktop/vidorra.sh DESTINATION bin RENAME vidorra)
foreach(tool vidorra-render vidorra-pack)
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/content/desktop/vidorra-tool.sh DESTINATION bin RENAME ${tool})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/content/desktop/vidorra.desktop DESTINATION share/applications)
install(FILES ${VIDORRA_RUN_DIR}/vidorra.png DESTINATION share/icons/hicolor/256x256/apps)
set(VIDORRA_RELEASE_DATE "2026-12-16")
set(VIDORRA_METAINFO ${CMAKE_BINARY_DIR}/example.velorin.vidorra.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/content/desktop/vidorra.metainfo.xml.in ${VIDORRA_METAINFO} @ONLY)
install(FILES ${VIDORRA_METAINFO} DESTINATION share/metainfo)

# The desktop entry and the AppStream file as the desktop's own tools read them.
if(VIDORRA_BUILD_TESTS)
  add_test(NAME desktop_entry_validates
    COMMAND desktop-file-validate ${CMAKE_SOURCE_DIR}/content/desktop/vidorra.desktop)
  # appstreamcli fails on errors and warnings; it notes (I:) that the id's first part,
  # "example", is no known top-level domain.
  add_test(NAME desktop_metainfo_validates COMMAND appstreamcli validate --no-net ${VIDORRA_METAINFO})
  set_tests_properties(desktop_entry_validates desktop_metainfo_validates PROPERTIES LABELS desktop)
  # desktop-file-validate ends with status 0 on warnings and hints too: any remark fails.
  set_tests_properties(desktop_entry_validates PROPERTIES FAIL_REGULAR_EXPRESSION ".")
endif()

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
# named here. Recommended: Qt's Wayland plugin (without it a Wayland session falls back to
# its X server), PipeWire's daemon and configuration (the shared camera and PipeWire cameras;
# libpipewire alone only suggests them) and the opener of files and folders.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
# The portal's file chooser on Wayland desktops (app/DesktopDialogs).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, pipewire, xdg-utils, qt6-xdgdesktopportal-platformtheme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-desktop-portal, v4l2loopback-dkms")
include(CPack)
