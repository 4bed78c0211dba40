// Movies: a movie file played through the game's player on the null device, its timer on
// a clock that steps 20 ms at each reading.
#include "fuzz/fuzz.h"

#include "mpeg/movie.h"

void fuzzOne(const uint8_t* data, size_t size) {
    fuzzGraphicsDevice();
    fuzzSteppedClock(20000000);
    fuzzPut("fuzzmovie.raw", data, size);
    moviePlay("fuzzmovie");
}
