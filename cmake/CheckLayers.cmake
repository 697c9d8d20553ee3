# Checks that includes go down the floors only (run with cmake -DSOURCE_DIR=<repo> -P):
#   app/shell -> app/jobeditor, app/restore/wizard -> app/restore/runner, app/kit -> shared
# jobeditor and restore never include shell or each other, kit includes none of the three, the
# restore runner does not include the wizard,
# nothing in app/ includes a program's folder, no program includes another program's folder or
# app/, and shared/ includes nothing above it. An include names its folder from the include root:
# one that climbs with "../" is refused everywhere, and one in app/ never starts "app/" (it would
# reach every floor of app/ from the project root).
cmake_policy(VERSION 3.25)
set(programs "engine/,scheduler/,shadowclient/")
set(rules
  "shared|${programs},app/,shell/,kit/,jobeditor/,restore/"
  "app/kit|${programs},app/,shell/,jobeditor/,restore/"
  "app/jobeditor|${programs},app/,shell/,restore/"
  "app/restore|${programs},app/,shell/,jobeditor/"
  "app/restore/runner|restore/wizard/"
  "app/shell|${programs},app/"
  "app/screenshots|${programs},app/"
  "app/main.cpp|${programs},app/"
  "engine|app/,shell/,kit/,jobeditor/,restore/,scheduler/,shadowclient/"
  "scheduler|app/,shell/,kit/,jobeditor/,restore/,engine/,shadowclient/"
  "shadowclient|app/,shell/,kit/,jobeditor/,restore/,engine/,scheduler/"
  "bench")

set(failures "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 floor)
  set(forbidden "")
  list(LENGTH parts count)
  if(count GREATER 1)
    list(GET parts 1 forbidden)
    string(REPLACE "," ";" forbidden "${forbidden}")
  endif()
  if(IS_DIRECTORY "${SOURCE_DIR}/${floor}")
    file(GLOB_RECURSE files "${SOURCE_DIR}/${floor}/*.h" "${SOURCE_DIR}/${floor}/*.cpp")
  elseif(EXISTS "${SOURCE_DIR}/${floor}")
    set(files "${SOURCE_DIR}/${floor}")
  else()
    set(files "")
  endif()
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
      if(included MATCHES "(^|/)\\.\\.(/|$)")
        string(APPEND failures "  ${shown} includes \"${included}\"\n")
        continue()
      endif()
      foreach(prefix IN LISTS forbidden)
        string(LENGTH "${prefix}" length)
        string(SUBSTRING "${included}" 0 ${length} head)
        if(head STREQUAL prefix)
          string(APPEND failures "  ${shown} includes \"${included}\"\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes that go up, across or through \"../\":\n${failures}")
endif()
message(STATUS "Every include goes down the floors.")
