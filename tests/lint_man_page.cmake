# cmake -DMANDOC=... -DPAGE=... -P lint_man_page.cmake: fails when mandoc
# says anything about the page, down to its style notes.
execute_process(COMMAND "${MANDOC}" -T lint -W style "${PAGE}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "mandoc -T lint ${PAGE} (exit ${code}):\n${out}${err}")
endif()
