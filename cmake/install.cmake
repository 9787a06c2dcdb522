# What `cmake --install` puts under the prefix: the engine's libraries and public headers, the
# two programs, a CMake package (find_package(Lumivex)), a pkg-config file, and the desktop
# integration (desktop entry, icon, thumbnailer, man pages).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LUMIVEX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/lumivex)
set(LUMIVEX_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lumivex)

set(LUMIVEX_EXPORTED lumivex_platform lumivex_model lumivex_codecs lumivex_io lumivex_mview)
foreach(t ${LUMIVEX_EXPORTED})
  string(REPLACE "lumivex_" "" short ${t})
  set_target_properties(${t} PROPERTIES EXPORT_NAME ${short})
endforeach()
install(TARGETS ${LUMIVEX_EXPORTED} EXPORT LumivexTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${LUMIVEX_INSTALL_INCLUDEDIR})
install(EXPORT LumivexTargets NAMESPACE Lumivex:: DESTINATION ${LUMIVEX_CMAKEDIR})

# Public headers keep their folders, so that "io/lumivex_io.h" reads the same inside and outside
# the tree. The codecs' own headers stay private: only the codec interface the engine exposes.
foreach(dir platform platform/proc model model/params model/container io mview mview/store)
  file(GLOB hdrs ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  install(FILES ${hdrs} DESTINATION ${LUMIVEX_INSTALL_INCLUDEDIR}/${dir})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/codecs/codec_api.h DESTINATION ${LUMIVEX_INSTALL_INCLUDEDIR}/codecs)

# Optional libraries the codecs found (recorded by their folders as "PREFIX|modules").
get_property(LUMIVEX_PKG_MODULES GLOBAL PROPERTY LUMIVEX_PKG_MODULES)
set(LUMIVEX_CONFIG_EXTRA "")
set(LUMIVEX_PC_EXTRA "")
foreach(entry ${LUMIVEX_PKG_MODULES})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 pfx)
  list(GET parts 1 mods)
  string(APPEND LUMIVEX_CONFIG_EXTRA "pkg_check_modules(${pfx} REQUIRED QUIET IMPORTED_TARGET ${mods})\n")
  string(APPEND LUMIVEX_PC_EXTRA " ${mods}")
endforeach()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/LumivexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/LumivexConfig.cmake INSTALL_DESTINATION ${LUMIVEX_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LumivexConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/LumivexConfig.cmake ${PROJECT_BINARY_DIR}/LumivexConfigVersion.cmake
        DESTINATION ${LUMIVEX_CMAKEDIR})

file(RELATIVE_PATH LUMIVEX_PC_UP "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
configure_file(${PROJECT_SOURCE_DIR}/cmake/lumivex.pc.in ${PROJECT_BINARY_DIR}/lumivex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lumivex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET lumivex)
  install(TARGETS lumivex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/share/lumivex.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
  install(FILES ${PROJECT_SOURCE_DIR}/share/lumivex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/share/lumivex-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME lumivex.xml)
endif()
if(TARGET lumivexmview)
  install(TARGETS lumivexmview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/share/lumivexmview.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/share/lumivexmview.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/share/lumivexmview.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET lumivex_qimageformat)
  # Debian's Qt looks in <libdir>/qt6/plugins, which this is when the prefix is /usr.
  set(LUMIVEX_QT_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/qt6/plugins CACHE STRING "Qt plug-in folder under the prefix")
  install(TARGETS lumivex_qimageformat LIBRARY DESTINATION ${LUMIVEX_QT_PLUGIN_DIR}/imageformats)
endif()
