# CP932 as glibc has it, as tables that text/cp932.cpp includes, written
# at build time from Python's codec (tools/make_cp932_table.py): no converter
# modules to load at run time. Included by each project that compiles that
# file: the main one, tools/ and fuzz/, which also build on their own.
include_guard(GLOBAL)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(PIXVU_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(PIXVU_CP932_TABLE ${PIXVU_GENERATED_DIR}/text/cp932_table.inc)
add_custom_command(
  OUTPUT ${PIXVU_CP932_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PIXVU_GENERATED_DIR}/text
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/../tools/make_cp932_table.py ${PIXVU_CP932_TABLE}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../tools/make_cp932_table.py
  COMMENT "Writing the CP932 tables"
  VERBATIM)
add_custom_target(cp932_table DEPENDS ${PIXVU_CP932_TABLE})

# A target that compiles text/cp932.cpp: it waits for the tables and finds them.
function(pixvu_use_cp932_table target)
  add_dependencies(${target} cp932_table)
  target_include_directories(${target} PRIVATE ${PIXVU_GENERATED_DIR})
endfunction()
