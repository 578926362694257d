# What `cmake --install` puts where, and the release packages that
# `cmake --build BUILD --target package` makes from it, with SHA256SUMS beside them:
# on Linux splyx-VERSION-linux-ARCH.tar.gz and a .deb, for Windows
# splyx-VERSION-windows-ARCH.zip and the Scoop and winget manifests for it.
include(GNUInstallDirs)
set(splyx_post_build_scripts)

# Who answers for the packages: the Maintainer of the .deb and the signer of its changelog.
# The project has no mail address of its own yet: the default is one that can reach nobody
# (.invalid is reserved for that), never someone else's; a release names a real one.
set(SPLYX_PACKAGE_MAINTAINER "splyx developers <developers@splyx.invalid>" CACHE STRING
    "The packages' maintainer, as NAME <ADDRESS>")

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" splyx_architecture)
if(splyx_architecture MATCHES "^(amd64|x64)$")
  set(splyx_architecture x86_64)
endif()

if(WIN32)
  # Everything side by side in one folder, as a Windows program is unpacked; the manual as
  # text, since Windows has no man, with CR LF line ends and a byte order mark for Notepad;
  # the PowerShell completion.
  install(TARGETS splyx RUNTIME DESTINATION .)
  # README.md (beyond ASCII: with a byte order mark), LICENSE and the PowerShell completion
  # (plain ASCII, which Windows PowerShell 5.1 reads in the ANSI code page) in CR LF.
  set(windows_texts)
  foreach(text README.md:ON LICENSE:OFF completions/splyx.ps1:OFF)
    string(REPLACE ":" ";" text ${text})
    list(GET text 0 name)
    list(GET text 1 bom)
    get_filename_component(file_name ${name} NAME)
    set(windows_text ${PROJECT_BINARY_DIR}/windows-texts/${file_name})
    add_custom_command(
      OUTPUT ${windows_text}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${name} -DOUTPUT=${windows_text}
              -DBOM=${bom} -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${name} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      COMMENT "Writing ${name} with Windows line ends")
    list(APPEND windows_texts ${windows_text})
  endforeach()
  add_custom_target(windows_texts ALL DEPENDS ${windows_texts})
  install(FILES ${windows_texts} DESTINATION .)
  find_program(SPLYX_GROFF groff)
  if(SPLYX_GROFF)
    set(manual_text ${PROJECT_BINARY_DIR}/splyx.txt)
    add_custom_command(
      OUTPUT ${manual_text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${SPLYX_GROFF} -DINPUT=${PROJECT_SOURCE_DIR}/doc/splyx.1
              -DOUTPUT=${manual_text} -DCRLF=ON -DBOM=ON
              -P ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/doc/splyx.1 ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
      COMMENT "Rendering the manual as text")
    add_custom_target(manual_text ALL DEPENDS ${manual_text})
    install(FILES ${manual_text} DESTINATION .)
  else()
    message(WARNING "groff not found: the package will lack the manual (splyx.txt)")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME splyx-${PROJECT_VERSION}-windows-${splyx_architecture})
  # Beside the .zip, manifests for Scoop and winget that install it from where a release
  # puts it. The project has no site of its own yet: the defaults are addresses that reach
  # nothing (.invalid is reserved for that); a release names real ones.
  set(SPLYX_RELEASE_URL "https://splyx.invalid/releases/@VERSION@" CACHE STRING
      "Where the release packages are published (@VERSION@ stands for the version)")
  set(SPLYX_HOMEPAGE "https://splyx.invalid/" CACHE STRING "The project's home page")
  set(CPACK_SPLYX_RELEASE_URL "${SPLYX_RELEASE_URL}")
  set(CPACK_SPLYX_HOMEPAGE "${SPLYX_HOMEPAGE}")
  set(CPACK_SPLYX_LICENCE MIT)
  set(CPACK_SPLYX_ARCHITECTURE ${splyx_architecture})
  set(splyx_post_build_scripts ${PROJECT_SOURCE_DIR}/cmake/write_windows_manifests.cmake)
else()
  # Components: the CMake package (Unspecified) and the bash and fish completions
  # (completions) go everywhere. The program (program) goes everywhere but the .tar.gz,
  # which carries the program linked statically (portable) in its place, under the same
  # name. `plain` holds what the Debian package carries in a form of its own, in `debian`
  # (installed only into the .deb): the manual compressed, the copyright file in place of
  # LICENSE, a changelog, and the zsh completion where Debian's zsh reads it.
  install(TARGETS splyx EXPORT splyxTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT program)
  if(TARGET splyx_portable)
    install(TARGETS splyx_portable RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT portable EXCLUDE_FROM_ALL)
  endif()
  # A stripped program keeps the compiler's version notes in .comment, which strip leaves.
  if(CMAKE_OBJCOPY)
    if(IS_ABSOLUTE ${CMAKE_INSTALL_BINDIR})
      set(installed_program "\$ENV{DESTDIR}${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:splyx>")
    else()
      set(installed_program
          "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:splyx>")
    endif()
    set(strip_comment "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND [[${CMAKE_OBJCOPY}]] --remove-section=.comment \"${installed_program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
    install(CODE "${strip_comment}" COMPONENT program)
    if(TARGET splyx_portable)
      install(CODE "${strip_comment}" COMPONENT portable EXCLUDE_FROM_ALL)
    endif()
  endif()
  # find_package(splyx): the program as splyx::splyx, and splyx_add_output.
  include(CMakePackageConfigHelpers)
  set(splyx_package_dir lib/cmake/splyx)
  install(EXPORT splyxTargets NAMESPACE splyx:: DESTINATION ${splyx_package_dir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/splyxConfigVersion.cmake
                                   COMPATIBILITY SameMinorVersion)
  install(FILES cmake/splyxConfig.cmake ${PROJECT_BINARY_DIR}/splyxConfigVersion.cmake
          DESTINATION ${splyx_package_dir})
  install(FILES doc/splyx.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT plain)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT plain)
  # Where each shell looks for completions under the prefix; relative paths are taken from it.
  # STRING, not PATH: CMake makes a relative PATH given with -D absolute, from the folder it
  # runs in, so that the completion would go there and not under the prefix.
  set(SPLYX_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
      CACHE STRING "Where the bash completion is installed (relative: under the prefix)")
  set(SPLYX_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/site-functions
      CACHE STRING "Where the zsh completion is installed (relative: under the prefix)")
  set(SPLYX_FISH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
      CACHE STRING "Where the fish completion is installed (relative: under the prefix)")
  # Components without the program, which install without a build.
  install(FILES completions/splyx.bash DESTINATION ${SPLYX_BASH_COMPLETION_DIR} RENAME splyx
          COMPONENT completions)
  install(FILES completions/_splyx DESTINATION ${SPLYX_ZSH_COMPLETION_DIR} COMPONENT plain)
  install(FILES completions/splyx.fish DESTINATION ${SPLYX_FISH_COMPLETION_DIR}
          COMPONENT completions)

  # What only the .deb holds, made when it is packaged.
  find_program(SPLYX_GZIP gzip)
  install(CODE "
    set(SPLYX_GZIP [[${SPLYX_GZIP}]])
    set(SPLYX_SOURCE_DIR [[${PROJECT_SOURCE_DIR}]])
    set(SPLYX_WORK_DIR [[${PROJECT_BINARY_DIR}/debian-files]])
    set(SPLYX_VERSION [[${PROJECT_VERSION}]])
    set(SPLYX_MAINTAINER [[${SPLYX_PACKAGE_MAINTAINER}]])
    set(SPLYX_MAN_DIR [[${CMAKE_INSTALL_MANDIR}/man1]])
    set(SPLYX_DOC_DIR [[${CMAKE_INSTALL_DOCDIR}]])
    include([[${PROJECT_SOURCE_DIR}/cmake/install_debian_files.cmake]])"
    COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES completions/_splyx DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
          COMPONENT debian EXCLUDE_FROM_ALL)
  # cmake/cpack_generator.cmake gives each package its components: the .tar.gz what
  # `cmake --install` installs, with the portable program where the build has one.
  set(splyx_tarball_program program)
  if(TARGET splyx_portable)
    set(splyx_tarball_program portable)
  endif()
  set(CPACK_SPLYX_TGZ_PROJECTS
      ${PROJECT_BINARY_DIR} splyx Unspecified /
      ${PROJECT_BINARY_DIR} splyx ${splyx_tarball_program} /
      ${PROJECT_BINARY_DIR} splyx completions /
      ${PROJECT_BINARY_DIR} splyx plain /)
  set(CPACK_SPLYX_DEB_PROJECTS
      ${PROJECT_BINARY_DIR} splyx Unspecified /
      ${PROJECT_BINARY_DIR} splyx program /
      ${PROJECT_BINARY_DIR} splyx completions /
      ${PROJECT_BINARY_DIR} splyx debian /)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generator.cmake)

  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGE_FILE_NAME splyx-${PROJECT_VERSION}-linux-${splyx_architecture})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  # The library versions the program needs, from dpkg-shlibdeps (package dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_PACKAGE_NAME splyx)
set(CPACK_PACKAGE_VENDOR "the splyx developers")
set(CPACK_PACKAGE_CONTACT "${SPLYX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "joins text files, carrying out include, date and macro directives in them")
set(CPACK_PACKAGE_DESCRIPTION [[splyx concatenates text files into one output and carries out the
directives written in them on the way: %include name% inserts the processed
text of another file, %DATE% writes the date (a fixed one under
SOURCE_DATE_EPOCH), and two more define and invoke macros.
Every other byte reaches the output unchanged.

It can write a dependency file for make and ninja, and installs a CMake
package whose splyx_add_output makes an output again whenever an input or a
file that it includes changes.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/write_checksums.cmake
                              ${splyx_post_build_scripts})
include(CPack)
