// Immediate-mode drawing layer.
#pragma once

void dlInit();  // resets the drawing state after the device is created
