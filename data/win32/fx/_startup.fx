// Run once when the effects are loaded and after every reset, with its states kept:
// the scissor test on (the drawing layer's scissor rectangle always applies), and
// linear filtering with linear mip levels on the four texture stages the game uses.
effect _startup
technique _default
pass p0 vsMain psMain
state LIGHTING FALSE
state CLIPPING TRUE
state SCISSORTESTENABLE TRUE
sampler 0 MINFILTER LINEAR
sampler 0 MAGFILTER LINEAR
sampler 0 MIPFILTER LINEAR
sampler 1 MINFILTER LINEAR
sampler 1 MAGFILTER LINEAR
sampler 1 MIPFILTER LINEAR
sampler 2 MINFILTER LINEAR
sampler 2 MAGFILTER LINEAR
sampler 2 MIPFILTER LINEAR
sampler 3 MINFILTER LINEAR
sampler 3 MAGFILTER LINEAR
sampler 3 MIPFILTER LINEAR
glsl
#ifdef ORVANE_VERTEX
void vsMain() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
#endif
#ifdef ORVANE_PIXEL
void psMain() { hostOutput(vec4(0.0)); }
#endif
