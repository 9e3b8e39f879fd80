# Fails when a file of one of the plugin's folders includes a folder above
# it: the arrows run host <- fx <- fx/tracker, detector, hud <- effect <-
# apps, with base/ and gl/ below them all (the detector stands on base/ alone).
#   -DROOT=the source tree
set(layers
  "base:base"
  "gl:base|gl"
  "host:base|gl|host"
  "fx:base|gl|host|fx"
  "fx/tracker:base|gl|host|fx|detector"
  "detector:base|detector"
  "hud:base|gl|hud"
  "effect:base|gl|host|fx|detector|hud|effect")
set(checked 0)
foreach(layer IN LISTS layers)
  string(REPLACE ":" ";" parts "${layer}")
  list(GET parts 0 dir)
  list(GET parts 1 allowed)
  file(GLOB files "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.cpp")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "^#include \"([a-z_]+)/([a-z_]+/)?" found "${line}")
      set(folder "${CMAKE_MATCH_1}")
      # fx/tracker/ is a folder above fx/.
      if(folder STREQUAL "fx" AND CMAKE_MATCH_2 STREQUAL "tracker/" AND NOT dir STREQUAL "fx/tracker"
         AND NOT dir STREQUAL "effect")
        message(FATAL_ERROR "${f} includes fx/tracker/, above ${dir}/: ${line}")
      endif()
      if(NOT folder MATCHES "^(${allowed})$")
        message(FATAL_ERROR "${f} includes ${folder}/, above ${dir}/: ${line}")
      endif()
    endforeach()
    math(EXPR checked "${checked} + 1")
  endforeach()
endforeach()
message(STATUS "${checked} files include only their own folder and those below it")
