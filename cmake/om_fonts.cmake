# The overlay's fonts, compiled into the program. scripts/fetch-fonts brings
# the two TTFs (and their licence) from a pinned package and checks their
# digests; it runs again at every configure, which costs two digests once the
# files are there. A build step then writes the files as byte arrays into a
# source of the build tree, which the UI layer's library compiles.
set(OM_FONT_DIR ${OM_ROOT}/.cache/fonts CACHE PATH "Folder of the fetched fonts (scripts/fetch-fonts)")
execute_process(COMMAND ${OM_ROOT}/scripts/fetch-fonts ${OM_FONT_DIR} RESULT_VARIABLE om_fonts_rc)
if(NOT om_fonts_rc EQUAL 0)
  message(FATAL_ERROR "The overlay's fonts are not in ${OM_FONT_DIR} and could not be fetched: "
    "run scripts/fetch-fonts (it needs npm) and configure again")
endif()
set(om_fonts_out ${CMAKE_BINARY_DIR}/generated/port/ui/om_fonts.cpp)
add_custom_command(
  OUTPUT ${om_fonts_out}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${om_fonts_out} -DHEADER=port/ui/om_fonts.h
    "-DFILES=om_font_regular=${OM_FONT_DIR}/AtkinsonHyperlegible-Regular.ttf;om_font_bold=${OM_FONT_DIR}/AtkinsonHyperlegible-Bold.ttf"
    -P ${OM_ROOT}/cmake/om_embed.cmake
  DEPENDS ${OM_ROOT}/cmake/om_embed.cmake ${OM_ROOT}/port/ui/om_fonts.h ${OM_FONT_DIR}/AtkinsonHyperlegible-Regular.ttf
    ${OM_FONT_DIR}/AtkinsonHyperlegible-Bold.ttf
  COMMENT "Embedding the overlay's fonts"
  VERBATIM)
target_sources(om_port_ui PRIVATE ${om_fonts_out})
