# Renders the manual page as plain text, for systems without man (the Windows package).
# Run with -P: GROFF, INPUT and OUTPUT name the program and the files; CRLF=ON writes
# Windows line ends, and BOM=ON begins the file with a UTF-8 byte order mark, without which
# Notepad before Windows 10 1903 reads the file in the ANSI code page and shows the quotes
# and bullets that groff writes in UTF-8 wrongly.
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
if(BOM)
  string(ASCII 239 187 191 byte_order_mark)
  string(PREPEND text "${byte_order_mark}")
endif()
file(WRITE ${OUTPUT} "${text}")
