# The KNOWN_DUMPS generator must stop the configure step on a bad digest or
# label and write every accepted label as escapes (tests/known_dumps/check.cmake).
foreach(case IN ITEMS upper_hex short_digest long_digest not_hex no_equals second_row_bad
        empty_label label_65_bytes label_33_two_byte_chars tab newline del c1_control
        lone_continuation cut_sequence cut_then_ascii overlong_2 overlong_3 overlong_4
        surrogate above_10ffff lead_f5 good)
  add_test(NAME known_dumps.${case}
    COMMAND ${CMAKE_COMMAND} -DCASE=${case}
            -DMODULE=${PROJECT_SOURCE_DIR}/cmake/known_dumps.cmake
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/known_dumps
            -P ${CMAKE_CURRENT_SOURCE_DIR}/known_dumps/check.cmake)
  set_tests_properties(known_dumps.${case} PROPERTIES LABELS unit)
endforeach()
