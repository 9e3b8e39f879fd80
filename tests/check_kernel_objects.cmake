# Fails when an object built with extra instruction sets (OBJECTS, a list)
# defines global code. Inline and template functions are emitted as weak
# global symbols, and the linker keeps one copy for the whole program: an
# AVX2-compiled std::min could then run on a processor without AVX2. Such a
# file may export data (its kernel table) and nothing else.
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND nm --defined-only "${object}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* +[TWVui] ")
      message(FATAL_ERROR "${object} defines global code: ${line}")
    endif()
  endforeach()
  message(STATUS "${object}: no global code")
endforeach()
