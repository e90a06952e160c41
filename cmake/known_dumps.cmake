# Turns -DKNOWN_DUMPS="sha1=label;sha1=label" into the rows of known_roms.
# Every digest must be 40 lower-case hex digits and every label printable
# UTF-8 of at most 64 bytes; anything else stops the configure step.

function(known_dumps_rows out_var dumps)
  set(rows "")
  set(index 0)
  foreach(item IN LISTS dumps)
    if(item STREQUAL "")
      continue()
    endif()
    string(FIND "${item}" "=" eq)
    if(eq LESS 0)
      message(FATAL_ERROR "KNOWN_DUMPS entry '${item}' is not of the form sha1=label")
    endif()
    string(SUBSTRING "${item}" 0 ${eq} sha)
    math(EXPR after "${eq} + 1")
    string(SUBSTRING "${item}" ${after} -1 label)
    if(NOT sha MATCHES "^[0-9a-f]+$")
      message(FATAL_ERROR "KNOWN_DUMPS digest '${sha}' is not lower-case hexadecimal")
    endif()
    string(LENGTH "${sha}" sha_len)
    if(NOT sha_len EQUAL 40)
      message(FATAL_ERROR "KNOWN_DUMPS digest '${sha}' has ${sha_len} digits, not 40")
    endif()
    string(LENGTH "${label}" label_len)
    if(label_len EQUAL 0 OR label_len GREATER 64)
      message(FATAL_ERROR "KNOWN_DUMPS label for ${sha} must be 1 to 64 bytes")
    endif()
    # Printable UTF-8, checked byte by byte (string(HEX) gives the bytes):
    # no C0 or C1 control characters and no DEL; no overlong forms, no
    # surrogates, nothing past U+10FFFF. lo/hi bound the byte after a lead.
    string(HEX "${label}" hex)
    string(LENGTH "${hex}" hex_len)
    set(pos 0)
    set(cont 0)
    set(lead 0)
    set(lo 128)
    set(hi 191)
    set(escaped "")
    while(pos LESS hex_len)
      string(SUBSTRING "${hex}" ${pos} 2 hb)
      math(EXPR b "0x${hb}")
      if(cont GREATER 0)
        if(lead EQUAL 194 AND b GREATER_EQUAL 128 AND b LESS 160)
          message(FATAL_ERROR "KNOWN_DUMPS label for ${sha} holds a control character")
        endif()
        if(b LESS lo OR b GREATER hi)
          message(FATAL_ERROR "KNOWN_DUMPS label for ${sha} is not valid UTF-8")
        endif()
        set(lo 128)
        set(hi 191)
        math(EXPR cont "${cont} - 1")
        set(lead 0)
      elseif(b LESS 32 OR b EQUAL 127)
        message(FATAL_ERROR "KNOWN_DUMPS label for ${sha} holds a control character")
      elseif(b GREATER_EQUAL 194 AND b LESS_EQUAL 223)
        set(cont 1)
        set(lead ${b})   # after 194, 128-159 are the C1 controls
      elseif(b GREATER_EQUAL 224 AND b LESS_EQUAL 239)
        set(cont 2)
        if(b EQUAL 224)
          set(lo 160)
        elseif(b EQUAL 237)
          set(hi 159)
        endif()
      elseif(b GREATER_EQUAL 240 AND b LESS_EQUAL 244)
        set(cont 3)
        if(b EQUAL 240)
          set(lo 144)
        elseif(b EQUAL 244)
          set(hi 143)
        endif()
      elseif(b GREATER_EQUAL 128)
        message(FATAL_ERROR "KNOWN_DUMPS label for ${sha} is not valid UTF-8")
      endif()
      # Every byte is emitted as an octal escape: no label text can end the
      # string literal or start a trigraph.
      math(EXPR o1 "${b} / 64")
      math(EXPR o2 "(${b} / 8) % 8")
      math(EXPR o3 "${b} % 8")
      string(APPEND escaped "\\${o1}${o2}${o3}")
      math(EXPR pos "${pos} + 2")
    endwhile()
    if(cont GREATER 0)
      message(FATAL_ERROR "KNOWN_DUMPS label for ${sha} is not valid UTF-8")
    endif()
    string(APPEND rows "    {\"${sha}\", \"${escaped}\"},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out_var} "${rows}" PARENT_SCOPE)
endfunction()

# known_dumps_generate(FILE "sha=label;...") writes a source that defines known_roms.
function(known_dumps_generate file dumps)
  known_dumps_rows(rows "${dumps}")
  file(CONFIGURE OUTPUT "${file}" CONTENT
"// Generated at configure time from KNOWN_DUMPS.
#include \"core/cart.h\"

const char *const known_roms[][2] = {
${rows}    {nullptr, nullptr},
};
" @ONLY)
endfunction()

# Every executable carries its own known_roms table: the program gets the
# KNOWN_DUMPS of the configuration, each test executable the dumps it builds.
function(target_known_roms target dumps)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_known_roms.cpp")
  known_dumps_generate("${file}" "${dumps}")
  target_sources(${target} PRIVATE "${file}")
endfunction()
