# Build helpers shared by every folder.

set(OM_ROOT ${CMAKE_CURRENT_SOURCE_DIR})

# The sanitizers' flags of every compile and link (none by default).
if(OM_SANITIZE STREQUAL "thread")
  set(OM_SANITIZE_FLAGS -fsanitize=thread)
  set(OM_SANITIZE_COMPILE -fno-omit-frame-pointer)
elseif(OM_SANITIZE)
  set(OM_SANITIZE_FLAGS -fsanitize=address,undefined)
  set(OM_SANITIZE_COMPILE -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
else()
  set(OM_SANITIZE_FLAGS)
endif()

# Flags of all of our own code. The console's float mode (round toward zero,
# flush to zero) is set at run time on the game thread: the compiler must not
# fold constants in round-to-nearest or fuse multiply-adds behind it.
# GCC 12 with -frounding-math lays a static table out wrongly when an inexact
# double constant fills a float field (the rows after it shift, silently):
# such a conversion is an error, so float fields take float literals (0.15f).
function(om_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -frounding-math -ffp-contract=off -Werror=float-conversion)
  target_include_directories(${target} PRIVATE ${OM_ROOT} ${CMAKE_BINARY_DIR}/generated)
  if(OM_SANITIZE_FLAGS)
    target_compile_options(${target} PRIVATE ${OM_SANITIZE_FLAGS} ${OM_SANITIZE_COMPILE})
    target_link_options(${target} PRIVATE ${OM_SANITIZE_FLAGS})
  endif()
endfunction()

# One static library of a folder's own *.cpp (not its subfolders). A folder
# with no sources yet gives an interface library so that links still work.
# A layer is its folder: no file lists, so a file's place in the tree says
# which layer it belongs to (scripts/check-wiring checks that every source
# lies in a layer's folder).
function(om_layer name dir)
  if(ARGN)
    message(FATAL_ERROR "om_layer(${name} ${dir}): a layer is one folder, without file lists (${ARGN})")
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${OM_ROOT}/${dir}/*.cpp ${OM_ROOT}/${dir}/*.c)
  om_layer_folder(${name} ${dir})
  om_layer_sources(${name} ${srcs})
endfunction()

# om_layer_group(name DIRS dirs...): one static library of several folders'
# own sources, for a layer whose parts call each other both ways.
function(om_layer_group name)
  cmake_parse_arguments(L "" "" "DIRS" ${ARGN})
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "om_layer_group(${name}): a layer group names folders only (${L_UNPARSED_ARGUMENTS})")
  endif()
  set(srcs)
  foreach(d ${L_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${OM_ROOT}/${d}/*.cpp ${OM_ROOT}/${d}/*.c)
    list(APPEND srcs ${s})
    om_layer_folder(${name} ${d})
  endforeach()
  om_layer_sources(${name} ${srcs})
endfunction()

# Records that a library's sources are the folder's own (for the wiring
# check's list, written by om_layer_list).
function(om_layer_folder name dir)
  set_property(GLOBAL APPEND PROPERTY OM_LAYER_FOLDERS "${name} ${dir}")
endfunction()

# The library of a layer. The layers form no cycle (scripts/check-wiring
# checks the archives), so every link names each library once.
function(om_layer_sources name)
  if(ARGN)
    add_library(${name} STATIC ${ARGN})
    om_flags(${name})
    target_include_directories(${name} PUBLIC ${OM_ROOT} ${CMAKE_BINARY_DIR}/generated)
    set_property(TARGET ${name} PROPERTY OM_IS_STATIC 1)
    set_property(GLOBAL APPEND PROPERTY OM_LAYER_ARCHIVES "$<TARGET_FILE:${name}>")
    if(OM_SANITIZE_FLAGS)
      target_link_options(${name} INTERFACE ${OM_SANITIZE_FLAGS})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${OM_ROOT} ${CMAKE_BINARY_DIR}/generated)
  endif()
endfunction()

# Writes, for the wiring check (scripts/check-wiring): BUILD/om_layers.txt,
# the layers' archives one a line (its cycle test); om_layer_folders.txt,
# each library and a folder of its sources (its folder test); and
# om_layer_links.txt, each library and the libraries it links (its test that
# a layer calls only what it may).
function(om_layer_list)
  get_property(files GLOBAL PROPERTY OM_LAYER_ARCHIVES)
  list(APPEND files ${ARGN})
  list(JOIN files "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/om_layers.txt CONTENT "${text}\n")
  get_property(folders GLOBAL PROPERTY OM_LAYER_FOLDERS)
  list(JOIN folders "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/om_layer_folders.txt CONTENT "${text}\n")
  get_property(links GLOBAL PROPERTY OM_LAYER_LINKS)
  list(JOIN links "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/om_layer_links.txt CONTENT "${text}\n")
endfunction()

# A folder's name for the layer group that holds it: linking om_ka3d links
# the engine.
function(om_layer_alias name group)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${group})
  set_property(GLOBAL APPEND PROPERTY OM_LAYER_LINKS "${name} ${group}")
endfunction()

# om_layer_exception(layer file libs...): one file of a layer that calls
# libraries its layer does not link (the program links them), named so that
# the wiring check lets that file, and no other of its layer, call them.
function(om_layer_exception name file)
  list(JOIN ARGN " " deps)
  set_property(GLOBAL APPEND PROPERTY OM_LAYER_LINKS "${name}/${file} ${deps}")
endfunction()

# A layer's links are what it may call (the wiring check compares them with
# what its archive's objects call).
function(om_layer_link name)
  list(JOIN ARGN " " deps)
  set_property(GLOBAL APPEND PROPERTY OM_LAYER_LINKS "${name} ${deps}")
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# om_test(NAME name SOURCES a.cpp... LIBS layers... [LABELS l...])
# A GoogleTest executable; its cases are discovered for ctest.
function(om_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  om_flags(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # The game's test doubles (tests/game/main/world_fakes.cpp) spy on the real
  # 3D font, language switch and double-byte spacing: the link sends the
  # game's calls to the spies, which call the real functions.
  list(FILTER T_SOURCES INCLUDE REGEX "world_fakes\\.cpp$")
  if(T_SOURCES)
    om_world_fakes_wraps(${T_NAME})
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    OM_SOURCE_DIR="${OM_ROOT}" OM_BINARY_DIR="${CMAKE_BINARY_DIR}"
    OM_PROGRAM="$<TARGET_FILE:olmrake>")
  # Tests write below it; made at configure, so that one test run alone in a
  # fresh build tree finds it too.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/testtmp)
  set(props ENVIRONMENT "OM_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
    if("threaded" IN_LIST T_LABELS)
      set_property(GLOBAL APPEND PROPERTY OM_THREADED_TESTS ${T_NAME})
    endif()
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# The links that send the game's calls of the functions the test doubles
# (tests/game/main/world_fakes.cpp) spy on to the spies, which call the real
# ones: every program that links the doubles needs them.
function(om_world_fakes_wraps target)
  target_link_options(${target} PRIVATE
    "LINKER:--wrap=_Z6Text3DPKcffffffii,--wrap=_Z11NewLanguagei,--wrap=_Z17AddSpacesIntoTextPcmi"
    "LINKER:--wrap=_Z7ResetAIv,--wrap=_Z6InitAIv,--wrap=_Z19FindNearestCreatureP7kavec_siS0_"
    "LINKER:--wrap=_Z14KillGameObjectP5obj_si,--wrap=_Z12MoveCreatureP10creature_s"
    "LINKER:--wrap=_Z9DrawKwyllP10creature_s,--wrap=_Z10ResetKwyllP10creature_s"
    "LINKER:--wrap=_Z13ObjectToKwyllP5obj_sP10creature_s"
    "LINKER:--wrap=_Z14DrawJeepTrailsv,--wrap=_Z9ResetJeepP10creature_s,--wrap=_Z14DrawPlayerJeepP10creature_s"
    "LINKER:--wrap=_Z14MovePlayerJeepP10creature_sP7kapad_s,--wrap=_Z24ProcessWesternArenaLevelv"
    "LINKER:--wrap=_Z17WesternArenaResetv,--wrap=_Z26DrawWesternArenaLevelExtrav,--wrap=_Z20LoadWesternArenaDatav"
    "LINKER:--wrap=_Z16PlayerHitBuggiesP10creature_s,--wrap=_Z19ProcessGenericTrailiP7kavec_sff"
    "LINKER:--wrap=_Z9HitCratesP5obj_si,--wrap=_Z11ResetCratesv,--wrap=_Z12UpdateCratesv"
    "LINKER:--wrap=_Z17NewCrateAnimationP11cratecube_siii,--wrap=_Z8CrateOffP12crategroup_sP11cratecube_sii"
    "LINKER:--wrap=_Z14HopCratesAbovefP12crategroup_sP11cratecube_s"
    "LINKER:--wrap=_Z21DestroyAllNitroCratesP12crategroup_sP11cratecube_s"
    "LINKER:--wrap=_Z29StartExclamationCrateSequenceP12crategroup_sP11cratecube_s"
    "LINKER:--wrap=_Z23OpenPreviousCheckpointsiif,--wrap=_Z14GotoCheckpointP7kavec_si"
    "LINKER:--wrap=_Z12AddExtraLifeP7kavec_si,--wrap=_Z11AttackCrateP5obj_sP12crategroup_sP11cratecube_s"
    "LINKER:--wrap=_Z19CrateBounceReactionP12crategroup_sP11cratecube_sii"
    "LINKER:--wrap=_Z10DrawCratesv,--wrap=_Z19DrawCrateExplosionsv,--wrap=_Z15CrateCollisionsP5obj_s"
    "LINKER:--wrap=_Z15GroboCollisionsP5obj_s,--wrap=_Z11CloudFxInitv,--wrap=_Z8DoCloudsi,--wrap=_Z10InitCloudsv"
    "LINKER:--wrap=_Z14TimeTunnelInitPPvS_,--wrap=_Z16TimeTunnelRenderv,--wrap=_Z15TimeTunnelClosev"
    "LINKER:--wrap=_Z14SetLevelLightsv,--wrap=_Z23LightEverythingInEditorv,--wrap=_Z12InitSpecularv"
    "LINKER:--wrap=_Z10InitEnvirov,--wrap=_Z10LoadLightsv,--wrap=_Z9InitGlassv,--wrap=_Z12ProcessGlassi"
    "LINKER:--wrap=_Z7DoGlassi,--wrap=_Z17SetCreatureLightsP10creature_s"
    "LINKER:--wrap=_Z16SetNearestLightsP15Nearest_Light_s,--wrap=_Z11ResetLightsP15Nearest_Light_s"
    "LINKER:--wrap=_Z19EnviroGivenMaterialP7kamtl_s,--wrap=_Z21SpecularGivenMaterialP7kamtl_s"
    "LINKER:--wrap=_Z23FlickerPalGivenMaterialP7kamtl_s,--wrap=_Z18GlassGivenMaterialP7kamtl_s"
    "LINKER:--wrap=_Z9GetLightsP7kavec_sP15Nearest_Light_si"
    "LINKER:--wrap=_Z16InitPlayerEventsv,--wrap=_Z17ResetPlayerEventsv,--wrap=_Z10ResetGatesv"
    "LINKER:--wrap=_Z10ResetRingsv,--wrap=_Z9DrawRingsv,--wrap=_Z16ResetProjectilesv"
    "LINKER:--wrap=_Z17UpdateProjectilesv,--wrap=_Z15DrawProjectilesv,--wrap=_Z17CheckPlayerEventsP5obj_s"
    "LINKER:--wrap=_Z10CheckGatesP5obj_s,--wrap=_Z10CheckRingsP5obj_sPi"
    "LINKER:--wrap=_Z13AddProjectileP7kavec_sS0_S0_iiP5obj_s"
    "LINKER:--wrap=_Z11ResetChasesv,--wrap=_Z12UpdateChasesv,--wrap=_Z10DrawChasesi,--wrap=_Z10InitChasesv"
    "LINKER:--wrap=_Z8InitDeb3v,--wrap=_Z8ProcDeb3v,--wrap=_Z8DrawDeb3v,--wrap=_Z7AddDeb3P7kavec_siiPi,--wrap=_Z8ResetBugv,--wrap=_Z14UpdateBugLightP10creature_s,--wrap=_Z11AddBugLightP10creature_s,--wrap=_Z7DrawBugv,--wrap=_Z13AddAnimDebrisP14CharacterModelP7kamtx_sif,--wrap=_Z13AddGameDebrisiP7kavec_s,--wrap=_Z16AddGameDebrisRotiP7kavec_siii,--wrap=_Z16AddGameDebrisMtxiP7kavec_siP7kamtx_s,--wrap=_Z14InitGameDebrisv,--wrap=_Z12InitBugAreasv,--wrap=_Z13AddWarpDebrisP5obj_sPv,--wrap=_Z19AddMechanicalDebrisP7kavec_si"
    "LINKER:--wrap=_Z17UpdatePanelDebrisv,--wrap=_Z16ResetPanelDebrisv,--wrap=_Z11InitCreditsv"
    "LINKER:--wrap=_Z11DrawCreditsv,--wrap=_Z9DrawPanelv,--wrap=_Z17UpdatePlayerStatsP10creature_s"
    "LINKER:--wrap=_Z15UpdatePanelItemP12panelcount_sii,--wrap=_Z14AddPanelDebrisffifi"
    "LINKER:--wrap=_Z15DrawGameMessagePKcif")
endfunction()

# om_bench(NAME name SOURCES ... LIBS ...): a Google Benchmark program. The
# tests run it once, briefly (bench/om_bench.h), labelled "bench": a benchmark
# that crashes or reports an error fails the tests; its timings are not read.
function(om_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  om_flags(${B_NAME})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  add_test(NAME ${B_NAME} COMMAND ${B_NAME} --benchmark_min_time=0 --benchmark_repetitions=1)
  set_tests_properties(${B_NAME} PROPERTIES LABELS bench FAIL_REGULAR_EXPRESSION "ERROR OCCURRED"
    ENVIRONMENT "OM_BENCH_QUICK=1;OM_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;OM_BENCH_TMP=${CMAKE_BINARY_DIR}/bench")
endfunction()

# Adds every folder below dir that has a CMakeLists.txt, so new test and
# benchmark folders need no edit of a shared file.
function(om_add_subdirs dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${OM_ROOT}/${dir} ${OM_ROOT}/${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l ${lists})
    get_filename_component(d ${l} DIRECTORY)
    add_subdirectory(${OM_ROOT}/${dir}/${d} ${CMAKE_BINARY_DIR}/${dir}/${d})
  endforeach()
endfunction()

# om_targets_named(out regex): the executables of the whole project whose
# names match regex.
function(om_targets_named out regex)
  set(found)
  set(todo ${OM_ROOT})
  while(todo)
    list(POP_FRONT todo d)
    get_property(subs DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    list(APPEND todo ${subs})
    get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(kind ${t} TYPE)
      if(kind STREQUAL "EXECUTABLE" AND t MATCHES "${regex}")
        list(APPEND found ${t})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The build identity: the version and the git commit, fixed at configure time.
function(om_build_identity)
  execute_process(COMMAND git rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${OM_ROOT} OUTPUT_VARIABLE commit
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  # Outside a git checkout (an unpacked archive) the identity still ends in
  # seven hexadecimal digits.
  if(NOT rc EQUAL 0 OR NOT commit MATCHES "^[0-9a-f]+$")
    set(commit "0000000")
  endif()
  set(OM_BUILD_COMMIT ${commit})
  set(OM_BUILD_VERSION "${PROJECT_VERSION} BETA")
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/port/host)
  configure_file(${OM_ROOT}/port/host/om_build.h.in
    ${CMAKE_BINARY_DIR}/generated/port/host/om_build.h @ONLY)
endfunction()
