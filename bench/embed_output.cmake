# Runs PROGRAM with no argument and writes HEADER: its standard output and
# error as C strings kOut and kErr (each with a closing 0), and its exit
# code as kStatus. cmake -DPROGRAM=... -DHEADER=... -P embed_output.cmake
execute_process(COMMAND ${PROGRAM} OUTPUT_FILE ${HEADER}.out ERROR_FILE ${HEADER}.err RESULT_VARIABLE status
                INPUT_FILE /dev/null)
set(text "/* Written by embed_output.cmake from a run of pixvu. */\n")
foreach(stream out err)
  file(READ ${HEADER}.${stream} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  if(stream STREQUAL "out")
    set(name kOut)
  else()
    set(name kErr)
  endif()
  string(APPEND text "static const unsigned char ${name}[] = {${bytes}0};\n")
endforeach()
string(APPEND text "enum { kStatus = ${status} };\n")
file(WRITE ${HEADER} "${text}")
