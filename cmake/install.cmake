# What `cmake --install` puts beside the targets, which install themselves:
# the CMake package (find_package(lumbrel) gives lumbrel::lumbrel; for Tcl 9,
# find_package(tcl9lumbrel) gives tcl9lumbrel::lumbrel), the pkg-config file
# and the manual pages. The header and the pages serve both builds.
include(CMakePackageConfigHelpers)

set(LUMBREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${LUMBREL_NAME})
install(EXPORT lumbrel-targets NAMESPACE ${LUMBREL_NAME}:: FILE ${LUMBREL_NAME}-targets.cmake
  DESTINATION ${LUMBREL_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/lumbrel-config.cmake.in
  ${PROJECT_BINARY_DIR}/${LUMBREL_NAME}-config.cmake INSTALL_DESTINATION ${LUMBREL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/${LUMBREL_NAME}-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/${LUMBREL_NAME}-config.cmake
  ${PROJECT_BINARY_DIR}/${LUMBREL_NAME}-config-version.cmake DESTINATION ${LUMBREL_CMAKE_DIR})

# The pkg-config file names the prefix, which `cmake --install --prefix` may
# still change: everything else is filled in now, the prefix when installing.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(pc_prefix "@pc_prefix@")
set(pc ${PROJECT_BINARY_DIR}/${LUMBREL_NAME}.pc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/lumbrel.pc.in ${pc}.in @ONLY)
install(CODE "
  set(pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${pc}.in\" \"${pc}\" @ONLY)
")
install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/man/lumbrel.n DESTINATION ${CMAKE_INSTALL_MANDIR}/mann)
install(FILES ${PROJECT_SOURCE_DIR}/man/lumbrel.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
