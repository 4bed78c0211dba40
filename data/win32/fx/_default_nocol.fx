// Primitives with position and texture coordinates (particles in constant-colour
// mode): the particle constant colour "particle_const_col_f" (1.0 = full) times the
// stage-0 texture.
effect _default_nocol
param shared mat4 projection = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared mat4 modelview = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared mat4 texmtx0 = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared mat4 texmtx1 = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared vec4 const_col_f = 1 1 1 1
param shared color const_col = 0x7f7f7f7f
param shared vec4 particle_const_col_f = 1 1 1 1
param shared color particle_const_col = 0x7f7f7f7f
param shared mat4 bbmtx
param shared mat4 bbmtxy
param sampler tex0 0
technique _default
pass p0 vsMain psMain
glsl
#include "common.glsl"

#ifdef ORVANE_VERTEX
out vec4 v_colour;
out vec4 v_uv;
void vsMain() {
    gl_Position = hostTransform(in_position, modelview, projection);
    v_colour = particle_const_col_f;
    v_uv = in_texcoord0;
}
#endif

#ifdef ORVANE_PIXEL
in vec4 v_colour;
in vec4 v_uv;
void psMain() {
    hostOutput(hostTextured(0) ? v_colour * texture(tex0, v_uv.xy) : v_colour);
}
#endif
