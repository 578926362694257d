# Copies a text file with Windows line ends, for the Windows package, where Notepad and the
# like open it. Run with -P: INPUT and OUTPUT name the files; BOM=ON begins the copy with a
# UTF-8 byte order mark, for a text beyond ASCII, which Notepad before Windows 10 1903 would
# otherwise read in the ANSI code page.
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(BOM)
  string(ASCII 239 187 191 byte_order_mark)
  string(PREPEND text "${byte_order_mark}")
endif()
file(WRITE ${OUTPUT} "${text}")
