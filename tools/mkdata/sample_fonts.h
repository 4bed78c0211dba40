// The fonts' and the UI sprites' part of the sample data set.
#pragma once
#include <string>

// The three font sheets rendered from the tables the game compiles in, a placeholder
// texture for every UI sprite row and the 75 cursors, under `out` (textures/misc).
// False with a message in *error.
bool mkdataSampleFonts(const std::string& out, std::string* error);
