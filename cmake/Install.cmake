include(CMakePackageConfigHelpers)

install(TARGETS folivant EXPORT folivantTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The notice of the Roboto fonts embedded in the library, beside it.
install(FILES ${FOLIVANT_ROBOTO_LICENSE}
  DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME libfolivant.Roboto-COPYRIGHT)
if(EXISTS /usr/share/common-licenses/Apache-2.0)
  install(FILES /usr/share/common-licenses/Apache-2.0
    DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME libfolivant.Roboto-LICENSE-Apache-2.0)
endif()
# The notices of the glyph name lists and encodings built into the library.
install(FILES ${FOLIVANT_AGL_LICENSE}
  DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME libfolivant.AGL-COPYRIGHT)
install(FILES ${FOLIVANT_ENCODINGS_LICENSE}
  DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME libfolivant.xfonts-encodings-COPYRIGHT)
# The notice of the predefined CMaps built into the library.
install(FILES ${FOLIVANT_CMAP_LICENSE}
  DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME libfolivant.CMaps-COPYRIGHT)
# The notice of the fonts whose metrics give the standard fonts' widths.
install(FILES ${FOLIVANT_URW_LICENSE}
  DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME libfolivant.URW-base35-COPYRIGHT)

install(EXPORT folivantTargets
  NAMESPACE folivant::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/folivant)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/folivantConfig.cmake.in
  ${PROJECT_BINARY_DIR}/folivantConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/folivant)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/folivantConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/folivantConfig.cmake ${PROJECT_BINARY_DIR}/folivantConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/folivant)

# The .pc file finds its prefix relative to itself, so an installed tree can
# be moved (or installed with --prefix) and still be found.
file(RELATIVE_PATH FOLIVANT_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/folivant.pc.in ${PROJECT_BINARY_DIR}/folivant.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/folivant.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
