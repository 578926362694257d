# Installs what only the .deb holds, as Debian's policy has them: the manual compressed, the
# licence as a machine-readable copyright file, and a changelog for the native package, made
# from the project's version. Compressed with gzip -9n: no name and no time in the header, so
# the same sources give the same files. Run by the `debian` install component, with
# SPLYX_GZIP, SPLYX_SOURCE_DIR, SPLYX_WORK_DIR (for the files made on the way),
# SPLYX_VERSION, SPLYX_MAINTAINER, SPLYX_MAN_DIR and SPLYX_DOC_DIR set.
if(NOT SPLYX_GZIP)
  message(FATAL_ERROR "gzip not found: the Debian package needs it for its manual and changelog")
endif()
file(MAKE_DIRECTORY ${SPLYX_WORK_DIR})

function(splyx_gzip input output)
  execute_process(COMMAND ${SPLYX_GZIP} -9nc ${input} OUTPUT_FILE ${output}
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

splyx_gzip(${SPLYX_SOURCE_DIR}/doc/splyx.1 ${SPLYX_WORK_DIR}/splyx.1.gz)

# The licence's terms, below its title and copyright line, as the copyright file's License
# paragraph: each line indented by one space, an empty line written as " .".
file(READ ${SPLYX_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holder "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n+Copyright [^\n]*\n+" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
string(REGEX REPLACE "\n \n" "\n .\n" licence "${licence}")
string(REGEX REPLACE "\n \n" "\n .\n" licence "${licence}")
file(WRITE ${SPLYX_WORK_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: splyx

Files: *
Copyright: ${holder}
License: Expat
${licence}
")

# A changelog of one entry, this version; its date is SOURCE_DATE_EPOCH's where that is set.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${SPLYX_WORK_DIR}/changelog
"splyx (${SPLYX_VERSION}) unstable; urgency=medium

  * splyx ${SPLYX_VERSION}; the changes are in the project's history.

 -- ${SPLYX_MAINTAINER}  ${date}
")
splyx_gzip(${SPLYX_WORK_DIR}/changelog ${SPLYX_WORK_DIR}/changelog.gz)

set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL ${SPLYX_WORK_DIR}/splyx.1.gz DESTINATION ${CMAKE_INSTALL_PREFIX}/${SPLYX_MAN_DIR}
     PERMISSIONS ${readable})
file(INSTALL ${SPLYX_WORK_DIR}/copyright ${SPLYX_WORK_DIR}/changelog.gz
     DESTINATION ${CMAKE_INSTALL_PREFIX}/${SPLYX_DOC_DIR} PERMISSIONS ${readable})
