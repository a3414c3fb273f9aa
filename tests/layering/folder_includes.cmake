# Fails when a file of src/ includes a header of a folder above its own.
# The folders, from the ground up; each may include only itself and those
# before it, so no two folders include each other.
#   cmake -DSRC=<src dir> -P folder_includes.cmake
cmake_minimum_required(VERSION 3.25)
set(floors connector plugin result session bind exec copy meta entry)

file(GLOB children RELATIVE ${SRC} ${SRC}/*)
foreach(child ${children})
  if(IS_DIRECTORY ${SRC}/${child} AND NOT child IN_LIST floors)
    message(SEND_ERROR "src/${child} is on no floor: add it to the list in folder_includes.cmake and the README's layout")
  endif()
endforeach()

set(faults 0)
foreach(folder ${floors})
  list(FIND floors ${folder} own)
  file(GLOB_RECURSE sources ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"/]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"/]+)/.*" "\\1" target "${line}")
      list(FIND floors ${target} other)
      if(other GREATER own)
        file(RELATIVE_PATH shown ${SRC} ${source})
        message(SEND_ERROR "src/${shown} includes ${target}/, a folder above ${folder}/: ${line}")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults EQUAL 0)
  message(STATUS "src/ includes run one way: ${floors}")
endif()
