# cmake -DOUTPUT=file.cpp -DHEADER=dir/x.h -DFILES=name=path;name=path... -P om_embed.cmake
# Writes a C++ source that defines, for each file, the read-only array
# `name` of its bytes and `name_size`, its length, as the header (from the
# project's root) declares them.
set(text "// Written by cmake/om_embed.cmake at build time: do not edit.\n#include \"${HEADER}\"\n")
foreach(pair ${FILES})
  string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*)=(.+)$" ok "${pair}")
  if(NOT ok)
    message(FATAL_ERROR "om_embed: \"${pair}\" is not name=path")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(path ${CMAKE_MATCH_2})
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "om_embed: ${path} is empty")
  endif()
  math(EXPR bytes "${digits} / 2")
  # 24 bytes a line.
  string(REPEAT "[0-9a-f]" 48 line)
  string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  get_filename_component(base ${path} NAME)
  string(APPEND text "\n// ${base}, ${bytes} bytes\nextern const unsigned char ${name}[${bytes}] = {\n${hex}};\n"
    "extern const size_t ${name}_size = ${bytes};\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
