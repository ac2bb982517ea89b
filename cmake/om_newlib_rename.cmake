# Copies each fdlibm object to OUT/<name>.o with its symbols renamed by MAP.
# Run by om_newlib.cmake's archive step: cmake -DOBJECTS=... -DMAP=... -DOUT=... -DOBJCOPY=... -P
file(MAKE_DIRECTORY ${OUT})
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(o ${objects})
  get_filename_component(name ${o} NAME)
  string(REGEX REPLACE "\\.c\\.o$" ".o" name ${name})
  execute_process(COMMAND ${OBJCOPY} --redefine-syms=${MAP} ${o} ${OUT}/${name} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${o}")
  endif()
endforeach()
