# newlib's libm (fdlibm) and rand as the static library om_libm, every symbol
# under the om_ prefix, beside the host's own libm.
#
# Debian's newlib-source tarball is unpacked into the build tree; the fdlibm
# files are compiled with newlib's own headers; objcopy renames every global
# with the explicit map port/libm/om_libm.syms; the renamed objects and our
# wrappers (IEEE control word, rand, errno) make the archive.

file(GLOB OM_NEWLIB_TARBALL /usr/src/newlib/newlib-*.tar.xz)
if(NOT OM_NEWLIB_TARBALL)
  message(FATAL_ERROR "newlib's source is missing (/usr/src/newlib/newlib-*.tar.xz): run scripts/setup, which installs the Debian package newlib-source")
endif()
list(GET OM_NEWLIB_TARBALL 0 OM_NEWLIB_TARBALL)

set(OM_NEWLIB_DIR ${CMAKE_BINARY_DIR}/newlib)
set(OM_NEWLIB_SRC ${OM_NEWLIB_DIR}/src)
set(OM_NEWLIB_MATH s_sin s_cos s_tan k_sin k_cos k_tan e_rem_pio2 k_rem_pio2 w_acos e_acos
  s_atan w_atan2 e_atan2 w_pow e_pow w_sqrt e_sqrt w_fmod e_fmod s_floor s_fabs)
# s_fpclassify: newlib's math.h takes a compiler that does not call itself
# GCC 4.4 or later (clang says 4.2) for one without the classification
# builtins, and its isnan and fpclassify then call __fpclassifyd.
set(OM_NEWLIB_COMMON s_rint s_scalbn s_copysign s_finite s_isnan s_isinf s_isnand s_isinfd
  s_nan s_lib_ver s_fpclassify)

set(om_nl_sources)
foreach(f ${OM_NEWLIB_MATH})
  list(APPEND om_nl_sources ${OM_NEWLIB_SRC}/newlib/libm/math/${f}.c)
endforeach()
foreach(f ${OM_NEWLIB_COMMON})
  list(APPEND om_nl_sources ${OM_NEWLIB_SRC}/newlib/libm/common/${f}.c)
endforeach()

# The tarball's top folder has no fixed name (newlib-salsa in Debian's):
# strip it, and unpack only the maths sources and the C headers.
add_custom_command(
  OUTPUT ${om_nl_sources} ${OM_NEWLIB_DIR}/unpacked.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${OM_NEWLIB_SRC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${OM_NEWLIB_SRC}
  COMMAND tar -xJf ${OM_NEWLIB_TARBALL} -C ${OM_NEWLIB_SRC} --strip-components=1 --wildcards
          "*/newlib/libm/math/*" "*/newlib/libm/common/*" "*/newlib/libc/include/*"
  COMMAND ${CMAKE_COMMAND} -E touch ${OM_NEWLIB_DIR}/unpacked.stamp
  DEPENDS ${OM_NEWLIB_TARBALL}
  COMMENT "Unpacking newlib's libm sources"
  VERBATIM)

execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE om_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)

add_library(om_libm_fdlibm OBJECT ${om_nl_sources})
set_source_files_properties(${om_nl_sources} PROPERTIES GENERATED TRUE LANGUAGE C)
target_compile_options(om_libm_fdlibm PRIVATE -nostdinc -isystem ${om_gcc_include}
  -I${OM_NEWLIB_SRC}/newlib/libc/include -I${OM_NEWLIB_SRC}/newlib/libm/common
  -O2 -fno-builtin -ffp-contract=off -fno-stack-protector -fno-lto -w -fPIC)

# Our part of the archive: plain code, no sanitizer instrumentation, so that
# the archive references nothing outside itself in any build.
file(GLOB om_libm_own CONFIGURE_DEPENDS ${OM_ROOT}/port/libm/*.cpp ${OM_ROOT}/port/libm/*.c)
add_library(om_libm_port OBJECT ${om_libm_own})
om_layer_folder(om_libm port/libm)
target_include_directories(om_libm_port PRIVATE ${OM_ROOT})
target_compile_options(om_libm_port PRIVATE -Wall -Wextra -O2 -frounding-math -ffp-contract=off
  -fno-stack-protector -fno-exceptions -fPIC)

set(OM_LIBM_MAP ${OM_ROOT}/port/libm/om_libm.syms)
set(OM_LIBM_ARCHIVE ${OM_NEWLIB_DIR}/libom_libm.a)
set(om_renamed)
foreach(f ${OM_NEWLIB_MATH} ${OM_NEWLIB_COMMON})
  list(APPEND om_renamed ${OM_NEWLIB_DIR}/renamed/${f}.o)
endforeach()
add_custom_command(
  OUTPUT ${OM_LIBM_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:om_libm_fdlibm>,|>" -DMAP=${OM_LIBM_MAP}
          -DOUT=${OM_NEWLIB_DIR}/renamed -DOBJCOPY=${CMAKE_OBJCOPY}
          -P ${OM_ROOT}/cmake/om_newlib_rename.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -f ${OM_LIBM_ARCHIVE}
  COMMAND ${CMAKE_AR} rcs ${OM_LIBM_ARCHIVE} ${om_renamed} $<TARGET_OBJECTS:om_libm_port>
  DEPENDS om_libm_fdlibm om_libm_port $<TARGET_OBJECTS:om_libm_fdlibm> $<TARGET_OBJECTS:om_libm_port>
          ${OM_LIBM_MAP} ${OM_ROOT}/cmake/om_newlib_rename.cmake
  COMMENT "Renaming fdlibm's symbols into om_libm"
  VERBATIM COMMAND_EXPAND_LISTS)
add_custom_target(om_libm_archive DEPENDS ${OM_LIBM_ARCHIVE})

add_library(om_libm STATIC IMPORTED GLOBAL)
# No include folder of its own: an imported target's folders count as system
# folders, which would hide the warnings of every header of ours.
set_target_properties(om_libm PROPERTIES IMPORTED_LOCATION ${OM_LIBM_ARCHIVE})
add_dependencies(om_libm om_libm_archive)
