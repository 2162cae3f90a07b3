# The host's pieces over the viewer (cmake/layers.cmake), each a library of
# its folder: base -> drives, screen -> frontends -> the host's root. The C libraries
# that only some runs need (SDL2 for the window, libchafa for the terminal,
# libdeflate for snapshots) are opened by their soname when first needed
# (host/base/shared_library.h): of their -dev packages only the headers are
# used, and nothing links them.
include_guard(GLOBAL)

# Host options, the PC-98 key table, library loading, the version.
pixvu_layer(pixvu_host_base host/base)
target_link_libraries(pixvu_host_base PUBLIC pixvu_machine ${CMAKE_DL_LIBS})
target_compile_definitions(pixvu_host_base PRIVATE PIXVU_VERSION="${PROJECT_VERSION}")

# Drives: folders, disk images and archives mounted by their content, over
# the machine's volumes (libarchive opened by its soname as the rest).
if(NOT EMSCRIPTEN)
  pixvu_layer(pixvu_host_drives host/drives)
  target_link_libraries(pixvu_host_drives PUBLIC pixvu_host_base)
endif()
# The fuzzing build takes the pieces above and nothing more.
if(PIXVU_FUZZ)
  return()
endif()

# Frames, the font ROM, the transcript, snapshots.
pixvu_layer(pixvu_host_screen host/screen)
target_link_libraries(pixvu_host_screen PUBLIC pixvu_host_base)
if(EMSCRIPTEN)
  # The page names its ROM's path itself (web_main.cpp): no default is looked up.
  target_compile_definitions(pixvu_host_screen PRIVATE PIXVU_FONT_ROM_NAME="pixvu-font.rom" PIXVU_FONT_ROM_INSTALLED="")
else()
  # The font ROM (tools/make_font_rom.cpp) is looked for beside the executable,
  # then where `cmake --install` puts it.
  target_compile_definitions(pixvu_host_screen PRIVATE
    PIXVU_FONT_ROM_NAME="pixvu-font.rom"
    PIXVU_FONT_ROM_INSTALLED="${CMAKE_INSTALL_FULL_DATADIR}/pixvu/pixvu-font.rom")
  target_include_directories(pixvu_host_screen SYSTEM PRIVATE ${LIBDEFLATE_INCLUDE_DIR})
  target_link_libraries(pixvu_host_screen PUBLIC Threads::Threads)
endif()
# The page's build takes of a folder only what it uses.
function(pixvu_keep_sources target regex)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "${regex}")
  set_target_properties(${target} PROPERTIES SOURCES "${sources}")
endfunction()
if(EMSCRIPTEN)
  # What the page leaves to the browser: the snapshot series' threads and
  # files, and libdeflate, a library the page cannot open (the PNG encoder
  # deflates through the browser there).
  get_target_property(sources pixvu_host_screen SOURCES)
  list(FILTER sources EXCLUDE REGEX "/(snapshot|png_libdeflate)\\.cpp$")
  set_target_properties(pixvu_host_screen PROPERTIES SOURCES "${sources}")
endif()

# The window, the terminal, none; the guest thread, the Ctrl+C line.
pixvu_layer(pixvu_host_frontends host/frontends)
target_link_libraries(pixvu_host_frontends PUBLIC pixvu_host_screen)
if(EMSCRIPTEN)
  # The page is its own frontend (host/web): it takes the interface and the
  # signals the session looks at.
  pixvu_keep_sources(pixvu_host_frontends "/frontends/(frontend|ctrl_c_signal|termination_signal|wake_pipe)\\.cpp$")
endif()
if(SDL2_FOUND)
  target_include_directories(pixvu_host_frontends SYSTEM PUBLIC ${SDL2_INCLUDE_DIRS})
  target_compile_definitions(pixvu_host_frontends PUBLIC PIXVU_HAVE_SDL2=1)
endif()
if(CHAFA_FOUND)
  target_include_directories(pixvu_host_frontends SYSTEM PUBLIC ${CHAFA_INCLUDE_DIRS})
  target_compile_definitions(pixvu_host_frontends PUBLIC PIXVU_HAVE_CHAFA=1)
endif()

# The host's root: the session and every other folder of the host; the
# program's main() and the page's entry are left to their own targets.
pixvu_layer(pixvu_host host EXCLUDE base drives screen frontends web)
get_target_property(sources pixvu_host SOURCES)
list(FILTER sources EXCLUDE REGEX "/src/host/main\\.cpp$")
set_target_properties(pixvu_host PROPERTIES SOURCES "${sources}")
if(EMSCRIPTEN)
  # The page's runs go through the session; it mounts no drives of the host's.
  pixvu_keep_sources(pixvu_host "/src/host/session\\.cpp$")
  target_link_libraries(pixvu_host PUBLIC pixvu_host_frontends pixvu_viewer)
else()
  target_link_libraries(pixvu_host PUBLIC pixvu_host_frontends pixvu_host_drives pixvu_viewer)
endif()
