# Fails when a file of the detector (DIR) includes anything of the plugin's
# other folders: the detector stands alone on base/ and the C++ runtime.
file(GLOB files "${DIR}/*.h" "${DIR}/*.cpp")
foreach(f IN LISTS files)
  file(STRINGS "${f}" hits REGEX "^#include \"(fx|hud|gl|effect|host|apps)/")
  if(hits)
    message(FATAL_ERROR "${f}: ${hits}")
  endif()
endforeach()
list(LENGTH files n)
message(STATUS "${n} detector files include only detector/ and base/")
