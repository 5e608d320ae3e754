// The two error measures of the search: each polygon side is fitted as a straight line and as
// a circular arc (by least squares or by a stepped walk of the centre), the better fit is kept,
// the side errors add up to an individual's total error, and the totals give the fitness and
// the two best records. A large population is evaluated on the run's pool of threads; each
// individual's total is added up in side order whatever thread does it, so nothing changes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fit_steps.h"
#include "search.h"
#include "side_cache.h"
#include "thread_pool.h"

using namespace fitting;

Segment fitLine_Side(const Vertex* vertices, unsigned int g, int a, int b) {
  Segment segment = endpoints(vertices, a, b);
  segment.radius = 0.0f;
  segment.error = lineError(vertices, g, a, b, std::numeric_limits<float>::infinity());
  return segment;
}

Segment fitArcLeastSquares_Side(const Vertex* vertices, unsigned int g, int a, int b) {
  return arcLeastSquares(vertices, g, a, b, std::numeric_limits<float>::infinity());
}

Segment fitArcStepped_Side(const Vertex* vertices, unsigned int g, int a, int b) {
  Segment segment = endpoints(vertices, a, b);
  const SideEnds ends = sideEnds(vertices, a, b);  // plain names: lambdas below capture them
  const float rA = ends.rA, cA = ends.cA, rB = ends.rB, cB = ends.cB;
  const SideSpan side = spanOf(g, a, b);

  const float norm = root(square(cA - cB) + square(rB - rA));
  // Coincident vertices have no bisector to walk along.
  if (norm == 0.0f) return noArc(segment);
  const float stepRow = (cA - cB) / norm, stepCol = (rB - rA) / norm;

  // Error of the circle through B centred at (row, col).
  auto errorAt = [&](float row, float col) {
    const float radius = root(square(rB - row) + square(cB - col));
    float error = 0.0f;
    forEntries(vertices, g, a, side.upToB, [&](float pr, float pc) {
      const float distance = root(square(pr - row) + square(pc - col));
      error = static_cast<float>(error + square(distance - radius));
    });
    return error;
  };

  float row0 = (rA + rB) / 2.0f, col0 = (cA + cB) / 2.0f;
  float row1 = row0 + stepRow, col1 = col0 + stepCol;
  float error0 = errorAt(row0, col0), error1 = errorAt(row1, col1);
  float row, col, error;
  int steps = 0;
  if (error0 > error1) {
    while (error0 > error1 && steps < kMaxSteps) {
      row0 = row1;
      col0 = col1;
      row1 = row1 + stepRow;
      col1 = col1 + stepCol;
      error0 = error1;  // the same centre gives the same error
      error1 = errorAt(row1, col1);
      ++steps;
    }
    row = row0, col = col0, error = error0;
  } else {
    while (error0 < error1 && steps < kMaxSteps) {
      row1 = row0;
      col1 = col0;
      row0 = row0 - stepRow;
      col0 = col0 - stepCol;
      error1 = error0;
      error0 = errorAt(row0, col0);
      ++steps;
    }
    row = row1, col = col1, error = error1;
  }
  const float radius = root(square(rB - row) + square(cB - col));
  if (radius == 0.0f || !std::isfinite(radius)) return noArc(segment);
  return withArc(segment, row, col, radius, error);
}

Segment fit_Side(const Vertex* vertices, unsigned int g, int a, int b, int measure) {
  const Segment line = fitLine_Side(vertices, g, a, b);
  const Segment arc = measure == 1 ? fitArcStepped_Side(vertices, g, a, b)
                                   : fitArcLeastSquares_Side(vertices, g, a, b);
  return arc.error < line.error ? arc : line;
}

// --- evaluation ---

namespace {

// Makes best a copy of individual, in storage of its own.
bool takeAsBest(Individual& best, const Individual& individual, int k) {
  const size_t genes = static_cast<size_t>(vertex_count) + 2;
  if (best.chromosome == nullptr) best.chromosome = static_cast<Chromosome>(std::malloc(genes));
  if (best.segments == nullptr) best.segments = static_cast<Segment*>(std::malloc(static_cast<size_t>(k) * sizeof(Segment)));
  if (best.chromosome == nullptr || best.segments == nullptr) {
    std::printf("No hay suficiente memoria\n");
    return false;
  }
  std::memcpy(best.chromosome, individual.chromosome, genes);
  std::memcpy(best.segments, individual.segments, static_cast<size_t>(k) * sizeof(Segment));
  best.error = individual.error;
  best.fitness = individual.fitness;
  return true;
}

// The individuals of one evaluation go to the pool only when there are enough sides to look up
// to pay for waking it.
bool worthThreads(const SearchRun& run, int popSize, int k) {
  return run.threads > 1 && static_cast<long>(popSize) * (static_cast<long>(vertex_count) / 8 + k) >= run.parallelWork;
}

int evaluatePopulation(SearchRun& run, Individual* population, const Vertex* vertices, int k, Individual* bestA,
                       Individual* bestB, int popSize, int measure) {
  const unsigned int g = vertex_count;
  SideCache* cache = run.cache && run.cache->serves(vertices, g, measure, run.denseSides) ? run.cache.get() : nullptr;
  const size_t sides = static_cast<size_t>(k);
  const bool threaded = worthThreads(run, popSize, k);
  auto forEachIndividual = [&](const std::function<void(size_t)>& task) {
    if (threaded) {
      pool_Search(run).forEach(static_cast<size_t>(popSize), 8, task);
    } else {
      for (size_t i = 0; i < static_cast<size_t>(popSize); ++i) task(i);
    }
  };

  // The chosen entries of every individual, k each.
  std::vector<int>& chosen = run.chosenEntries;
  chosen.resize(static_cast<size_t>(popSize) * sides);
  std::vector<int> found(static_cast<size_t>(popSize));
  forEachIndividual([&](size_t i) {
    found[i] = chosenEntries_Search(population[i].chromosome, g, &chosen[i * sides], k);
  });
  for (int i = 0; i < popSize; ++i) {
    if (found[static_cast<size_t>(i)] != k) {
      std::printf("evaluate: chromosome %d has %d vertices set instead of %d\n", i, found[static_cast<size_t>(i)], k);
      return 0;
    }
  }
  auto sideOf = [&](size_t i, int s, int& a, int& b) {
    a = chosen[i * sides + static_cast<size_t>(s)];
    b = chosen[i * sides + static_cast<size_t>((s + 1) % k)];
  };

  // Each individual's segments and total, its sides added in order. A segment array left from an
  // earlier evaluation of the record is written over; a record without one gets a new one. An
  // individual with a side the cache does not hold yet is put off until that side is fitted.
  std::vector<char> noStorage(static_cast<size_t>(popSize), 0), putOff(static_cast<size_t>(popSize), 0);
  auto fill = [&](size_t i) {
    Individual& individual = population[i];
    if (individual.segments == nullptr)
      individual.segments = static_cast<Segment*>(std::calloc(sides, sizeof(Segment)));
    Segment* segments = individual.segments;
    if (segments == nullptr) {
      noStorage[i] = 1;
      return;
    }
    if (cache != nullptr) {
      // The look-ups are random reads of a large table: all of them are set going before the first is used.
      for (int s = 0; s < k; ++s) {
        int a, b;
        sideOf(i, s, a, b);
        cache->prefetch(a, b);
      }
      for (int s = 0; s < k; ++s) {
        int a, b;
        sideOf(i, s, a, b);
        cache->prefetchSide(a, b);
      }
    }
    float total = 0.0f;
    for (int s = 0; s < k; ++s) {
      int a, b;
      sideOf(i, s, a, b);
      if (cache != nullptr) {
        const Segment* kept = cache->find(a, b);
        if (kept == nullptr) {
          putOff[i] = 1;
          return;
        }
        segments[s] = *kept;
      } else {
        segments[s] = runSide_Search(run, vertices, g, a, b, measure);
      }
      total += segments[s].error;
    }
    individual.error = total;
  };
  forEachIndividual(fill);

  // The sides missing from the cache, each fitted once, on the pool, then kept; then the
  // individuals that needed them.
  std::vector<size_t> waiting;
  for (size_t i = 0; i < static_cast<size_t>(popSize); ++i)
    if (putOff[i]) waiting.push_back(i);
  if (!waiting.empty()) {
    std::vector<std::pair<int, int>> toFit;
    std::unordered_set<uint64_t> listed;
    for (size_t i : waiting) {
      for (int s = 0; s < k; ++s) {
        int a, b;
        sideOf(i, s, a, b);
        if (cache->find(a, b) == nullptr && listed.insert(static_cast<uint64_t>(a) * g + static_cast<uint64_t>(b)).second)
          toFit.emplace_back(a, b);
      }
    }
    std::vector<Segment> fitted(toFit.size());
    auto fitOne = [&](size_t j) { fitted[j] = cache->fit(toFit[j].first, toFit[j].second); };
    if (run.threads > 1 && toFit.size() >= 16) {
      pool_Search(run).forEach(toFit.size(), 4, fitOne);
    } else {
      for (size_t j = 0; j < toFit.size(); ++j) fitOne(j);
    }
    for (size_t j = 0; j < toFit.size(); ++j) cache->add(toFit[j].first, toFit[j].second, fitted[j]);
    auto fillWaiting = [&](size_t j) { fill(waiting[j]); };
    if (threaded) {
      pool_Search(run).forEach(waiting.size(), 8, fillWaiting);
    } else {
      for (size_t j = 0; j < waiting.size(); ++j) fillWaiting(j);
    }
  }
  float maxError = 0.0f, minError = 1e15f;
  for (int i = 0; i < popSize; ++i) {
    if (noStorage[static_cast<size_t>(i)]) {
      std::printf("No hay suficiente memoria\n");
      return 0;
    }
    const float total = population[i].error;
    if (total > maxError) maxError = total;
    if (total < minError) minError = total;
  }

  const float reference = maxError + (maxError - minError) / 2.0f;
  float runningA = 0.0f, runningB = 0.0f;
  for (int i = 0; i < popSize; ++i) {
    Individual& individual = population[i];
    individual.fitness = reference - individual.error;
    const bool groupA = inGroupA(individual.chromosome) != 0;
    float& running = groupA ? runningA : runningB;
    Individual* best = groupA ? bestA : bestB;
    if (individual.fitness > running) {
      running = individual.fitness;
      if (individual.error < best->error && !takeAsBest(*best, individual, k)) return 0;
    }
  }

  // When every error is equal no fitness exceeds 0 and the rule above sets nothing; a record
  // that has never been set then takes its group's first individual of lowest error.
  for (Individual* best : {bestA, bestB}) {
    if (best->chromosome != nullptr) continue;
    const bool wantA = best == bestA;
    const Individual* lowest = nullptr;
    for (int i = 0; i < popSize; ++i) {
      const Individual& individual = population[i];
      if ((inGroupA(individual.chromosome) != 0) != wantA) continue;
      if (lowest == nullptr || individual.error < lowest->error) lowest = &individual;
    }
    if (lowest != nullptr && !takeAsBest(*best, *lowest, k)) return 0;
  }
  return 1;
}

}  // namespace

void release_Best(Individual* best) {
  if (best == nullptr) return;
  std::free(best->chromosome);
  std::free(best->segments);
  *best = Individual{nullptr, nullptr, 1e10f, 0.0f};
}

int evaluate_LeastSquares(SearchRun& run, Individual* population, const Vertex* vertices, int k, Individual* bestA,
                          Individual* bestB, int popSize) {
  return evaluatePopulation(run, population, vertices, k, bestA, bestB, popSize, 0);
}

int evaluate_Stepped(SearchRun& run, Individual* population, const Vertex* vertices, int k, Individual* bestA,
                     Individual* bestB, int popSize) {
  return evaluatePopulation(run, population, vertices, k, bestA, bestB, popSize, 1);
}
