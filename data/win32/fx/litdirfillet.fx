// Skinned cutscene meshes: bones from "modelview_fillet", lit by the actor's three
// directional lights "light_dir0".."light_dir2" (view space, the direction the light
// travels) with their colours "light_dir_clr0".."light_dir_clr2".
effect litdirfillet
param shared mat4 projection = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared mat4 modelview = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared mat4 modelview_fillet[26]
param shared vec4 lights_amb = 1 1 1 1
param shared vec4 lights_clr[3]
param shared vec4 lights_pos[3]
param shared vec4 lights_dir[3]
param shared vec4 light_dir0
param shared vec4 light_dir1
param shared vec4 light_dir2
param shared vec4 light_dir_clr0
param shared vec4 light_dir_clr1
param shared vec4 light_dir_clr2
param shared mat4 texmtx0 = 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
param shared color fixedalpha = 0x7f7f7f7f
param sampler tex0 0
technique _default
pass p0 vsMain psMain
glsl
#include "mesh.glsl"
#ifdef ORVANE_VERTEX
vec3 actorLight(vec3 n, vec4 dir, vec4 clr) {
    float len = length(dir.xyz);
    return len > 0.0 ? clr.rgb * max(dot(n, -dir.xyz / len), 0.0) : vec3(0.0);
}
void vsMain() {
    mat4 mv = meshBone();
    meshVertex(mv, 0, false);
    vec3 n = meshNormal(mv);
    v_light = lights_amb.rgb + actorLight(n, light_dir0, light_dir_clr0) + actorLight(n, light_dir1, light_dir_clr1) +
              actorLight(n, light_dir2, light_dir_clr2);
}
#endif
#ifdef ORVANE_PIXEL
void psMain() { meshPixel(false); }
#endif
