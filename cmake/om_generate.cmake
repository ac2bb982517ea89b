# The build-time generator (tools/gen/om_gen.py): unit function and data maps,
# stub sites and stubs, layout descriptors and converters. Its output lives in
# the build tree only; its inputs are the unit folders, the port list, the
# retail address table and the record-layout catalogue.
#
# It runs in steps that Ninja reruns only for what changed: the catalogue's
# layouts (one step), then one step per unit that writes that unit's maps and
# stubs (its libclang parse is cached beside them and taken again only when a
# file it read changed), then the small index of the unit lists. Each step
# writes its outputs only when their text changes and lists what it read in a
# depfile.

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
  set(gen ${OM_ROOT}/tools/gen/om_gen.py)
  set(tables)
  set(table_files)
  foreach(k PORT_LIST ADDRESSES)
    if(G_${k})
      string(TOLOWER ${k} opt)
      string(REPLACE "_" "-" opt ${opt})
      list(APPEND tables --${opt} ${G_${k}})
      list(APPEND table_files ${G_${k}})
    endif()
  endforeach()
  set(incs)
  foreach(i ${G_INCLUDES})
    list(APPEND incs --include ${i})
  endforeach()
  file(MAKE_DIRECTORY ${out}/units)
  set(common --root ${G_ROOT} ${incs} --out ${out})

  set(cat)
  if(G_CATALOGUE)
    set(cat --catalogue ${G_CATALOGUE})
  endif()
  add_custom_command(
    OUTPUT ${out}/om_layouts_gen.h ${out}/om_layouts_gen.cpp ${out}/om_layouts.json
    COMMAND ${OM_PYTHON3} ${gen} --mode layouts ${common} ${cat} --depfile ${out}/om_layouts.d
    DEPENDS ${gen} ${G_CATALOGUE}
    DEPFILE ${out}/om_layouts.d
    COMMENT "Generating layout converters in ${out}"
    VERBATIM)

  # The units: every source of the unit folders, and the units that only the
  # port list names (stubbed units with no source); cmake runs again when the
  # port list changes, so that a new unit gets its step.
  set(units)
  foreach(d ${G_UNITS})
    file(GLOB s CONFIGURE_DEPENDS ${G_ROOT}/${d}/*.cpp ${G_ROOT}/${d}/*.c)
    foreach(f ${s})
      get_filename_component(stem ${f} NAME_WE)
      list(APPEND units ${d}/${stem})
      set(src_${d}/${stem} ${f})
    endforeach()
  endforeach()
  if(G_PORT_LIST)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${G_PORT_LIST})
    file(STRINGS ${G_PORT_LIST} rows REGEX "^(stub|port|unit)\t")
    foreach(r ${rows})
      if(r MATCHES "^[a-z]+\t([^\t]+)\t")
        list(APPEND units ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES units)
  list(SORT units)

  set(srcs ${out}/om_layouts_gen.cpp ${out}/om_units_index.cpp)
  set(frags)
  foreach(u ${units})
    string(MAKE_C_IDENTIFIER ${u} id)
    set(cpp ${out}/units/om_unit_${id}.cpp)
    set(frag ${out}/units/${id}.frag.json)
    set(source)
    set(source_dep)
    if(src_${u})
      set(source --source ${src_${u}})
      set(source_dep ${src_${u}})
    endif()
    add_custom_command(
      OUTPUT ${cpp} ${frag}
      COMMAND ${OM_PYTHON3} ${gen} --mode unit --unit ${u} ${source} ${common} ${tables}
        --depfile ${out}/units/${id}.d
      DEPENDS ${gen} ${source_dep} ${table_files} ${out}/om_layouts.json
      DEPFILE ${out}/units/${id}.d
      COMMENT "Generating the maps of ${u}"
      VERBATIM)
    list(APPEND srcs ${cpp})
    list(APPEND frags ${frag})
  endforeach()

  add_custom_command(
    OUTPUT ${out}/om_units_index.cpp
    COMMAND ${OM_PYTHON3} ${gen} --mode index ${common} ${tables} --fragments ${frags}
    DEPENDS ${gen} ${frags} ${table_files}
    COMMENT "Generating the unit map index in ${out}"
    VERBATIM)

  add_library(${G_NAME} OBJECT ${srcs})
  om_flags(${G_NAME})
  # The unit folders' root goes before the project's: a test's fixture units
  # must never be shadowed by a game unit of the same name. The generated
  # headers go before both.
  target_include_directories(${G_NAME} BEFORE PRIVATE ${G_ROOT})
  target_include_directories(${G_NAME} BEFORE PUBLIC ${G_GENROOT})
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
