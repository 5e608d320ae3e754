// The polygon-approximation application: the records its stages share and the stages
// themselves, in the order the pipeline runs them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "daxo.h"

// A contour point, row first.
struct Vertex {
  int32_t row;
  int32_t col;
};

// One polygon side. A radius of 0 is a straight line and the centre is then meaningless;
// otherwise the centre is the fitted circle's centre, each coordinate truncated toward zero.
struct Segment {
  int32_t start_row;
  int32_t start_col;
  int32_t end_row;
  int32_t end_col;
  int32_t centre_row;
  int32_t centre_col;
  float radius;
  float error;
};

// The traced skeleton: the start pixel and one direction code (0 up, clockwise to 7 up-left)
// per move, followed by the terminator, the reverse of the last move.
struct ChainCode {
  int32_t start_row = 0;
  int32_t start_col = 0;
  std::vector<uint8_t> codes;
};

// Number of usable vertex entries (filled entries minus one), set by find_Vertices.
extern unsigned int vertex_count;

// Pipeline entry: runs the whole program and returns its exit status.
int run_Polyga(int argc, char** argv);
// Reads the image at path; with show = 1 shows it in the viewer and waits. Returns the image,
// owned by the caller, or null when unreadable.
Image* init_Image(int show, const char* path);
// Starts the viewer on path (one argument, no shell) and waits until it exits.
void show_Image(const char* path);
// Replaces the viewer program that show_Image starts (tests); nullptr restores zurez.
void setViewer_Polyga(const char* program);

// Band 0 becomes 255 where above level, 0 elsewhere. Returns image.
Image* threshold_Image(Image* image, uint8_t level);
// Thins the shape of band 0 to a one-pixel skeleton; returns image, or null without storage.
Image* thin_Image(Image* image, int invert);

// Follows the skeleton (black pixels, 0) from its first pixel in raster order, over the shape
// that pixel belongs to; given shapes (the picture before thinning, black shapes on white), over
// the skeleton of the shape that holds the first black pixel of shapes. A skeleton that is not a
// simple closed curve is first simplified (see simplify_Skeleton); when it encloses a hole it is
// cut back to its loops and followed once round their outside, and what that passes by of the
// drawn line (loops inside farther than two pixels from it, lines of ten pixels or four pen widths
// where the pen merged a line running out and back) is walked from where it touches and back;
// otherwise it is covered whole, open lines walked to their end and back, with a line on the
// error stream saying so. Another line says how many other shapes were left out.
std::optional<ChainCode> trace_Contour(const Image* image, const Image* shapes = nullptr);
// The outer border of the filled shape (black pixels, 0) that holds the first black pixel of
// band 0, 8-connected, clockwise from that pixel back to it; nothing when there is no black pixel.
std::optional<ChainCode> trace_Border(const Image* image);
// The shape that holds the first black pixel of band 0, made a thin curve: every black pixel whose
// black neighbours stay 8-connected without it goes (end points stay), then every spur of up to
// three pixels from a junction, until nothing changes. A new one-band picture, black on white, with
// the other shapes left out; null when band 0 is missing or not bytes.
Image* simplify_Skeleton(const Image* image);
// Corner points of the contour trace_Contour(image, shapes) gives; sets vertex_count.
std::optional<std::vector<Vertex>> find_Vertices(const Image* image, const Image* shapes = nullptr);
// Corner points of a traced chain: the start, then the end of every run of equal codes but the
// last; sets vertex_count.
std::optional<std::vector<Vertex>> vertices_Chain(const ChainCode& chain);

// Genetic search over the vertex list (vertex_count usable entries) in the run context run
// (search.h): returns the k segments of the best polygon found, owned by run, or null when the
// search could not run.
struct SearchRun;
Segment* search_Polygon(SearchRun& run, const Vertex* vertices, int k, int popSize, int generations, int measure);

// Returns a new three-band RGB copy of band 0 of gray, owned by the caller; null without storage.
Image* rgb_Image(const Image* gray);
// Paints the k segments and their vertices into rgb, in place; returns nothing.
void draw_Segments(Image* rgb, const Segment* segments, int k);
// Writes the polygon as an SVG drawing of rows x cols at path ("-": the standard output): the
// contour (the vertex list), the sides segments[0 .. k - 1] between the vertex entries
// (k = entries.size(), side s from entry s to entry s + 1), the vertices, and k, the measure and
// the ISE in its title. Returns true when written; false, with a message on the error stream,
// when it cannot be written.
bool write_Svg(const char* path, uint32_t rows, uint32_t cols, const std::vector<Vertex>& contour,
               const Segment* segments, const std::vector<int>& entries, int measure, float ise);
