# Copies the shipped files beside the program; a missing folder is no error.
if(EXISTS "${SRC}")
  file(COPY "${SRC}/" DESTINATION "${DST}")
else()
  file(MAKE_DIRECTORY "${DST}")
endif()
