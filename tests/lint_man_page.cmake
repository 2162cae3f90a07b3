# cmake -DMANDOC=... -DPAGE=... -P lint_man_page.cmake: fails when mandoc
# says anything about the page, down to its style notes, or when the page
# holds a merge's conflict markers, which are plain text to mandoc.
execute_process(COMMAND "${MANDOC}" -T lint -W style "${PAGE}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "mandoc -T lint ${PAGE} (exit ${code}):\n${out}${err}")
endif()
file(STRINGS "${PAGE}" markers REGEX "^(<<<<<<< |=======$|>>>>>>> )")
if(markers)
  message(FATAL_ERROR "${PAGE} holds conflict markers:\n${markers}")
endif()
