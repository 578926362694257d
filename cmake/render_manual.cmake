# Renders the manual page as plain text, for systems without man (the Windows package).
# Run with -P: GROFF, INPUT and OUTPUT name the program and the files; CRLF=ON writes
# Windows line ends.
execute_process(
  # -P-cbou: plain characters, no overstrike bold or underline; -rHY=0: no hyphenation.
  COMMAND ${GROFF} -man -Tutf8 -rHY=0 -P-cbou ${INPUT}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR errors)
  message(FATAL_ERROR "rendering ${INPUT} failed: ${status} ${errors}")
endif()
if(CRLF)
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE ${OUTPUT} "${text}")
