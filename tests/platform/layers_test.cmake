# The check of includes between the platform layers (cmake/CheckLayers.cmake),
# on a small tree of its own: the includes a layer may make pass, each kind of
# wrong one fails and is named, and the real tree passes.
#   cmake -DCHECK=CheckLayers.cmake -DREAL=src/platform "-DLAYERS=..." -DSCRATCH=dir -P layers_test.cmake
cmake_minimum_required(VERSION 3.20)

function(run_check root)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} "-DLAYERS=${LAYERS}" -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(rc ${rc} PARENT_SCOPE)
  set(text "${text}" PARENT_SCOPE)
endfunction()

# A header in each folder; each source includes its own folder's header and
# that of every folder it links.
file(REMOVE_RECURSE ${SCRATCH})
set(folders "")
foreach(entry IN LISTS LAYERS)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(APPEND folders ${name})
  set(text "#include \"${name}/Own.h\"\n#include <vector>\n")
  list(LENGTH parts n)
  if(n GREATER 1)
    list(GET parts 1 links)
    string(REPLACE "," ";" links "${links}")
    foreach(lower IN LISTS links)
      string(APPEND text "#include \"${lower}/Own.h\"\n")
    endforeach()
  endif()
  file(WRITE ${SCRATCH}/${name}/Own.h "#pragma once\n")
  file(WRITE ${SCRATCH}/${name}/Own.cpp "${text}")
endforeach()
run_check(${SCRATCH})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a tree of allowed includes failed the check:\n${text}")
endif()

# The last folder reaches the first through the ones between.
list(GET folders 0 bottom)
list(GET folders -1 top)
list(GET folders 1 second)
file(WRITE ${SCRATCH}/${top}/Deep.cpp "#include \"${bottom}/Own.h\"\n")
run_check(${SCRATCH})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${top}/ may not include ${bottom}/, which it reaches:\n${text}")
endif()

# Each wrong include in a file of its own, and what the check must say of it.
set(cases
  "${bottom}/Up.h|#include \"${top}/Own.h\"|${bottom}/Up.h includes ${top}/Own.h"
  "${bottom}/Angled.cpp|#  include <${second}/Own.h>|${bottom}/Angled.cpp includes ${second}/Own.h"
  "${top}/Flat.cpp|#include \"Own.h\"|${top}/Flat.cpp includes \"Own.h\": name its folder")
# The tests' window system is beside the layers, not under the widgets.
if("widgets" IN_LIST folders AND "headless" IN_LIST folders)
  list(APPEND cases "widgets/Beside.cpp|#include \"headless/Own.h\"|widgets/Beside.cpp includes headless/Own.h")
endif()
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 said)
  file(WRITE ${SCRATCH}/${file} "${line}\n")
  run_check(${SCRATCH})
  if(rc EQUAL 0)
    message(FATAL_ERROR "${file} (${line}) passed the check")
  endif()
  string(FIND "${text}" "${said}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say \"${said}\":\n${text}")
  endif()
  if(text MATCHES "Own\\.cpp|Deep\\.cpp")
    message(FATAL_ERROR "the check named a file that includes only what it may:\n${text}")
  endif()
  file(REMOVE ${SCRATCH}/${file})
endforeach()

run_check(${REAL})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "src/platform fails the check:\n${text}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
