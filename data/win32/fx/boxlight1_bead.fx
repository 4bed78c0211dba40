// A dynamic light laid over the geometry of a part moving with one bone, inside the light's
// box ("bbmtx" takes view positions into the box's unit cube; outside it nothing is added):
// the constant colour "const_col_f" times the falloff of one stage: stage 0 through "texmtx0", each projected from view
// positions and nothing where its coordinates leave 0..1. A texture's colour counts by its
// alpha. Drawn with a blend that adds to or multiplies into the target.
effect boxlight1_bead
param shared mat4 projection = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared mat4 modelview = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared mat4 modelview_fillet[26]
param shared vec4 lights_amb = 1 1 1 1
param shared vec4 lights_clr[3]
param shared vec4 lights_pos[3]
param shared vec4 lights_dir[3]
param shared mat4 texmtx0 = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared mat4 bbmtx = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared vec4 const_col_f = 1 1 1 1
param shared color fixedalpha = 0x7f7f7f7f
param sampler tex0 0
technique _default
pass p0 vsMain psMain
glsl
#include "mesh.glsl"
#ifdef ORVANE_VERTEX
out vec4 v_view;
void vsMain() {
    meshVertex(modelview, 0, false);
    v_view = modelview * vec4(in_position.xyz, 1.0);
}
#endif
#ifdef ORVANE_PIXEL
in vec4 v_view;
vec3 projectedBy(mat4 m) {
    vec4 s = m * v_view;
    return s.w != 0.0 ? s.xyz / s.w : s.xyz;
}
vec3 falloff(sampler2D s, mat4 m) {
    vec2 uv = projectedBy(m).xy;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return vec3(0.0);
    vec4 t = texture(s, uv);
    return t.rgb * t.a;
}
void psMain() {
    vec3 b = projectedBy(bbmtx);
    bool inside = all(greaterThanEqual(b, vec3(0.0))) && all(lessThanEqual(b, vec3(1.0)));
    vec3 c = inside ? const_col_f.rgb * falloff(tex0, texmtx0) : vec3(0.0);
    hostOutput(vec4(c, 1.0));
}
#endif
