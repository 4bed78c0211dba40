/*
 * Writes the font sheets first, then the sprites only if that succeeded.
 */
#include "sample_fonts.h"

#include "datakit/font.h"
#include "datakit/sprites.h"

bool mkdataSampleFonts(const std::string& out, std::string* error) {
    return datakit::writeSampleFonts(out, error) && datakit::writeSampleSprites(out, error);
}
