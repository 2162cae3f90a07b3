# One static library a layer, each built from every source under its folder
# (found again when a file or folder is added), and each seeing only its own
# headers and those of the layers it links: a layer's headers are reached
# through an include root of its own that holds its folder alone, so that an
# include of a layer it does not link does not compile.
include_guard(GLOBAL)

set(PIXVU_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

# pixvu_layer(TARGET FOLDER [EXCLUDE FOLDER...]): FOLDER is under src/, the
# excluded ones under FOLDER (pieces with targets of their own).
function(pixvu_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE")
  set(dir ${PROJECT_SOURCE_DIR}/src/${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${dir}/${excluded}/")
  endforeach()
  add_library(${target} STATIC ${sources})
  set(root ${PIXVU_INCLUDE_ROOTS}/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${dir} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/cp932_table.cmake)

# The text encodings (Shift-JIS, CP932, UTF-8), below the machine and the host.
pixvu_layer(pixvu_text text)
pixvu_use_cp932_table(pixvu_text)

# The emulated PC-9821: knows nothing of the viewer.
pixvu_layer(pixvu_machine machine)
target_link_libraries(pixvu_machine PUBLIC pixvu_text)

# The viewer's door to the machine. It links the machine privately: nothing
# above it sees a machine header.
pixvu_layer(pixvu_platform platform)
target_link_libraries(pixvu_platform PRIVATE pixvu_machine)

# The viewer itself, over its door.
pixvu_layer(pixvu_viewer viewer)
target_link_libraries(pixvu_viewer PUBLIC pixvu_platform)
