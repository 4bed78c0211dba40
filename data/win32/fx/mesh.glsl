// Code shared by the effects of model meshes. The including effect declares the mesh
// parameters: projection, modelview, modelview_fillet[26], lights_amb, lights_clr[3],
// lights_pos[3], lights_dir[3], texmtx0, fixedalpha and the sampler tex0.
//
// Positions move with "modelview" (one bone) or with the entry of "modelview_fillet"
// that the vertex's bone index names (parts blended between bones, skinned meshes).
// Lights are in view space: "lights_pos" are points, "lights_dir" the directions the
// light travels; "lights_clr" and "lights_amb" are colours 0..1.
#include "common.glsl"

#ifdef ORVANE_VERTEX
out vec4 v_colour;
out vec2 v_uv;
out vec3 v_light;

mat4 meshBone() {
    int i = hostBlendIndices().x;
    return modelview_fillet[clamp(i, 0, 25)];
}

vec3 meshNormal(mat4 mv) {
    vec3 n = mat3(mv) * in_normal.xyz;
    float l = length(n);
    return l > 0.0 ? n / l : vec3(0.0);
}

vec3 meshPointLights(vec3 p, vec3 n) {
    vec3 c = lights_amb.rgb;
    for (int i = 0; i < 3; ++i) {
        vec4 lp = lights_pos[i];
        vec3 d = (lp.w != 0.0 ? lp.xyz / lp.w : lp.xyz) - p;
        float len = length(d);
        if (len > 0.0) c += lights_clr[i].rgb * max(dot(n, d / len), 0.0);
    }
    return c;
}

vec3 meshDirLights(vec3 n) {
    vec3 c = lights_amb.rgb;
    for (int i = 0; i < 3; ++i) {
        vec3 d = lights_dir[i].xyz;
        float len = length(d);
        if (len > 0.0) c += lights_clr[i].rgb * max(dot(n, -d / len), 0.0);
    }
    return c;
}

// lighting: 0 none, 1 point lights, 2 directional lights.
void meshVertex(mat4 mv, int lighting, bool texmtx) {
    vec4 p = mv * vec4(in_position.xyz, 1.0);
    gl_Position = hostClip(projection * p);
    // Layouts without colours (skinned meshes, parts whose passes have none) draw as
    // the neutral 0x7F grey of the console scale: full intensity.
    v_colour = hostHas(1) ? consoleColour(in_color0) : vec4(1.0);
    // Texture matrices take (u, v, 1, 0): their third row moves the coordinates.
    v_uv = texmtx ? (texmtx0 * vec4(in_texcoord0.xy, 1.0, 0.0)).xy : in_texcoord0.xy;
    v_light = vec3(1.0);
    if (lighting == 1) v_light = meshPointLights(p.xyz, meshNormal(mv));
    else if (lighting == 2) v_light = meshDirLights(meshNormal(mv));
}
#endif

#ifdef ORVANE_PIXEL
in vec4 v_colour;
in vec2 v_uv;
in vec3 v_light;

void meshPixel(bool fixedAlpha) {
    vec4 t = hostTextured(0) ? texture(tex0, v_uv) : vec4(1.0);
    vec4 c = vec4(v_colour.rgb * v_light, v_colour.a) * t;
    if (fixedAlpha) c.a = t.a * consoleColour(fixedalpha).a;
    hostOutput(c);
}
#endif
