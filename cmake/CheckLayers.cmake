# Checks that includes go down the floors only (run with cmake -DSOURCE_DIR=<repo> -P):
#   app/shell -> app/jobeditor, app/restore -> app/shell/kit -> shared
# jobeditor and restore never include shell or each other, kit includes none of the three,
# nothing in app/ includes a program's folder, and shared/ includes nothing above it.
set(programs "engine/,scheduler/,shadowclient/")
set(rules
  "shared|${programs},app/,shell/,kit/,jobeditor/,restore/"
  "app/shell/kit|${programs},shell/,jobeditor/,restore/"
  "app/jobeditor|${programs},shell/,restore/"
  "app/restore|${programs},shell/,jobeditor/"
  "app/shell|${programs}"
  "app/main.cpp|${programs}")

set(failures "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 floor)
  list(GET parts 1 forbidden)
  string(REPLACE "," ";" forbidden "${forbidden}")
  if(IS_DIRECTORY "${SOURCE_DIR}/${floor}")
    file(GLOB_RECURSE files "${SOURCE_DIR}/${floor}/*.h" "${SOURCE_DIR}/${floor}/*.cpp")
  else()
    set(files "${SOURCE_DIR}/${floor}")
  endif()
  foreach(file IN LISTS files)
    # The kit is a floor of its own below the shell folder that holds it.
    if(floor STREQUAL "app/shell" AND file MATCHES "/app/shell/kit/")
      continue()
    endif()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      foreach(prefix IN LISTS forbidden)
        string(LENGTH "${prefix}" length)
        string(SUBSTRING "${included}" 0 ${length} head)
        if(head STREQUAL prefix)
          file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
          string(APPEND failures "  ${shown} includes \"${included}\"\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes that go up or across the floors:\n${failures}")
endif()
message(STATUS "Every include goes down the floors.")
