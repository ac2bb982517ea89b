# The build-time generator (tools/gen/om_gen.py): unit function and data maps,
# stub sites and stubs, layout descriptors and converters. Its output lives in
# the build tree only; its inputs are the unit folders, the port list, the
# retail address table and the record-layout catalogue.

# Debian's python3-clang-14 belongs to the system interpreter.
find_program(OM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# om_generate(NAME lib GENROOT dir ROOT dir UNITS dirs... PORT_LIST f ADDRESSES f
#             CATALOGUE f [INCLUDES dirs...] [LIBS libs...])
# An object library `lib` of the generated sources (objects, so that the maps
# are linked whatever the order of the archives), written below
# GENROOT/port/data; GENROOT goes first on its users' include path.
function(om_generate)
  cmake_parse_arguments(G "" "NAME;GENROOT;ROOT;PORT_LIST;ADDRESSES;CATALOGUE" "UNITS;INCLUDES;LIBS" ${ARGN})
  set(out ${G_GENROOT}/port/data)
  set(srcs ${out}/om_units_gen.cpp ${out}/om_stubs_gen.cpp ${out}/om_layouts_gen.cpp)
  set(unit_srcs)
  foreach(d ${G_UNITS})
    file(GLOB s CONFIGURE_DEPENDS ${G_ROOT}/${d}/*.cpp ${G_ROOT}/${d}/*.c ${G_ROOT}/${d}/*.h)
    list(APPEND unit_srcs ${s})
  endforeach()
  set(incs)
  set(inputs)
  foreach(k PORT_LIST ADDRESSES CATALOGUE)
    if(G_${k})
      string(TOLOWER ${k} opt)
      string(REPLACE "_" "-" opt ${opt})
      list(APPEND incs --${opt} ${G_${k}})
      list(APPEND inputs ${G_${k}})
    endif()
  endforeach()
  foreach(i ${G_INCLUDES})
    list(APPEND incs --include ${i})
  endforeach()
  file(MAKE_DIRECTORY ${out})
  add_custom_command(
    OUTPUT ${srcs} ${out}/om_layouts_gen.h
    COMMAND ${OM_PYTHON3} ${OM_ROOT}/tools/gen/om_gen.py --root ${G_ROOT} --units ${G_UNITS}
      ${incs} --out ${out} --depfile ${out}/om_gen.d
    DEPENDS ${OM_ROOT}/tools/gen/om_gen.py ${inputs} ${unit_srcs}
    DEPFILE ${out}/om_gen.d
    COMMENT "Generating unit maps, stubs and layout converters in ${out}"
    VERBATIM)
  add_library(${G_NAME} OBJECT ${srcs})
  om_flags(${G_NAME})
  target_include_directories(${G_NAME} BEFORE PUBLIC ${G_GENROOT})
  target_include_directories(${G_NAME} PRIVATE ${G_ROOT})
  target_link_libraries(${G_NAME} PUBLIC om_port_data om_port_host ${G_LIBS})
endfunction()

set(OM_UNIT_DIRS kacore kamath ka3d kaps2 kasound gamelib edtools game)
om_generate(NAME om_generated
  GENROOT ${CMAKE_BINARY_DIR}/generated
  ROOT ${OM_ROOT}
  UNITS ${OM_UNIT_DIRS}
  PORT_LIST ${OM_ROOT}/port/data/units/port_list.tsv
  ADDRESSES ${OM_ROOT}/port/data/addresses/retail.tsv
  CATALOGUE ${OM_ROOT}/port/data/layouts/catalogue.toml
  INCLUDES ${CMAKE_BINARY_DIR}/generated ${SDL2_INCLUDE_DIRS}
  LIBS om_kacore om_kamath om_ka3d om_kaps2 om_kasound om_gamelib om_edtools om_game)
target_link_libraries(olmrake PRIVATE om_generated)
