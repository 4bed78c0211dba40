// Code shared by every effect.
//
// Colours the game gives (vertex colours, constant colours) are in the console's
// scale, where 127 (0x7F) is full intensity; textures are in the ordinary scale.
const float CONSOLE_SCALE = 255.0 / 127.0;
vec4 consoleColour(vec4 c) { return c * CONSOLE_SCALE; }
