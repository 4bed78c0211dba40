// As fillet, lit by the instance's point lights (also skinned meshes, whose
// palette is "modelview_fillet").
effect litfillet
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
void vsMain() { meshVertex(meshBone(), 1, false); }
#endif
#ifdef ORVANE_PIXEL
void psMain() { meshPixel(false); }
#endif
