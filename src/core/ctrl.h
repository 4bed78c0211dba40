// Controllers, keyboard and mouse: the key display texts.
#pragma once

// Rebuilds the key-name texts of the controls screens from the loaded string table.
void ctrlBuildKeyTexts();
