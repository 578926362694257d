# What `cmake --install` puts where, and the release packages that
# `cmake --build BUILD --target package` makes from it, with SHA256SUMS beside them:
# on Linux splyx-VERSION-linux-ARCH.tar.gz and a .deb, for Windows
# splyx-VERSION-windows-ARCH.zip.
include(GNUInstallDirs)

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" splyx_architecture)
if(splyx_architecture MATCHES "^(amd64|x64)$")
  set(splyx_architecture x86_64)
endif()

if(WIN32)
  # Everything side by side in one folder, as a Windows program is unpacked; the manual as
  # text, since Windows has no man.
  install(TARGETS splyx RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  find_program(SPLYX_GROFF groff)
  if(SPLYX_GROFF)
    set(manual_text ${PROJECT_BINARY_DIR}/splyx.txt)
    add_custom_command(
      OUTPUT ${manual_text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${SPLYX_GROFF} -DINPUT=${PROJECT_SOURCE_DIR}/doc/splyx.1
              -DOUTPUT=${manual_text} -DCRLF=ON -P ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/doc/splyx.1 ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
      COMMENT "Rendering the manual as text")
    add_custom_target(manual_text ALL DEPENDS ${manual_text})
    install(FILES ${manual_text} DESTINATION .)
  else()
    message(WARNING "groff not found: the package will lack the manual (splyx.txt)")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME splyx-${PROJECT_VERSION}-windows-${splyx_architecture})
else()
  install(TARGETS splyx EXPORT splyxTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # find_package(splyx): the program as splyx::splyx, and splyx_add_output.
  include(CMakePackageConfigHelpers)
  set(splyx_package_dir lib/cmake/splyx)
  install(EXPORT splyxTargets NAMESPACE splyx:: DESTINATION ${splyx_package_dir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/splyxConfigVersion.cmake
                                   COMPATIBILITY SameMinorVersion)
  install(FILES cmake/splyxConfig.cmake ${PROJECT_BINARY_DIR}/splyxConfigVersion.cmake
          DESTINATION ${splyx_package_dir})
  install(FILES doc/splyx.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Where each shell looks for completions under the prefix; relative paths are taken from it.
  # STRING, not PATH: CMake makes a relative PATH given with -D absolute, from the folder it
  # runs in, so that the completion would go there and not under the prefix.
  set(SPLYX_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
      CACHE STRING "Where the bash completion is installed (relative: under the prefix)")
  set(SPLYX_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/site-functions
      CACHE STRING "Where the zsh completion is installed (relative: under the prefix)")
  set(SPLYX_FISH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
      CACHE STRING "Where the fish completion is installed (relative: under the prefix)")
  # A component of their own, which installs without a build.
  install(FILES completions/splyx.bash DESTINATION ${SPLYX_BASH_COMPLETION_DIR} RENAME splyx
          COMPONENT completions)
  install(FILES completions/_splyx DESTINATION ${SPLYX_ZSH_COMPLETION_DIR} COMPONENT completions)
  install(FILES completions/splyx.fish DESTINATION ${SPLYX_FISH_COMPLETION_DIR}
          COMPONENT completions)
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGE_FILE_NAME splyx-${PROJECT_VERSION}-linux-${splyx_architecture})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  # The library versions the program needs, from dpkg-shlibdeps (package dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_PACKAGE_NAME splyx)
set(CPACK_PACKAGE_VENDOR "the splyx developers")
set(CPACK_PACKAGE_CONTACT "the splyx developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "joins text files, carrying out include, date and macro directives in them")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/write_checksums.cmake)
include(CPack)
