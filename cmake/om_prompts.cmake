# The 3D font's button-prompt icons: tools/prompts/om_prompt_icons.py draws
# the 144 PNGs (with the overlay's bold font for their labels) into the build
# tree and writes them as a source of the game layer's library. The PNGs stay
# beside it, where the tests check them with pngcheck.
set(OM_PROMPT_DIR ${CMAKE_BINARY_DIR}/generated/prompts)
set(om_prompts_out ${CMAKE_BINARY_DIR}/generated/game/om_prompt_icons.cpp)
add_custom_command(
  OUTPUT ${om_prompts_out}
  COMMAND ${OM_PYTHON3} ${OM_ROOT}/tools/prompts/om_prompt_icons.py
    --font ${OM_FONT_DIR}/AtkinsonHyperlegible-Bold.ttf --out-dir ${OM_PROMPT_DIR} --source ${om_prompts_out}
  DEPENDS ${OM_ROOT}/tools/prompts/om_prompt_icons.py ${OM_FONT_DIR}/AtkinsonHyperlegible-Bold.ttf
  COMMENT "Drawing the button-prompt icons"
  VERBATIM)
target_sources(om_game PRIVATE ${om_prompts_out})
