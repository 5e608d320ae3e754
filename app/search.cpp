// The genetic search: the random draws, the first population, selection into the two mating
// pools, breeding by one-point crossover, the repair that keeps k genes set, and the generation
// loop that ends with the better of the two best records.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "search.h"
#include "side_cache.h"
#include "thread_pool.h"

// --- random draws ---

namespace {

void seedGenerator(SearchRun& run, uint64_t seed) {
  // Spread small seeds (consecutive seconds) over the whole state.
  uint64_t z = seed + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  run.generator = z ^ (z >> 31);
}

// u = r / 32767, from 0 to 1 inclusive.
float drawUnit(SearchRun& run) { return static_cast<float>(draw_Search(run)) / 32767.0f; }

// A random index below count. u = 1 would give count itself, which addresses nothing, so that
// one case is taken as the last index.
int randomIndex(SearchRun& run, int count) {
  const int index = static_cast<int>(drawUnit(run) * static_cast<float>(count));
  return index >= count ? count - 1 : index;
}

}  // namespace

SearchRun::SearchRun() = default;
SearchRun::~SearchRun() {
  for (Chromosome spare : spareChromosomes) std::free(spare);
}

ThreadPool& pool_Search(SearchRun& run) {
  const int threads = run.threads < 1 ? 1 : run.threads;
  if (!run.pool || run.poolAskedFor != threads) {
    run.pool.reset();
    run.pool = std::make_unique<ThreadPool>(threads);  // fewer when the system refuses some
    run.poolAskedFor = threads;
  }
  return *run.pool;
}

void seedRandom_Search(SearchRun& run, unsigned int seed) {
  run.seeded = true;
  run.seed = seed;
}

RandomSource_Search setRandomSource_Search(SearchRun& run, RandomSource_Search source) {
  const RandomSource_Search previous = run.scripted;
  run.scripted = source;
  return previous;
}

int draw_Search(SearchRun& run) {
  if (run.scripted != nullptr) {
    const int value = run.scripted();
    return value < 0 ? 0 : (value > 32767 ? 32767 : value);
  }
  run.generator = run.generator * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<int>(run.generator >> 49);
}

// --- chromosomes and populations ---

int inGroupA(Chromosome chromosome) { return chromosome[0] + chromosome[1] == 1 ? 1 : 0; }

int chosenEntries_Search(Chromosome chromosome, unsigned int g, int* entries, int room) {
  const uint8_t* genes = reinterpret_cast<const uint8_t*>(chromosome) + 2;
  int found = 0;
  unsigned int position = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    for (; position + 8 <= g; position += 8) {
      uint64_t word;
      std::memcpy(&word, genes + position, sizeof word);
      if (word == 0) continue;
      // The top bit of every byte that equals 1, exactly: the bytes of word ^ ones that are zero.
      const uint64_t other = word ^ kOnes;
      uint64_t set = ~(((other & kLow7) + kLow7) | other | kLow7);
      if (set == 0) continue;
      if (found + 8 <= room || found >= room) {
        if (found < room) {
          for (; set != 0; set &= set - 1) entries[found++] = static_cast<int>(position) + std::countr_zero(set) / 8;
        } else {
          found += static_cast<int>(((set >> 7) * kOnes) >> 56);  // bytes of 0 or 1, added up
        }
        continue;
      }
      for (; set != 0; set &= set - 1) {
        if (found < room) entries[found] = static_cast<int>(position) + std::countr_zero(set) / 8;
        ++found;
      }
    }
  }
  for (; position < g; ++position) {
    if (genes[position] != 1) continue;
    if (found < room) entries[found] = static_cast<int>(position);
    ++found;
  }
  return found;
}

void repair_Chromosome(SearchRun& run, Chromosome chromosome, int k) {
  const int g = static_cast<int>(vertex_count);
  if (k < 0 || k > g) return;  // no number of draws could reach k
  int excess = chosenEntries_Search(chromosome, vertex_count, nullptr, 0) - k;
  while (excess != 0) {
    const int position = 2 + randomIndex(run, g);
    if (excess > 0 && chromosome[position] == 1) {
      chromosome[position] = 0;
      --excess;
    } else if (excess < 0 && chromosome[position] == 0) {
      chromosome[position] = 1;
      ++excess;
    }
  }
}

void release_Population(Individual* population, int popSize) {
  if (population == nullptr) return;
  for (int i = 0; i < popSize; ++i) {
    std::free(population[i].chromosome);
    std::free(population[i].segments);
  }
  std::free(population);
}

namespace {

// A chromosome of g + 2 bytes: one the run kept from an earlier population when there is one
// (its bytes are all written over by whoever takes it), a new zeroed one otherwise.
Chromosome newChromosome(SearchRun& run) {
  if (!run.spareChromosomes.empty()) {
    const Chromosome spare = run.spareChromosomes.back();
    run.spareChromosomes.pop_back();
    return spare;
  }
  return static_cast<Chromosome>(std::calloc(vertex_count + 2, 1));
}

// Frees the chromosomes of the first count records and the array (creation and breeding
// failures, before any segment array exists).
Individual* abandon(Individual* population, int count) {
  for (int i = 0; i < count; ++i) std::free(population[i].chromosome);
  std::free(population);
  return nullptr;
}

}  // namespace

Individual* create_Population(SearchRun& run, int k, int popSize) {
  const int g = static_cast<int>(vertex_count);
  if (popSize < 2 || k < 1 || k > g) {
    reportError_DAXO("create_Population", "needs 1 <= k <= %d and a population of at least 2 (k %d, population %d)",
                     g, k, popSize);
    return nullptr;
  }
  seedGenerator(run, run.seeded ? run.seed : static_cast<uint64_t>(std::time(nullptr)));

  auto* population = static_cast<Individual*>(std::calloc(static_cast<size_t>(popSize), sizeof(Individual)));
  if (population == nullptr) {
    std::printf("No hay suficiente memoria\n");
    return nullptr;
  }
  const int half = popSize / 2;
  const float vertices = static_cast<float>(g), wanted = static_cast<float>(k);

  for (int i = 0; i < half; ++i) {
    Chromosome chromosome = newChromosome(run);
    if (chromosome == nullptr) {
      std::printf("CALLOC: No hay suficiente memoria\n");
      return abandon(population, i);
    }
    population[i].chromosome = chromosome;
    population[i].fitness = -1.0f;
    chromosome[0] = drawUnit(run) > 0.5f ? 1 : 0;
    chromosome[1] = static_cast<int8_t>(1 - chromosome[0]);
    for (int position = 2; position < g + 2; ++position)
      chromosome[position] = drawUnit(run) * vertices < wanted ? 1 : 0;
    repair_Chromosome(run, chromosome, k);
  }
  for (int i = half; i < popSize; ++i) {
    Chromosome chromosome = newChromosome(run);
    if (chromosome == nullptr) {
      std::printf("CALLOC: xRun -- not enough memory -- sorry\n");
      return abandon(population, i);
    }
    population[i].chromosome = chromosome;
    population[i].fitness = -1.0f;
    std::memset(chromosome + 2, -1, static_cast<size_t>(g));
  }

  // Each vertex a group A member chooses is ruled out of one group B member. Group B is at
  // least as large as group A, so an undecided gene is always left to find.
  for (int i = 0; i < half; ++i) {
    for (int position = 2; position < g + 2; ++position) {
      if (population[i].chromosome[position] != 1) continue;
      int member;
      do {
        member = half + randomIndex(run, popSize - half);
      } while (population[member].chromosome[position] != -1);
      population[member].chromosome[position] = 0;
    }
  }
  for (int i = half; i < popSize; ++i) {
    Chromosome chromosome = population[i].chromosome;
    for (int position = 2; position < g + 2; ++position)
      if (chromosome[position] == -1) chromosome[position] = drawUnit(run) * vertices < wanted ? 1 : 0;
    repair_Chromosome(run, chromosome, k);
  }
  return population;
}

void select_Parents(SearchRun& run, const Individual* population, int popSize, MatingPool* poolA, MatingPool* poolB) {
  for (MatingPool* pool : {poolA, poolB}) {
    pool->members.clear();
    pool->count = 0;
    pool->unmated = 0;
  }
  float sum = 0.0f;
  for (int i = 0; i < popSize; ++i) sum += population[i].fitness;
  const float mean = sum / static_cast<float>(popSize);

  for (int i = 0; i < popSize; ++i) {
    const Individual& individual = population[i];
    MatingPool* pool = inGroupA(individual.chromosome) ? poolA : poolB;
    if (!(mean > 0.0f) || !std::isfinite(mean)) {
      // Every fitness is 0 (all errors equal): nobody is fitter, so everybody mates once.
      pool->members.push_back(individual.chromosome);
      continue;
    }
    float expected = individual.fitness / mean;
    // Taking whole copies one by one subtracts 1 exactly; the bound only guards the loop.
    int copies = 0;
    while (expected >= 1.0f && copies <= popSize) {
      pool->members.push_back(individual.chromosome);
      expected -= 1.0f;
      ++copies;
    }
    if (drawUnit(run) < expected) pool->members.push_back(individual.chromosome);
  }
  poolA->count = static_cast<int>(poolA->members.size());
  poolB->count = static_cast<int>(poolB->members.size());
}

ChromosomePair cross_Chromosomes(SearchRun& run, Chromosome first, Chromosome second) {
  const int g = static_cast<int>(vertex_count);
  Chromosome childOne = newChromosome(run);
  Chromosome childTwo = newChromosome(run);
  if (childOne == nullptr || childTwo == nullptr) {
    std::free(childOne);
    std::free(childTwo);
    std::printf("CALLOC: No hay suficiente memoria\n");
    return {nullptr, nullptr};
  }
  for (Chromosome child : {childOne, childTwo}) {
    if (drawUnit(run) > 0.5f) {
      child[0] = first[0];
      child[1] = second[1];
    } else {
      child[0] = second[0];
      child[1] = first[1];
    }
  }
  // The cut is not held below g + 2: a cut of g + 2 swaps nothing and addresses no gene.
  const int cut = 2 + static_cast<int>(drawUnit(run) * static_cast<float>(g));
  const size_t head = static_cast<size_t>(cut - 2), tail = static_cast<size_t>(g + 2 - cut);
  std::memcpy(childOne + 2, first + 2, head);
  std::memcpy(childOne + cut, second + cut, tail);
  std::memcpy(childTwo + 2, second + 2, head);
  std::memcpy(childTwo + cut, first + cut, tail);
  return {childOne, childTwo};
}

namespace {

// Breeding state: the new array and how far it is filled.
struct Brood {
  SearchRun& run;
  Individual* population;
  int popSize;
  int k;
  int filled = 0;

  // Stores both children, each repaired to k genes. A child for which there is no room left
  // (an odd population) is dropped.
  void store(ChromosomePair children) {
    for (Chromosome child : {children.first, children.second}) {
      if (filled < popSize) {
        repair_Chromosome(run, child, k);
        population[filled].chromosome = child;
        population[filled].fitness = -1.0f;
        ++filled;
      } else {
        std::free(child);
      }
    }
  }
};

int drawMember(SearchRun& run, const MatingPool& pool) {
  return static_cast<int>(drawUnit(run) * static_cast<float>(pool.unmated - 1));
}

// The last unmated member takes the place of the one that mated.
void removeMember(MatingPool& pool, int index) {
  pool.members[static_cast<size_t>(index)] = pool.members[static_cast<size_t>(pool.unmated - 1)];
  --pool.unmated;
}

}  // namespace

Individual* breed_Population(SearchRun& run, MatingPool* poolA, MatingPool* poolB, int k, Chromosome bestA,
                             Chromosome bestB, int popSize) {
  if (popSize < 1) return nullptr;
  auto* population = static_cast<Individual*>(std::calloc(static_cast<size_t>(popSize), sizeof(Individual)));
  if (population == nullptr) {
    std::printf("No hay suficiente memoria\n");
    return nullptr;
  }
  Brood brood{run, population, popSize, k};
  for (MatingPool* pool : {poolA, poolB}) {
    if (pool->count > static_cast<int>(pool->members.size())) pool->count = static_cast<int>(pool->members.size());
    pool->unmated = pool->count;
  }
  auto fail = [&](const char* why) -> Individual* {
    if (why != nullptr) reportError_DAXO("breed_Population", "%s", why);
    return abandon(population, brood.filled);
  };
  constexpr const char* kNoBest = "a best chromosome is needed to breed but none is set";

  while (brood.filled < popSize && poolA->unmated > 0 && poolB->unmated > 0) {
    const int a = drawMember(run, *poolA);
    const int b = drawMember(run, *poolB);
    if (drawUnit(run) >= 0.7f) continue;
    const ChromosomePair children = cross_Chromosomes(run, poolA->members[static_cast<size_t>(a)],
                                                      poolB->members[static_cast<size_t>(b)]);
    if (children.first == nullptr) return fail(nullptr);
    brood.store(children);
    removeMember(*poolA, a);
    removeMember(*poolB, b);
  }
  if (poolA->unmated == 0) {
    while (poolB->unmated > 0 && brood.filled < popSize) {
      if (bestA == nullptr) return fail(kNoBest);
      const int b = drawMember(run, *poolB);
      const ChromosomePair children = cross_Chromosomes(run, bestA, poolB->members[static_cast<size_t>(b)]);
      if (children.first == nullptr) return fail(nullptr);
      brood.store(children);
      removeMember(*poolB, b);
    }
  } else {
    while (poolA->unmated > 0 && brood.filled < popSize) {
      if (bestB == nullptr) return fail(kNoBest);
      const int a = drawMember(run, *poolA);
      const ChromosomePair children = cross_Chromosomes(run, bestB, poolA->members[static_cast<size_t>(a)]);
      if (children.first == nullptr) return fail(nullptr);
      brood.store(children);
      removeMember(*poolA, a);
    }
  }
  // Both pools used up before the population is full: the places left go to children of the
  // two best chromosomes, one of each group, so that the population keeps its size.
  while (brood.filled < popSize) {
    if (bestA == nullptr || bestB == nullptr) return fail(kNoBest);
    const ChromosomePair children = cross_Chromosomes(run, bestA, bestB);
    if (children.first == nullptr) return fail(nullptr);
    brood.store(children);
  }
  return population;
}

const Individual* better_Best(const Individual* bestA, const Individual* bestB) {
  const bool setA = bestA != nullptr && bestA->chromosome != nullptr && bestA->segments != nullptr;
  const bool setB = bestB != nullptr && bestB->chromosome != nullptr && bestB->segments != nullptr;
  if (setA && setB) return bestA->error < bestB->error ? bestA : bestB;
  if (setA) return bestA;
  if (setB) return bestB;
  return nullptr;
}

// --- the generation loop ---

const std::vector<int>& lastEntries_Search(const SearchRun& run) { return run.entries; }

Segment* keepResult_Search(SearchRun& run, const Segment* segments, const std::vector<int>& entries) {
  run.result.assign(segments, segments + entries.size());
  run.entries = entries;
  return run.result.data();
}

Segment* search_Polygon(SearchRun& run, const Vertex* vertices, int k, int popSize, int generations, int measure) {
  const unsigned int g = vertex_count;
  if (vertices == nullptr || g < 1) {
    reportError_DAXO("search_Polygon", "there are no contour vertices to choose from");
    return nullptr;
  }
  if (k < 1 || static_cast<unsigned int>(k) > g) {
    reportError_DAXO("search_Polygon", "the number of vertices must lie between 1 and %u, not %d", g, k);
    return nullptr;
  }
  if (popSize < 2) {
    reportError_DAXO("search_Polygon", "the population must be at least 2, not %d", popSize);
    return nullptr;
  }
  if (generations < 0) {
    reportError_DAXO("search_Polygon", "the number of generations must be at least 0, not %d", generations);
    return nullptr;
  }
  if (measure != 0 && measure != 1) {
    reportError_DAXO("search_Polygon", "the error measure must be 0 or 1, not %d", measure);
    return nullptr;
  }
  if (run.denseSides && (run.dense.places.size() != g || run.dense.points.empty())) {
    reportError_DAXO("search_Polygon", "the dense contour holds %zu vertex entries, not %u", run.dense.places.size(), g);
    return nullptr;
  }
  auto evaluate = measure == 0 ? evaluate_LeastSquares : evaluate_Stepped;

  // The best records hold copies, so a population can go as soon as the next one is bred.
  Individual bestA{nullptr, nullptr, 1e10f, 0.0f};
  Individual bestB{nullptr, nullptr, 1e10f, 0.0f};
  Individual* current = nullptr;
  openSideCache_Search(run, vertices, g, measure);
  auto finish = [&](Segment* result) {
    closeSideCache_Search(run);
    release_Population(current, popSize);
    for (Chromosome spare : run.spareChromosomes) std::free(spare);
    run.spareChromosomes.clear();
    release_Best(&bestA);
    release_Best(&bestB);
    return result;
  };

  current = create_Population(run, k, popSize);
  if (current == nullptr || !evaluate(run, current, vertices, k, &bestA, &bestB, popSize)) return finish(nullptr);

  for (int generation = 1; generation <= generations; ++generation) {
    std::printf("generacion: %d\n", generation);
    MatingPool poolA, poolB;
    select_Parents(run, current, popSize, &poolA, &poolB);
    Individual* next = breed_Population(run, &poolA, &poolB, k, bestA.chromosome, bestB.chromosome, popSize);
    if (next == nullptr) return finish(nullptr);
    // The segment arrays go on to the next population, to be written over; the chromosomes are
    // kept for the breeding of the one after.
    for (int i = 0; i < popSize; ++i) {
      next[i].segments = current[i].segments;
      run.spareChromosomes.push_back(current[i].chromosome);
    }
    std::free(current);
    current = next;
    if (!evaluate(run, current, vertices, k, &bestA, &bestB, popSize)) return finish(nullptr);
  }

  const Individual* winner = better_Best(&bestA, &bestB);
  if (winner == nullptr) {
    reportError_DAXO("search_Polygon", "no individual was ever recorded as best");
    return finish(nullptr);
  }
  std::printf("\nISE: %f\n", winner->error);
  std::vector<int> entries(static_cast<size_t>(k));
  chosenEntries_Search(winner->chromosome, g, entries.data(), k);
  return finish(keepResult_Search(run, winner->segments, entries));
}
