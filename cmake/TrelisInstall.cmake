# What `cmake --install` puts on the target system: the three deliverables and what programs
# built against the library need. The stand-ins of platform/, the tools and the tests are never
# installed. The Debian packages (debian/) split this tree into one package per deliverable.

# The library: the real file and its SONAME link in the library directory; the development link
# libtrelis_scene_boxctl.so goes with the header.
install(TARGETS trelis_scene_boxctl
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  NAMELINK_COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/trelis2-scene-boxctl-plugin/include/trelis_scene_boxctl.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development)
# The library's manual page, section 3 (the fourteen functions and the header's inline one), and
# a link page for each name.
file(GLOB boxctl_man3 CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/trelis2-scene-boxctl-plugin/man/man3/*.3)
install(FILES ${boxctl_man3}
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT Development)
configure_file(${PROJECT_SOURCE_DIR}/trelis2-scene-boxctl-plugin/trelis-scene-boxctl.pc.in
  ${PROJECT_BINARY_DIR}/trelis-scene-boxctl.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/trelis-scene-boxctl.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)

# The plug-in: loaded by the plug-in manager host by its SONAME from the library directory, so
# no development link.
if(TARGET trelis_scene_boxctl_plugin)
  install(TARGETS trelis_scene_boxctl_plugin
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
endif()

# The program itself is installed into sbin by trelis2-halvo-tool/CMakeLists.txt; its manual
# page goes with it.
if(TARGET trelis2-halvo-tool)
  install(FILES ${PROJECT_SOURCE_DIR}/trelis2-halvo-tool/trelis2-halvo-tool.8
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
endif()
