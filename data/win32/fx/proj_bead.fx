// A texture projected through "texmtx0" (from view positions) onto parts moving
// with one bone, times the vertex colour.
effect proj_bead
param shared mat4 projection = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared mat4 modelview = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared mat4 modelview_fillet[26]
param shared vec4 lights_amb = 1 1 1 1
param shared vec4 lights_clr[3]
param shared vec4 lights_pos[3]
param shared vec4 lights_dir[3]
param shared mat4 texmtx0 = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared color fixedalpha = 0x7f7f7f7f
param sampler tex0 0
technique _default
pass p0 vsMain psMain
glsl
#include "mesh.glsl"
#ifdef ORVANE_VERTEX
out vec4 v_view;
void vsMain() {
    meshVertex(modelview, 0, false); v_view = modelview * vec4(in_position.xyz, 1.0);
}
#endif
#ifdef ORVANE_PIXEL
in vec4 v_view;
vec4 projected() {
    vec4 s = texmtx0 * v_view;
    vec2 uv = s.w != 0.0 ? s.xy / s.w : s.xy;
    return v_colour * texture(tex0, uv);
}
void psMain() { hostOutput(projected()); }
#endif
