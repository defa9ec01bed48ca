# Checks the includes of the platform layers, which share one include root:
#   cmake -DROOT=src/platform "-DLAYERS=core;graphics=core;..." -P CheckLayers.cmake
# Each entry of LAYERS is a folder of ROOT and the folders it links, after
# "=" and separated by ","; a folder may include its own headers and those of
# what it links, and what those may include. Every include of a header of
# ROOT names its folder ("graphics/Pixels.h", also beside Pixels.cpp), so
# that the rule can be read off the include line. Lists every include that
# breaks it and fails.
cmake_minimum_required(VERSION 3.20)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

foreach(entry IN LISTS LAYERS)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  set(below "")
  list(LENGTH parts n)
  if(n GREATER 1)
    list(GET parts 1 below)
    string(REPLACE "," ";" below "${below}")
  endif()
  list(APPEND folders ${name})
  set(links_${name} ${below})
endforeach()

# What a folder may include: itself and, through what it links, the rest.
function(reach name out)
  set(all ${name})
  foreach(lower IN LISTS links_${name})
    reach(${lower} sub)
    list(APPEND all ${sub})
  endforeach()
  list(REMOVE_DUPLICATES all)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Every header of ROOT by its file name, for includes that leave out the folder.
set(headers "")
foreach(folder IN LISTS folders)
  file(GLOB found RELATIVE ${ROOT}/${folder} ${ROOT}/${folder}/*.h)
  list(APPEND headers ${found})
  foreach(header IN LISTS found)
    set(home_${header} ${folder})
  endforeach()
endforeach()

set(faults "")
foreach(folder IN LISTS folders)
  reach(${folder} allowed)
  file(GLOB sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown ${ROOT} ${source})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" included "${line}")
      if(included MATCHES "^([^/]+)/")
        set(target ${CMAKE_MATCH_1})
        if(target IN_LIST folders AND NOT target IN_LIST allowed)
          string(REPLACE ";" ", " shown_allowed "${allowed}")
          list(APPEND faults "${shown} includes ${included}: ${folder}/ may include only ${shown_allowed}")
        endif()
      elseif(included IN_LIST headers)
        list(APPEND faults "${shown} includes \"${included}\": name its folder, as \"${home_${included}}/${included}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes across the platform layers:\n  ${text}")
endif()
