// Recorded primitives with position and texture coordinates replayed in box mode:
// the constant colour "const_col_f" times the stage-0 texture, faded by stage 1 at the
// box's (x, z) ("bbmtx" x the view position) and by stage 2 at its y ("bbmtxy").
effect _default_nocolbb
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
param sampler tex1 1
param sampler tex2 2
technique _default
require textures 3
pass p0 vsMain psMain
glsl
#include "common.glsl"

#ifdef ORVANE_VERTEX
out vec4 v_colour;
out vec2 v_uv;
out vec2 v_xz;
out vec2 v_y;
void vsMain() {
    vec4 view = modelview * vec4(in_position.xyz, 1.0);
    gl_Position = hostClip(projection * view);
    v_colour = const_col_f;
    v_uv = in_texcoord0.xy;
    vec4 xz = bbmtx * view;
    vec4 y = bbmtxy * view;
    v_xz = xz.w != 0.0 ? xz.xy / xz.w : xz.xy;
    v_y = y.w != 0.0 ? y.xy / y.w : y.xy;
}
#endif

#ifdef ORVANE_PIXEL
in vec4 v_colour;
in vec2 v_uv;
in vec2 v_xz;
in vec2 v_y;
void psMain() {
    hostOutput(v_colour * texture(tex0, v_uv) * texture(tex1, v_xz) * texture(tex2, v_y));
}
#endif
