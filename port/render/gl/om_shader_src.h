// The GLSL 330 sources of the shader programs. Each is compiled behind a
// header that defines the program names, PROGRAM, PARTICLE and GEMS, so one
// text serves every program and each keeps only its own branches.
#pragma once

// The vertex stage of all 17 programs: the console's vector-unit-1 work.
extern const char om_vu_vs[];
// The fragment stage of programs 0 to 14: the GS pixel pipeline.
extern const char om_vu_fs[];
// The fragment stage of the two gem programs.
extern const char *om_gem_fs;
