# Regenerates both font assets with fontgen into OUT and fails unless they are
# byte-identical to the committed ones in GEN, and unless every glyph rebuilt
# from its field matches FreeType's rendering (soft IoU) well enough.
#   -DFONTGEN=... -DGEN=hud/generated -DOUT=dir -DSTM_ARGS=... -DORB_ARGS=...
file(MAKE_DIRECTORY "${OUT}")
foreach(name IN ITEMS ShareTechMono OrbitronBold)
  if(name STREQUAL "ShareTechMono")
    set(args ${STM_ARGS})
  else()
    set(args ${ORB_ARGS})
  endif()
  execute_process(COMMAND "${FONTGEN}" ${args} --png "${OUT}/${name}.png" --inc "${OUT}/${name}_tables.inc" --verify
                  OUTPUT_VARIABLE log RESULT_VARIABLE rc)
  message(STATUS "${log}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fontgen failed for ${name}")
  endif()
  foreach(file IN ITEMS "${name}.png" "${name}_tables.inc")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${file}" "${GEN}/${file}" RESULT_VARIABLE same)
    if(NOT same EQUAL 0)
      message(FATAL_ERROR "${GEN}/${file} is not what fontgen makes now: run the regenerate-fonts target")
    endif()
  endforeach()
  string(REGEX MATCH "mean iou ([0-9.]+), worst ([0-9.]+)" found "${log}")
  if(NOT found OR CMAKE_MATCH_1 LESS 0.98 OR CMAKE_MATCH_2 LESS 0.95)
    message(FATAL_ERROR "${name}: glyphs rebuilt from the field differ from FreeType's rendering (${found})")
  endif()
endforeach()
