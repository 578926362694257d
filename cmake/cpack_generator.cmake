# Read by CPack for each package generator. The .deb takes the components that every install
# has and the Debian ones, not those that it carries in a form of its own; the .tar.gz takes
# the program linked statically in place of the one that needs the system's C library.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${CPACK_SPLYX_DEB_PROJECTS})
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${CPACK_SPLYX_TGZ_PROJECTS})
endif()
