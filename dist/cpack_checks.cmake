# Read by cpack before it packages: the binary looks for its data where this build's
# configuration said, so only a build configured for the package's layout makes a working .deb.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT CPACK_SNOWHAUL_INSTALL_PREFIX STREQUAL "/usr" OR NOT CPACK_SNOWHAUL_INSTALL_GAMES)
    message(FATAL_ERROR "the .deb is made from a build configured with "
            "-DCMAKE_INSTALL_PREFIX=/usr -DSNOWHAUL_INSTALL_GAMES=ON (this one: "
            "CMAKE_INSTALL_PREFIX=${CPACK_SNOWHAUL_INSTALL_PREFIX}, "
            "SNOWHAUL_INSTALL_GAMES=${CPACK_SNOWHAUL_INSTALL_GAMES})")
  endif()
endif()
