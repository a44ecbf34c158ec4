# Lays out the distribution directory (run by the `dist` target with cmake -P).
#   DIST_DIR   the directory to fill (emptied first)
#   DOCS_DIR   the documents to deliver
#   INSTALLER  the installer program
#   PROGRAM    the program (may be empty while it is not built)
#   HELP_FILE  the help file (taken when it exists)
file(REMOVE_RECURSE ${DIST_DIR})
file(MAKE_DIRECTORY ${DIST_DIR})
file(GLOB docs ${DOCS_DIR}/*)
file(COPY ${docs} DESTINATION ${DIST_DIR})
file(COPY ${INSTALLER} DESTINATION ${DIST_DIR})
if(PROGRAM AND EXISTS ${PROGRAM})
  file(COPY ${PROGRAM} DESTINATION ${DIST_DIR})
endif()
if(HELP_FILE AND EXISTS ${HELP_FILE})
  file(COPY ${HELP_FILE} DESTINATION ${DIST_DIR})
endif()
# The settings as a first run would write them, with CR LF line ends. The log file name is
# left empty so that the program puts its log in whatever directory it was installed in.
string(CONCAT ini
    "INIVersion=1.05\r\n"
    "\r\n"
    "[OPTIONS]\r\n"
    "Browser=PROMPT\r\n"
    "ExplodeDelay=3\r\n"
    "DateFormat=mm-dd-yy\r\n"
    "FastSearch=FALSE\r\n"
    "LogFileName=\r\n"
    "NetworkType=NONET\r\n"
    "RefreshDelay=5\r\n"
    "StartupFile=\r\n"
    "UseActivityLog=TRUE\r\n"
    "UseSaveMode=FALSE\r\n"
    "VideoMode=25-Line\r\n")
file(WRITE ${DIST_DIR}/LETTRIUM.INI "${ini}")
file(WRITE ${DIST_DIR}/INSTALL.REF "[LETTRIUM]\r\n")
