// The program's own OpenGL 3.3 core entry points: one function pointer per
// GL function the renderer calls, loaded from the current context with
// SDL_GL_GetProcAddress. The program never links libGL and uses no loader
// library; Mesa's glcorearb.h supplies only the types, enums and pointer
// typedefs (no prototypes without GL_GLEXT_PROTOTYPES).
#pragma once

#include <GL/glcorearb.h>

#include "port/host/sdl3/om_sdl3.h"

// Every entry point in load order, as X(name without "gl", its upper-case
// form for the PFNGL...PROC typedef). The order is the order of lookup and
// of the "missing" lines in the log.
#define OM_GL_ENTRY_POINTS(X)                                                                      \
    X(Clear, CLEAR)                                                                                \
    X(ClearColor, CLEARCOLOR)                                                                      \
    X(Viewport, VIEWPORT)                                                                          \
    X(Scissor, SCISSOR)                                                                            \
    X(ClearDepth, CLEARDEPTH)                                                                      \
    X(GetString, GETSTRING)                                                                        \
    X(GetError, GETERROR)                                                                          \
    X(GetIntegerv, GETINTEGERV)                                                                    \
    X(Enable, ENABLE)                                                                              \
    X(Disable, DISABLE)                                                                            \
    X(DepthFunc, DEPTHFUNC)                                                                        \
    X(DepthMask, DEPTHMASK)                                                                        \
    X(ColorMask, COLORMASK)                                                                        \
    X(StencilFunc, STENCILFUNC)                                                                    \
    X(StencilOp, STENCILOP)                                                                        \
    X(StencilMask, STENCILMASK)                                                                    \
    X(ClearStencil, CLEARSTENCIL)                                                                  \
    X(BlendFuncSeparate, BLENDFUNCSEPARATE)                                                        \
    X(BlendEquationSeparate, BLENDEQUATIONSEPARATE)                                                \
    X(PolygonMode, POLYGONMODE)                                                                    \
    X(PixelStorei, PIXELSTOREI)                                                                    \
    X(ReadPixels, READPIXELS)                                                                      \
    X(GenTextures, GENTEXTURES)                                                                    \
    X(DeleteTextures, DELETETEXTURES)                                                              \
    X(BindTexture, BINDTEXTURE)                                                                    \
    X(ActiveTexture, ACTIVETEXTURE)                                                                \
    X(TexParameteri, TEXPARAMETERI)                                                                \
    X(GenerateMipmap, GENERATEMIPMAP)                                                              \
    X(TexImage2D, TEXIMAGE2D)                                                                      \
    X(TexSubImage2D, TEXSUBIMAGE2D)                                                                \
    X(GenBuffers, GENBUFFERS)                                                                      \
    X(DeleteBuffers, DELETEBUFFERS)                                                                \
    X(BindBuffer, BINDBUFFER)                                                                      \
    X(BufferData, BUFFERDATA)                                                                      \
    X(TexBuffer, TEXBUFFER)                                                                        \
    X(GenVertexArrays, GENVERTEXARRAYS)                                                            \
    X(DeleteVertexArrays, DELETEVERTEXARRAYS)                                                      \
    X(BindVertexArray, BINDVERTEXARRAY)                                                            \
    X(EnableVertexAttribArray, ENABLEVERTEXATTRIBARRAY)                                            \
    X(VertexAttribPointer, VERTEXATTRIBPOINTER)                                                    \
    X(VertexAttribIPointer, VERTEXATTRIBIPOINTER)                                                  \
    X(CreateShader, CREATESHADER)                                                                  \
    X(ShaderSource, SHADERSOURCE)                                                                  \
    X(CompileShader, COMPILESHADER)                                                                \
    X(GetShaderiv, GETSHADERIV)                                                                    \
    X(GetShaderInfoLog, GETSHADERINFOLOG)                                                          \
    X(DeleteShader, DELETESHADER)                                                                  \
    X(CreateProgram, CREATEPROGRAM)                                                                \
    X(AttachShader, ATTACHSHADER)                                                                  \
    X(LinkProgram, LINKPROGRAM)                                                                    \
    X(GetProgramiv, GETPROGRAMIV)                                                                  \
    X(GetProgramInfoLog, GETPROGRAMINFOLOG)                                                        \
    X(UseProgram, USEPROGRAM)                                                                      \
    X(DeleteProgram, DELETEPROGRAM)                                                                \
    X(GetUniformLocation, GETUNIFORMLOCATION)                                                      \
    X(UniformMatrix4fv, UNIFORMMATRIX4FV)                                                          \
    X(Uniform1i, UNIFORM1I)                                                                        \
    X(Uniform4i, UNIFORM4I)                                                                        \
    X(Uniform2i, UNIFORM2I)                                                                        \
    X(Uniform4fv, UNIFORM4FV)                                                                      \
    X(Uniform4uiv, UNIFORM4UIV)                                                                    \
    X(Uniform4ui, UNIFORM4UI)                                                                      \
    X(Uniform3ui, UNIFORM3UI)                                                                      \
    X(Uniform3fv, UNIFORM3FV)                                                                      \
    X(UniformMatrix3fv, UNIFORMMATRIX3FV)                                                          \
    X(Uniform3i, UNIFORM3I)                                                                        \
    X(Uniform4f, UNIFORM4F)                                                                        \
    X(DrawElements, DRAWELEMENTS)                                                                  \
    X(DrawArrays, DRAWARRAYS)                                                                      \
    X(DrawArraysInstanced, DRAWARRAYSINSTANCED)                                                    \
    X(VertexAttribDivisor, VERTEXATTRIBDIVISOR)                                                    \
    X(GenFramebuffers, GENFRAMEBUFFERS)                                                            \
    X(DeleteFramebuffers, DELETEFRAMEBUFFERS)                                                      \
    X(BindFramebuffer, BINDFRAMEBUFFER)                                                            \
    X(CheckFramebufferStatus, CHECKFRAMEBUFFERSTATUS)                                              \
    X(FramebufferTexture2D, FRAMEBUFFERTEXTURE2D)                                                  \
    X(GenRenderbuffers, GENRENDERBUFFERS)                                                          \
    X(DeleteRenderbuffers, DELETERENDERBUFFERS)                                                    \
    X(BindRenderbuffer, BINDRENDERBUFFER)                                                          \
    X(RenderbufferStorageMultisample, RENDERBUFFERSTORAGEMULTISAMPLE)                              \
    X(FramebufferRenderbuffer, FRAMEBUFFERRENDERBUFFER)                                            \
    X(BlitFramebuffer, BLITFRAMEBUFFER)

// The count is written by hand and equals the rows of OM_GL_ENTRY_POINTS: Clear is the 1st and
// BlitFramebuffer the 82nd. Nothing in this header ties the two together, so a row added or
// removed needs the same change here; with one more row and no change, the list would declare 83
// pointers while this constant still said 82. As an enumerator it is a compile-time constant,
// usable as an array size or in a static assertion, and takes no storage. It counts the functions
// asked for, not the ones the context turned out to have.
enum { OM_GL_ENTRY_COUNT = 82 };

// Pastes one row into one declaration: X(Clear, CLEAR) becomes "extern PFNGLCLEARPROC
// om_glClear;". A row gives both spellings because the preprocessor cannot change the case of a
// name. The semicolon sits inside the macro since the rows have no separator between them. A wrong
// upper-case form stops the build at an unknown typedef, but a wrong first name still declares a
// pointer, under that wrong name. The om_ prefix keeps these variables apart from the gl functions
// a system library exports, and extern lets many source files include the header while each
// pointer has a single definition elsewhere.
#define OM_GL_DECLARE(name, upper) extern PFNGL##upper##PROC om_gl##name;
// Declares the whole table, one typed pointer per row, so om_glViewport(0, 0, width, height) reads
// and type-checks like an ordinary call although it goes through a variable. Callers such as
// om_backend_frame do not test the pointers first, so om_gl_load has to run before any drawing,
// and a call through a null pointer would crash. The pointers are shared by the whole program and
// belong to the context that was current at loading, as some platforms give different addresses
// for different contexts. Only the helper macro is undefined afterwards; the list stays defined,
// so another file can expand it again with its own X.
OM_GL_ENTRY_POINTS(OM_GL_DECLARE)
#undef OM_GL_DECLARE

// How entry points are found: SDL_GL_GetProcAddress on the current context.
// Tests put a lookup of their own here to see what is asked and to withhold
// functions; the debug-output set-up asks through it too.
typedef SDL_FunctionPointer (*om_gl_lookup_fn)(const char *name);
// A replacement has to be in place before om_gl_load runs, because pointers already loaded keep
// their addresses when this variable changes. It applies to the whole program until it is set
// again. The lookup takes the full GL name, such as "glClear", whereas the rows leave out the
// "gl". It returns a generic function pointer, which must be cast to the function's own PFNGL type
// before it is called, and null stands for not found. With SDL's lookup a non-null address is no
// proof of support, since some drivers return one for functions the context lacks, so the
// context's version still matters.
extern om_gl_lookup_fn om_gl_lookup;

// Loads every entry point in order; true when none was missing. Each
// missing one is logged and the rest are still looked up, so one run lists
// them all. Needs a current context.
bool om_gl_load(void);
