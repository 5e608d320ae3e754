// The genetic search over the contour's vertex list and its two error measures.
//
// A chromosome chooses polygon vertices among the g = vertex_count usable vertex entries; a
// population of individuals is split into two groups by the chromosomes' tag bytes, and every
// generation is bred from one mating pool per group. The evaluation routines fit each polygon
// side as a line and as an arc and keep the two best individuals found so far, one per group.
// The exact optimum finds the least total error the search aims at. Everything a run keeps
// between its stages lives in a SearchRun that the caller owns and passes to each of them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "polyga.h"

// g + 2 signed bytes: two tag bytes, then one gene per usable vertex entry (1 chosen, 0 not,
// -1 undecided while group B is being made). Allocated with calloc, released with free.
using Chromosome = int8_t*;

// One member of a population, or one of the two best records. A best record owns copies of the
// chromosome and segments it was given (see release_Best); a population member owns its own.
struct Individual {
  Chromosome chromosome;
  Segment* segments;  // k sides, made by the evaluation
  float error;        // total error of the sides
  float fitness;
};

// The chromosomes chosen for breeding from one group; a chromosome may appear several times.
struct MatingPool {
  std::vector<Chromosome> members;
  int count = 0;    // number of members
  int unmated = 0;  // members not yet paired while breeding
};

// Pair of chromosomes made by one crossover; both null when storage ran out.
struct ChromosomePair {
  Chromosome first;
  Chromosome second;
};

// --- the run context ---

// Source of draws from 0 to 32767 for tests that script the draws.
using RandomSource_Search = int (*)();

// Every pixel of a traced contour, and the place among them of each usable vertex entry.
struct DenseContour {
  std::vector<Vertex> points;
  std::vector<int> places;  // places[e] for entries e < g, increasing
};

class SideCache;   // side_cache.h
class ThreadPool;  // thread_pool.h

// What one run of the search (or of the exact optimum) keeps from stage to stage: the random
// generator and how it is seeded, the side cache, and the winner once the run is over. The caller
// owns it and hands it to every stage; two runs with their own contexts share nothing but the
// vertex_count of the traced contour.
struct SearchRun {
  SearchRun();
  ~SearchRun();
  SearchRun(const SearchRun&) = delete;
  SearchRun& operator=(const SearchRun&) = delete;

  // Random draws: a 64-bit linear congruential generator, seeded by create_Population from the
  // time, or from seed when seeded is set; a scripted source, when set, replaces it.
  uint64_t generator = 0;
  bool seeded = false;
  unsigned int seed = 0;
  RandomSource_Search scripted = nullptr;

  // The side cache of the run (on unless cacheEnabled is cleared), open while a search runs.
  bool cacheEnabled = true;
  std::unique_ptr<SideCache> cache;

  // With denseSides, a side's error is summed over every pixel of the contour between its two
  // vertices (dense), not over the vertex entries between them.
  bool denseSides = false;
  DenseContour dense;

  // Threads that the evaluation and the exact optimum run on (1: the calling thread alone); the
  // result is the same for every number. The pool is made when first needed.
  int threads = 1;
  std::unique_ptr<ThreadPool> pool;
  int poolAskedFor = 0;  // the threads the pool was made for
  // An evaluation goes to the pool from popSize x (g / 8 + k) of this on (tests lower it).
  long parallelWork = 1L << 16;
  // Buffers the evaluation and breeding reuse from generation to generation.
  std::vector<int> chosenEntries;
  std::vector<Chromosome> spareChromosomes;

  // The winner of the last search_Polygon or exact_Polygon: its segments and its vertex entries
  // (increasing; side s runs from entry s to entry s + 1, the last one back to the first).
  std::vector<Segment> result;
  std::vector<int> entries;
};

// Returns the run's pool of run.threads threads, owned by run (made anew when the number changed).
ThreadPool& pool_Search(SearchRun& run);

// Returns the pixels of the contour whose count corners (the vertex list, each corner the end of a
// run of equal moves, the last one leading back to the first) are given, and the places of the
// first g of them, by value.
DenseContour dense_Contour(const Vertex* corners, size_t count, unsigned int g);
// Makes run measure every side over the pixels of that contour (its first g corners being the
// vertex entries); returns nothing.
void useDense_Search(SearchRun& run, const Vertex* corners, size_t count, unsigned int g);
// Returns fit_Side of the side from entry a to entry b measured over the pixels of dense.
Segment fitDense_Side(const DenseContour& dense, int a, int b, int measure);
// Returns the side a -> b among the g entries as run fits it: fit_Side over vertices, or over the
// run's dense contour.
Segment runSide_Search(const SearchRun& run, const Vertex* vertices, unsigned int g, int a, int b, int measure);

// --- random draws ---

// After this call every create_Population of run seeds the generator with seed instead of the
// time; returns nothing.
void seedRandom_Search(SearchRun& run, unsigned int seed);
// Makes source the run's source of draws (nullptr restores the generator); returns the previous one.
RandomSource_Search setRandomSource_Search(SearchRun& run, RandomSource_Search source);
// Returns one draw from 0 to 32767 from the run's source.
int draw_Search(SearchRun& run);

// --- the search ---

// Runs the search and prints one "generacion" line per generation and the final ISE.
// Returns the k segments of the winner, owned by run and valid until its next search; null (with
// a message) when the arguments are out of range (k outside 1..vertex_count, popSize below 2,
// generations below 0, measure other than 0 or 1, no vertices) or storage ran out.
Segment* search_Polygon(SearchRun& run, const Vertex* vertices, int k, int popSize, int generations, int measure);
// Returns the vertex entries of the polygon that the last successful search_Polygon or
// exact_Polygon of run returned (owned by run).
const std::vector<int>& lastEntries_Search(const SearchRun& run);
// Keeps a copy of the segments of the polygon with the given entries as run's result; returns
// that copy, owned by run.
Segment* keepResult_Search(SearchRun& run, const Segment* segments, const std::vector<int>& entries);

// Returns a first population of popSize individuals (half in group A, the rest in group B), each
// with exactly k genes set, owned by the caller (release_Population); seeds run's generator. Null
// when the arguments are out of range or storage ran out.
Individual* create_Population(SearchRun& run, int k, int popSize);
// Fills poolA and poolB by stochastic remainder selection on the fitness values; returns nothing.
void select_Parents(SearchRun& run, const Individual* population, int popSize, MatingPool* poolA, MatingPool* poolB);
// Returns a new population of popSize individuals, owned by the caller, with only the chromosomes
// set (k genes each), bred from the pools and the two best chromosomes. Null when a best
// chromosome it needs is null or storage ran out.
Individual* breed_Population(SearchRun& run, MatingPool* poolA, MatingPool* poolB, int k, Chromosome bestA,
                             Chromosome bestB, int popSize);
// Returns the two children of a one-point crossover, owned by the caller; both null when storage ran out.
ChromosomePair cross_Chromosomes(SearchRun& run, Chromosome first, Chromosome second);
// Sets or clears random genes until exactly k are set, in place; returns nothing. Does nothing for
// k outside 0..g.
void repair_Chromosome(SearchRun& run, Chromosome chromosome, int k);
// Frees the chromosomes and segment arrays of a population and the array itself; returns nothing.
void release_Population(Individual* population, int popSize);
// Frees what a best record owns and makes it unset again (no chromosome, error 1e10); returns nothing.
void release_Best(Individual* best);
// Returns the record whose segments are the result: bestA when its error is below bestB's, bestB
// otherwise (so equal errors go to bestB); a record never set loses; null when neither is set.
const Individual* better_Best(const Individual* bestA, const Individual* bestB);
// Returns 1 for a group A chromosome (tags adding up to 1), 0 for group B.
int inGroupA(Chromosome chromosome);
// Returns the number of the chromosome's g genes that are 1, and writes the entries of the first
// room of them, in increasing order, to entries (the caller's). Genes are read a word at a time.
int chosenEntries_Search(Chromosome chromosome, unsigned int g, int* entries, int room);

// --- the error measures ---

// Evaluate every individual: segment array (owned by the individual, freed with its population;
// one it already has is written over), total error and fitness, and update bestA/bestB. Return 1, or 0 (with a message) when storage ran out or a chromosome has not exactly k genes
// set. A best record that is still unset after the fitness rule (every error equal, so that no
// fitness exceeds 0) takes its group's first individual of lowest error. A record is unset
// while its chromosome is null; start both with error 1e10. A record that changes copies the
// individual's chromosome and segments into storage of its own, so populations can be freed
// whatever the records hold; free the records with release_Best. Sides come from run's side
// cache when it is open for these vertices and this measure.
int evaluate_LeastSquares(SearchRun& run, Individual* population, const Vertex* vertices, int k, Individual* bestA,
                          Individual* bestB, int popSize);
int evaluate_Stepped(SearchRun& run, Individual* population, const Vertex* vertices, int k, Individual* bestA,
                     Individual* bestB, int popSize);

// The fits of one side from vertex entry a to vertex entry b among g entries; a side with
// a >= b is the closing side, which wraps round the contour (a == b: the whole contour). Each
// returns the fitted segment by value.
Segment fitLine_Side(const Vertex* vertices, unsigned int g, int a, int b);
Segment fitArcLeastSquares_Side(const Vertex* vertices, unsigned int g, int a, int b);
Segment fitArcStepped_Side(const Vertex* vertices, unsigned int g, int a, int b);
// Returns the side as stored: the arc of the measure (0 least squares, 1 stepped) when its error
// is strictly below the line's, the line otherwise.
Segment fit_Side(const Vertex* vertices, unsigned int g, int a, int b, int measure);

// The side cache of a run: fitted sides by (start entry, end entry). A side's fit depends only on
// its two entries, the vertex list and the measure, so the cache changes no result. search_Polygon
// opens it (when run.cacheEnabled) for its vertex list and measure and closes it when it ends. The
// cache keeps a copy of the list: an evaluation of another list, of the same array after its
// entries changed, or with another measure or count fits every side afresh.
// Both return nothing; the cache is owned by run.
void openSideCache_Search(SearchRun& run, const Vertex* vertices, unsigned int g, int measure);
void closeSideCache_Search(SearchRun& run);

// --- the exact optimum ---

// The side errors the exact optimum needs, many sides per call. Side (a, span) runs from entry a
// to entry (a + span) mod g, for span 1 to g (span g: the one-vertex side a -> a).
class SideErrors {
 public:
  // Sides over the g entries of vertices themselves.
  SideErrors(const Vertex* vertices, unsigned int g, int measure);
  // Sides over n points, entry e standing at point places[e] (increasing); the points between two
  // entries are those of the side. Empty places: every point is an entry.
  SideErrors(const Vertex* points, unsigned int n, int measure, std::vector<int> places);
  // Fills errors (the caller's, count of them): errors[i] is the error fit_Side stores for side
  // (a, firstSpan + i) when that error is at most limit, and some value above limit otherwise.
  void fromEntry(int a, int firstSpan, int count, float limit, float* errors) const;

 private:
  const Vertex* points_;
  unsigned int n_, g_ = 0;
  int measure_;
  std::vector<int> places_;
  std::vector<float> rows_, cols_;  // the points twice over, so that a side never wraps
};

// The choice of k vertex entries with the least total side error, the side errors being exactly
// those of the measure's fits (so its total is the optimum the search aims at). Prints
// "\nISE: %f\n" as the search does and returns the k segments, owned by run (its result) and valid
// until its next run; null (with a message) for arguments the search would refuse.
Segment* exact_Polygon(SearchRun& run, const Vertex* vertices, int k, int measure);
