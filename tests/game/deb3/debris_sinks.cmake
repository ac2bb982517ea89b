# The links that send the debris units' effects, sounds, pad feel, prints,
# lights and terrain queries to tests/game/deb3/debris_sinks.cpp.
function(om_debris_sinks target)
  target_sources(${target} PRIVATE ${OM_ROOT}/tests/game/deb3/debris_sinks.cpp)
  target_link_options(${target} PRIVATE
    "LINKER:--wrap=_Z25AddFiniteShotDebrisEffectPiiPKfi,--wrap=_Z27AddVariableShotDebrisEffectiPKfiss"
    "LINKER:--wrap=_Z31AddVariableShotDebrisEffectMtx2iPKfiPK7kamtx_sS3_,--wrap=_Z7GameSfxiP7kavec_s"
    "LINKER:--wrap=_Z9NewRumbleP8rumble_si,--wrap=_Z7NewBuzzP8rumble_si,--wrap=_Z10NewRayCastPK7kavec_sPS_f"
    "LINKER:--wrap=_Z9NewShadowP7kavec_sf,--wrap=_Z13NewShadowMaskP7kavec_sfi,--wrap=_Z10ShadowInfov"
    "LINKER:--wrap=_Z11EShadowInfov,--wrap=_Z18KaRndrAddFootPrinttffiPK7kavec_sS1_ii"
    "LINKER:--wrap=_Z22KaCameraClipTestPointsPK7kavec_siPK7kamtx_s"
    "LINKER:--wrap=_Z23KaLightAddSpotXSpanFadePK7kavec_sffiiii,--wrap=_Z18LookupDebrisEffectPKc")
endfunction()
