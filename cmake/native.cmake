# native_translate(TARGET DUMP MANIFEST [OBJECT] [UNITS file] [FAULT name]
#                  [FIRST addr,addr] [KNOWN_LABEL label] [KNOWN_ROWS sha=label;...]
#                  [DEPENDS target...])
# Translates DUMP at build time into a library TARGET holding its units and
# the unit table: static, or with OBJECT an object library whose table an
# executable links ahead of the empty one. MANIFEST "" skips the manifest
# check. With KNOWN_LABEL the library also holds known_roms, the translated
# dump first (under that label), then the rows of KNOWN_ROWS. The translation
# is redone when the dump, the manifest, the unit list or the translator
# changes.
function(native_translate target dump manifest)
  cmake_parse_arguments(NT "OBJECT" "UNITS;FAULT;FIRST;KNOWN_LABEL;KNOWN_ROWS" "DEPENDS" ${ARGN})
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_src")
  file(MAKE_DIRECTORY "${dir}")
  set(units "${NATIVE_UNIT_LIST}")
  if(NT_UNITS)
    set(units "${NT_UNITS}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${units}")
  file(STRINGS "${units}" lines)
  set(outs "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*([0-9]+)[ \t]+([89ACEace]000)[ \t]*$")
      math(EXPR bank "${CMAKE_MATCH_1}")
      string(TOUPPER "${CMAKE_MATCH_2}" win)
      if(bank LESS 10)
        set(bank "0${bank}")
      endif()
      list(APPEND outs "${dir}/b${bank}_${win}.cpp")
    endif()
  endforeach()
  list(APPEND outs "${dir}/recomp_units.cpp")
  set(args --dump "${dump}" --out "${dir}" --units "${units}")
  set(deps native_translate "${dump}" "${units}")
  if(NOT manifest STREQUAL "")
    list(APPEND args --manifest "${manifest}")
    list(APPEND deps "${manifest}")
  endif()
  if(NT_FAULT)
    list(APPEND args --fault "${NT_FAULT}")
  endif()
  if(NT_FIRST)
    list(APPEND args --first "${NT_FIRST}")
  endif()
  if(NT_KNOWN_LABEL)
    known_dumps_rows(rows "${NT_KNOWN_ROWS}")
    file(CONFIGURE OUTPUT "${dir}/known_rows.inc" CONTENT "${rows}" @ONLY)
    list(APPEND args --known "${NT_KNOWN_LABEL}" --known-rows "${dir}/known_rows.inc")
    list(APPEND deps "${dir}/known_rows.inc")
    list(APPEND outs "${dir}/known_roms.cpp" "${dir}/known_first.inc")
  endif()
  add_custom_command(OUTPUT ${outs}
    COMMAND native_translate ${args}
    DEPENDS ${deps} ${NT_DEPENDS}
    COMMENT "Translating ${dump} into native units (${target})"
    VERBATIM)
  set(${target}_KNOWN_FIRST "${dir}/known_first.inc" PARENT_SCOPE)
  set(srcs ${outs})
  list(FILTER srcs EXCLUDE REGEX "known_roms\\.cpp$")
  if(NT_OBJECT)
    # Test executables take the whole known_roms table from the translation.
    set(srcs ${outs})
    list(FILTER srcs EXCLUDE REGEX "\\.inc$")
    add_library(${target} OBJECT ${srcs})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  else()
    # Programs build their own known_roms, whose first row is known_first.inc.
    add_library(${target} STATIC ${srcs})
    target_link_libraries(${target} PUBLIC core)
  endif()
  if(NOT SANITIZE)
    target_compile_options(${target} PRIVATE -O2)
  endif()
endfunction()
