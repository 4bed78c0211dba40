// Primitives and meshes shown in grey: the luminance of the vertex colour (in the
// console's scale) times the stage-0 texture.
effect monochrome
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
out vec2 v_uv;
void vsMain() {
    gl_Position = hostTransform(in_position, modelview, projection);
    v_colour = hostHas(1) ? consoleColour(in_color0) : vec4(1.0);
    v_uv = in_texcoord0.xy;
}
#endif

#ifdef ORVANE_PIXEL
in vec4 v_colour;
in vec2 v_uv;
void psMain() {
    vec4 c = hostTextured(0) ? v_colour * texture(tex0, v_uv) : v_colour;
    float y = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    hostOutput(vec4(y, y, y, c.a));
}
#endif
