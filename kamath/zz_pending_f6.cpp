// Temporary stand-ins until their owners land:
// - om_wide_clip (gameplay rework): clip tests counted.
// - The vector-unit and accumulator functions without a host body, until the
//   generated stub sites replace them: each reports its first call and
//   aborts unless OLMRAKE_STUBS=continue.
#include "kamath/zz_pending_f6.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Stands in for functions without a body and counts the widescreen clip tests. Each stub made by
// OM_PENDING_STUB calls this with its own flag, and a line is printed on that stub's first call.
// The environment is then consulted on every call, and the process aborts unless it says to
// continue. om_wide_clip is separate and merely updates two totals.
void om_pending_stub(const char *unit, const char *function, bool *hit)
{
    if (!*hit) {
        *hit = true;
        fprintf(stderr, "Varlodex: Olmrake: stub hit: %s (%s, 0x%08x): %s\n", function, unit, 0u,
                "hle unit without a port body");
    }
    const char *mode = getenv("OLMRAKE_STUBS");
    // An unset variable comes back as null and must not reach strcmp. The match is exact, so
    // another value or spelling aborts.
    if (mode && strcmp(mode, "continue") == 0)
        return;
    fprintf(stderr, "Varlodex: Olmrake: aborting; set OLMRAKE_STUBS=continue to log stub hits and go on\n");
    // abort need not flush open streams, so the message is pushed out first.
    fflush(stderr);
    abort();
}

} // namespace

// Both totals start at zero and grow as tests come in; nothing here resets them.
int32_t om_pending_wide_tests = 0;
int32_t om_pending_wide_seen = 0;

void om_wide_clip(int32_t passed)
{
    om_pending_wide_tests++;
    // ORs the bits of the calls together: 1 and then 4 leaves 5, so a set bit tells that some call
    // passed it, not how often.
    om_pending_wide_seen |= passed;
}

// The static flag starts false and belongs to one generated function alone, so one stub's report
// does not silence another's. #name puts the function's own name in the message.
#define OM_PENDING_STUB(unit, name)                                                                \
    void name(void)                                                                                \
    {                                                                                              \
        static bool hit;                                                                           \
        om_pending_stub(unit, #name, &hit);                                                        \
    }

// A stub that is allowed to go on computes nothing, so memory its caller expected to be filled
// stays as it was.
OM_PENDING_STUB("kamath/kamath", KaFrsqrt)
OM_PENDING_STUB("kamath/kamath", KaFadda)
OM_PENDING_STUB("kamath/kamath", KaFsuba)
OM_PENDING_STUB("kamath/kamath", KaFmula)
OM_PENDING_STUB("kamath/kamath", KaFmadd)
OM_PENDING_STUB("kamath/kamath", KaFmadda)
OM_PENDING_STUB("kamath/kamath", KaFmsuba)
OM_PENDING_STUB("kacore/asmmem", KaMemSet128)
OM_PENDING_STUB("kamath/kamtxvu0", KaMtxCopy34VU0)
OM_PENDING_STUB("kamath/kamtxvu0", KaMtxCopy44VU0)
OM_PENDING_STUB("kamath/kamtxvu0", KaMtxPreScaleUVU0)
OM_PENDING_STUB("kamath/kamtxvu0", KaMtxSetRotateXYZVU0Kivo)
OM_PENDING_STUB("kamath/kamtxvu0", KaMtxSetRotateXYZVU0ORIG)
OM_PENDING_STUB("kamath/kamtxvu0", KaMtxMulnVU0)
OM_PENDING_STUB("kamath/kaplnvu0", KaPlnEqnVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVec4MtxTransformHVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVecClipTestPointVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVec4LerpVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVecMtxTransformVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVecInvMtxTransformVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVecMagVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVecMagSqrVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVecDiffVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVecDiffSqrVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVecNormVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVecLerpVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVecMtxTransformVU0NS)
OM_PENDING_STUB("kamath/kavecvu0", KaVecMtxTransformZVU0NS)
OM_PENDING_STUB("kamath/kavecvu0", KaVecMtxTransformWVU0NS)
OM_PENDING_STUB("kamath/kavecvu0", KaVec4MtxTransformVU0N)
OM_PENDING_STUB("kamath/kavecvu0", KaVec4MtxRotateVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVec4MagVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVec4MagSqrVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVec4DiffVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVec4DiffSqrVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVec4NormVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVec4AddVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVec4ConvertToIntVU0)
OM_PENDING_STUB("kamath/kavecvu0", KaVec4PersXYZVU0)
OM_PENDING_STUB("ka3d/kacamvu0", KaCameraScreenTestPointsVU0)
OM_PENDING_STUB("ka3d/kacamvu0", KaCameraScissorTestPointsVU0)
OM_PENDING_STUB("ka3d/kacamvu0", KaCameraClipTestPointsVU0)
