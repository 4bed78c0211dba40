// Primitives with position, colour and texture coordinates: the vertex colour (in
// the console's scale) times the stage-0 texture. World positions go through
// "modelview" and "projection"; screen positions are pixels.
//
// This effect also holds the parameters the others share through the pool, and the
// techniques the shadow renderer draws model meshes with:
//   caster, caster_fillet      an opaque dark mask (into a shadow texture)
//   receiver, receiver_fillet  darkens what lies under a shadow: the stage-0 shadow
//                              texture's alpha at "texmtx0" x the view position,
//                              scaled by "const_col" and by the fade ramp of stage 1 at
//                              the view position x "texmtx1" (given transposed), as a
//                              colour to multiply the target by (blend ZERO, SRCCOLOR)
//   depth, depth_fillet        depth only
// The _fillet forms move each vertex with the "modelview_fillet" entry its bone index
// names.
effect _default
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
param shared mat4 modelview_fillet[26]
param shared vec4 lights_amb = 1 1 1 1
param shared vec4 lights_clr[3]
param shared vec4 lights_pos[3]
param shared vec4 lights_dir[3]
param shared color fixedalpha = 0x7f7f7f7f
param sampler tex0 0
param sampler tex1 1
technique _default
pass p0 vsDefault psDefault
technique caster
pass p0 vsMesh psCaster
technique caster_fillet
pass p0 vsFillet psCaster
technique receiver
pass p0 vsMesh psReceiver
technique receiver_fillet
pass p0 vsFillet psReceiver
technique depth
pass p0 vsMesh psCaster
technique depth_fillet
pass p0 vsFillet psCaster
glsl
#include "common.glsl"

#ifdef ORVANE_VERTEX
out vec4 v_colour;
out vec2 v_uv;
out vec4 v_view;

void vsDefault() {
    gl_Position = hostTransform(in_position, modelview, projection);
    v_colour = consoleColour(in_color0);
    v_uv = in_texcoord0.xy;
    v_view = vec4(0.0);
}

void meshAt(mat4 mv) {
    v_view = mv * vec4(in_position.xyz, 1.0);
    gl_Position = hostClip(projection * v_view);
    v_colour = consoleColour(in_color0);
    v_uv = in_texcoord0.xy;
}

void vsMesh() { meshAt(modelview); }
void vsFillet() { meshAt(modelview_fillet[clamp(hostBlendIndices().x, 0, 25)]); }
#endif

#ifdef ORVANE_PIXEL
in vec4 v_colour;
in vec2 v_uv;
in vec4 v_view;

void psDefault() { hostOutput(hostTextured(0) ? v_colour * texture(tex0, v_uv) : v_colour); }

void psCaster() { hostOutput(vec4(0.0, 0.0, 0.0, 1.0)); }

void psReceiver() {
    vec4 s = texmtx0 * v_view;
    vec2 uv = s.w != 0.0 ? s.xy / s.w : s.xy;
    float shadow = texture(tex0, uv).a;
    // texmtx1 comes transposed: the row vector times it is v_view * texmtx1.
    vec4 r = texture(tex1, (v_view * texmtx1).xy);
    float fade = r.a * max(r.r, max(r.g, r.b));
    vec3 dark = clamp(shadow * fade * consoleColour(const_col).rgb, 0.0, 1.0);
    hostOutput(vec4(1.0 - dark, 1.0));
}
#endif
