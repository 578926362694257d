# Read by CPack for each package generator. The .deb takes the components that every install
# has and the Debian ones, not those that it carries in a form of its own.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${CPACK_SPLYX_DEB_PROJECTS})
endif()
