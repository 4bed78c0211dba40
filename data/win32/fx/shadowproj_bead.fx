// Shadow receivers moving with one bone: see the receiver technique of _default.
effect shadowproj_bead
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
param shared mat4 texmtx1 = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared color const_col = 0x7f7f7f7f
param sampler tex1 1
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
vec4 receiver() {
    vec4 s = texmtx0 * v_view;
    vec2 uv = s.w != 0.0 ? s.xy / s.w : s.xy;
    float shadow = texture(tex0, uv).a;
    // texmtx1 comes transposed: the row vector times it is v_view * texmtx1.
    vec4 r = texture(tex1, (v_view * texmtx1).xy);
    float fade = r.a * max(r.r, max(r.g, r.b));
    vec3 dark = clamp(shadow * fade * consoleColour(const_col).rgb, 0.0, 1.0);
    return vec4(1.0 - dark, 1.0);
}
void psMain() { hostOutput(receiver()); }
#endif
