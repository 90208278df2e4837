// movie_graphic.h -- graphics that show a movie, and registering what graphics asks of movies.
#pragma once

namespace tervalo {

struct MovieRecord;

// The movie frame callback of movie graphics: copies the movie's current frame into the graphic.
int CopyMovieFrameToGraph(MovieRecord* movie, int graph);
// A graphic for a movie file (the graphic loader's last try), or -1.
int MakeMovieGraph(const char* path, int movie_option);
// Gives graphics the making, refreshing and freeing of movie graphics; the engine's start calls it.
void RegisterMovieGraphicsHooks();

}  // namespace tervalo
