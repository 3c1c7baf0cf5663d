# cmake -DSRC=<folder> -DDST=<folder> -P CopyIfExists.cmake
if(EXISTS "${SRC}")
  file(REMOVE_RECURSE "${DST}")
  file(COPY "${SRC}/" DESTINATION "${DST}")
endif()
