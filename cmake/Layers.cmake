# Layer guard: a layer may only include what the layers before it provide. Include paths alone cannot
# enforce that (Qt and FFmpeg headers sit under /usr/include), so every layer's sources are scanned for
# forbidden includes before its target compiles, and a hit fails the build with the offending line.
function(velvane_forbid_includes target)
  cmake_parse_arguments(ARG "" "" "PATTERNS" ${ARGN})
  get_target_property(srcs ${target} SOURCES)
  get_target_property(srcdir ${target} SOURCE_DIR)
  set(files "")
  foreach(s IN LISTS srcs)
    if(IS_ABSOLUTE "${s}")
      list(APPEND files "${s}")
    else()
      list(APPEND files "${srcdir}/${s}")
    endif()
  endforeach()
  file(GLOB_RECURSE headers "${srcdir}/*.h")
  list(APPEND files ${headers})
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.layercheck")
  string(REPLACE ";" "|" pattern_arg "${ARG_PATTERNS}")
  string(REPLACE ";" "|" files_arg "${files}")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} "-DFILES=${files_arg}" "-DPATTERNS=${pattern_arg}" "-DLAYER=${target}"
            "-DSTAMP=${stamp}" -P "${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake"
    COMMENT "Checking the include rules of ${target}"
    VERBATIM)
  add_custom_target(${target}_layercheck DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_layercheck)
endfunction()
