# Fails when the plugin file (PLUGIN) needs a shared library beyond the C and
# C++ runtimes, libm, libdl/pthread and the GL library: a host machine without
# our build's packages must be able to load it.
execute_process(COMMAND objdump -p "${PLUGIN}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${PLUGIN}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${out}")
set(allowed libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 libstdc++.so.6 libgcc_s.so.1 ld-linux-x86-64.so.2
            libGL.so.1 libOpenGL.so.0)
set(names "")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "NEEDED +" "" name "${entry}")
  list(FIND allowed "${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PLUGIN} needs ${name}")
  endif()
  list(APPEND names "${name}")
endforeach()
message(STATUS "needs: ${names}")
