// Tests of the genetic search: draws, the first population, repair, crossover, selection,
// breeding, the choice of the winner and whole seeded runs, with and without the side cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "corners.h"
#include "search.h"

namespace {

// Scripted draws: the queued values first, then a fixed stream of the test's own, so that
// loops that draw until they succeed still end.
std::deque<int> script;
int drawsTaken = 0;
uint32_t fallbackState = 1;
int scriptedDraw() {
  ++drawsTaken;
  if (!script.empty()) {
    const int value = script.front();
    script.pop_front();
    return value;
  }
  fallbackState = fallbackState * 1103515245u + 12345u;
  return static_cast<int>((fallbackState >> 16) & 0x7FFF);
}

// A traced skeleton's corners: round a wavy closed curve.
std::vector<Vertex> blob(double radius) {
  return cornersOfClosedCurve(50, 4000, [&](double angle) { return radius * (1.0 + 0.2 * std::sin(3.0 * angle)); });
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script.clear();
    drawsTaken = 0;
    fallbackState = 1;
  }
  void TearDown() override { vertex_count = savedCount_; }
  void scripted(std::initializer_list<int> values) {
    script.assign(values);
    drawsTaken = 0;
    setRandomSource_Search(run_, scriptedDraw);
  }
  // The contour of g entries; the search uses all of them.
  void use(std::vector<Vertex> vertices) {
    vertices_ = std::move(vertices);
    vertex_count = static_cast<unsigned int>(vertices_.size());
  }
  int g() const { return static_cast<int>(vertex_count); }

  Chromosome make(std::vector<int8_t> genes, int8_t tag0 = 0, int8_t tag1 = 0) {
    auto* chromosome = static_cast<Chromosome>(std::calloc(genes.size() + 2, 1));
    chromosome[0] = tag0;
    chromosome[1] = tag1;
    std::memcpy(chromosome + 2, genes.data(), genes.size());
    owned_.emplace_back(chromosome, &std::free);
    return chromosome;
  }

  int genesSet(Chromosome chromosome) const {
    int set = 0;
    for (int j = 2; j < g() + 2; ++j) set += chromosome[j] == 1;
    return set;
  }

  // Every record has k genes set, no gene other than 0 or 1, and tags of one of the groups.
  void expectWellFormed(const Individual* population, int popSize, int k) const {
    for (int i = 0; i < popSize; ++i) {
      const Chromosome chromosome = population[i].chromosome;
      ASSERT_NE(chromosome, nullptr) << "member " << i;
      EXPECT_EQ(genesSet(chromosome), k) << "member " << i;
      for (int j = 2; j < g() + 2; ++j) EXPECT_TRUE(chromosome[j] == 0 || chromosome[j] == 1);
      const int tags = chromosome[0] * 10 + chromosome[1];
      EXPECT_TRUE(tags == 10 || tags == 1 || tags == 0) << "member " << i << " tags " << tags;
    }
  }

  SearchRun run_;
  std::vector<Vertex> vertices_;
  std::vector<std::unique_ptr<int8_t, void (*)(void*)>> owned_;
  unsigned int savedCount_ = vertex_count;
};

TEST_F(SearchTest, FirstPopulationSplitsIntoTheTwoGroupsWithKGenesEach) {
  use(blob(12.0));
  struct Case {
    int popSize, k, groupA;
  } cases[] = {{10, 5, 5}, {7, 3, 3}, {2, 1, 1}, {3, 4, 1}, {9, g(), 4}};
  seedRandom_Search(run_, 7u);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "population " << c.popSize << ", k " << c.k);
    Individual* population = create_Population(run_, c.k, c.popSize);
    ASSERT_NE(population, nullptr);
    expectWellFormed(population, c.popSize, c.k);
    for (int i = 0; i < c.popSize; ++i) {
      EXPECT_EQ(inGroupA(population[i].chromosome), i < c.groupA ? 1 : 0) << "member " << i;
      EXPECT_EQ(population[i].fitness, -1.0f);
      EXPECT_EQ(population[i].segments, nullptr);
    }
    release_Population(population, c.popSize);
  }
}

TEST_F(SearchTest, FirstPopulationFollowsItsDrawsInOrder) {
  // g = 4, k = 2, population 4: members 0 and 1 form group A, 2 and 3 group B. A gene is set
  // when u * 4 < 2; a group B member is 2 + the integer part of u * 2 (u = 1 taken as 1).
  use(std::vector<Vertex>(4, Vertex{0, 0}));
  scripted({
      32767, 0, 0, 32767, 32767,  // A0: tags (1, 0), genes 1 1 0 0, nothing to repair
      0, 0, 32767, 0, 32767,      // A1: tags (0, 1), genes 1 0 1 0
      0, 32767,                   // A0 rules entry 0 out of B2, entry 1 out of B3
      0, 32767,                   // A1, entry 0: B2 has it ruled out already, so B3
      16384,                      // A1, entry 2: B3
      0, 0, 0,                    // B2 fills entries 1 to 3 with 1
      0, 32767,                   // B2 repair: entry 0 is not set, entry 3 is cleared
      32767,                      // B3 fills entry 3 with 0
      0, 0, 16384,                // B3 repair: sets entry 0, skips it, sets entry 2
  });
  Individual* population = create_Population(run_, 2, 4);
  ASSERT_NE(population, nullptr);
  EXPECT_EQ(drawsTaken, 24);
  const std::vector<int8_t> expected[] = {
      {1, 0, 1, 1, 0, 0}, {0, 1, 1, 0, 1, 0}, {0, 0, 0, 1, 1, 0}, {0, 0, 1, 0, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    const Chromosome chromosome = population[i].chromosome;
    EXPECT_EQ(std::vector<int8_t>(chromosome, chromosome + 6), expected[i]) << "member " << i;
    EXPECT_EQ(population[i].fitness, -1.0f);
  }
  release_Population(population, 4);
}

TEST_F(SearchTest, OneSeedGivesTheSameFirstPopulation) {
  use(blob(12.0));
  auto genes = [&](unsigned int seed) {
    seedRandom_Search(run_, seed);
    Individual* population = create_Population(run_, 6, 8);
    std::string all;
    for (int i = 0; i < 8; ++i) all.append(reinterpret_cast<char*>(population[i].chromosome), static_cast<size_t>(g()) + 2);
    release_Population(population, 8);
    return all;
  };
  EXPECT_EQ(genes(99u), genes(99u));
  EXPECT_NE(genes(99u), genes(100u));
}

TEST_F(SearchTest, CreatePopulationRefusesWhatItCannotFill) {
  use(blob(12.0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(create_Population(run_, 0, 10), nullptr);
  EXPECT_EQ(create_Population(run_, g() + 1, 10), nullptr);
  EXPECT_EQ(create_Population(run_, 3, 1), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("create_Population"), std::string::npos);
}

TEST_F(SearchTest, DrawOfOneAddressesTheLastGeneNotThePastTheEnd) {
  use(std::vector<Vertex>(6, Vertex{0, 0}));
  // Room for one byte past the genes, which must stay as it is.
  struct Case {
    std::vector<int8_t> genes;
    int k;
  } cases[] = {{{1, 1, 1, 1, 1, 0, 0x55}, 6}, {{0, 0, 0, 0, 0, 1, 0x55}, 0}};
  for (const Case& c : cases) {
    Chromosome chromosome = make(c.genes);
    scripted({32767});
    repair_Chromosome(run_, chromosome, c.k);
    EXPECT_EQ(drawsTaken, 1);
    EXPECT_EQ(chromosome[7], c.k == 6 ? 1 : 0);
    EXPECT_EQ(chromosome[8], 0x55);
  }
}

TEST_F(SearchTest, RepairReachesExactlyKGenesAndLeavesImpossibleCountsAlone) {
  use(std::vector<Vertex>(9, Vertex{0, 0}));
  for (int k : {0, 1, 4, 9}) {
    for (std::vector<int8_t> genes : {std::vector<int8_t>(9, 0), std::vector<int8_t>(9, 1),
                                      std::vector<int8_t>{1, 0, 1, 0, 1, 0, 1, 0, 1}}) {
      Chromosome chromosome = make(genes);
      repair_Chromosome(run_, chromosome, k);
      EXPECT_EQ(genesSet(chromosome), k);
    }
  }
  // k above g or below 0 could never be reached; the chromosome is left unchanged.
  for (int k : {-1, 10}) {
    Chromosome chromosome = make({1, 0, 1, 0, 0, 0, 0, 0, 0});
    repair_Chromosome(run_, chromosome, k);
    EXPECT_EQ(genesSet(chromosome), 2);
  }
}

TEST_F(SearchTest, CrossoverSwapsTagsAndTheGenesFromTheCut) {
  use(std::vector<Vertex>(6, Vertex{0, 0}));
  const std::vector<int8_t> firstGenes{1, 1, 1, 0, 0, 0}, secondGenes{0, 0, 0, 1, 1, 1};
  struct Case {
    const char* name;
    int tagDraw1, tagDraw2, cutDraw;
    std::vector<int8_t> child1;  // tags then genes
    std::vector<int8_t> child2;
  } cases[] = {
      // u > 0.5: (tag 0 of first, tag 1 of second); otherwise (tag 0 of second, tag 1 of first).
      {"cut in the middle", 32767, 0, 18000, {1, 0, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"cut at u = 1 swaps nothing", 0, 32767, 32767, {0, 0, 1, 1, 1, 0, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 1}},
      {"cut at u = 0 swaps all", 16384, 16383, 0, {1, 0, 0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 1, 0, 0, 0}},
  };
  // First parent group A (1, 0), second group B (0, 0).
  Chromosome first = make(firstGenes, 1, 0), second = make(secondGenes, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted({c.tagDraw1, c.tagDraw2, c.cutDraw});
    const ChromosomePair children = cross_Chromosomes(run_, first, second);
    ASSERT_NE(children.first, nullptr);
    EXPECT_EQ(drawsTaken, 3);
    EXPECT_EQ(std::vector<int8_t>(children.first, children.first + 8), c.child1);
    EXPECT_EQ(std::vector<int8_t>(children.second, children.second + 8), c.child2);
    std::free(children.first);
    std::free(children.second);
  }
}

TEST_F(SearchTest, SelectionCopiesByWholeExpectedCountsAndDrawsTheRemainder) {
  use(std::vector<Vertex>(4, Vertex{0, 0}));
  Chromosome a1 = make({1, 0, 0, 0}, 1, 0), a2 = make({0, 1, 0, 0}, 0, 1);
  Chromosome b1 = make({0, 0, 1, 0}), b2 = make({0, 0, 0, 1});
  // Mean fitness 1: expected counts 2.5, 0.5, 1 and 0. One draw per member, in order.
  std::vector<Individual> population{
      {a1, nullptr, 0.0f, 2.5f}, {a2, nullptr, 0.0f, 0.5f}, {b1, nullptr, 0.0f, 1.0f}, {b2, nullptr, 0.0f, 0.0f}};
  MatingPool poolA, poolB;
  scripted({0, 32767, 0, 0});
  select_Parents(run_, population.data(), 4, &poolA, &poolB);
  EXPECT_EQ(drawsTaken, 4);
  EXPECT_EQ(poolA.members, (std::vector<Chromosome>{a1, a1, a1}));
  EXPECT_EQ(poolB.members, (std::vector<Chromosome>{b1}));
  EXPECT_EQ(poolA.count, 3);
  EXPECT_EQ(poolB.count, 1);
  EXPECT_EQ(poolA.unmated, 0);

  // Mean 0 (all errors were equal): nobody is fitter, so each member mates once, no draws.
  for (Individual& individual : population) individual.fitness = 0.0f;
  scripted({});
  select_Parents(run_, population.data(), 4, &poolA, &poolB);
  EXPECT_EQ(drawsTaken, 0);
  EXPECT_EQ(poolA.members, (std::vector<Chromosome>{a1, a2}));
  EXPECT_EQ(poolB.members, (std::vector<Chromosome>{b1, b2}));
}

TEST_F(SearchTest, BreedingFillsExactlyThePopulationWithKGenesEach) {
  use(blob(12.0));
  const int k = 5;
  seedRandom_Search(run_, 3u);
  Individual* parents = create_Population(run_, k, 8);
  ASSERT_NE(parents, nullptr);
  Chromosome bestA = parents[0].chromosome, bestB = parents[7].chromosome;
  auto pool = [&](std::vector<int> members) {
    MatingPool result;
    for (int member : members) result.members.push_back(parents[member].chromosome);
    result.count = static_cast<int>(members.size());
    return result;
  };
  struct Case {
    const char* name;
    std::vector<int> poolA, poolB;
    int popSize;
  } cases[] = {
      {"pools as large as the population", {0, 1, 2, 3, 0}, {4, 5, 6, 7, 4}, 10},
      {"odd population drops the extra child", {0, 1, 2, 3}, {4, 5, 6, 7}, 7},
      {"pools used up early are filled from the bests", {1}, {5}, 10},
      {"pool A empty: bestA mates with pool B", {}, {4, 5}, 6},
      {"pool B empty: bestB mates with pool A", {0, 1, 2}, {}, 5},
      {"both pools empty", {}, {}, 4},
      {"population of two", {0, 1, 2}, {4, 5, 6}, 2},
  };
  for (unsigned int seed : {1u, 2u, 3u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
      MatingPool poolA = pool(c.poolA), poolB = pool(c.poolB);
      seedRandom_Search(run_, seed);
      Individual* scratch = create_Population(run_, k, 2);  // reseeds the generator
      release_Population(scratch, 2);
      Individual* next = breed_Population(run_, &poolA, &poolB, k, bestA, bestB, c.popSize);
      ASSERT_NE(next, nullptr);
      expectWellFormed(next, c.popSize, k);
      for (int i = 0; i < c.popSize; ++i) {
        EXPECT_EQ(next[i].segments, nullptr);
        for (int p = 0; p < 8; ++p) EXPECT_NE(next[i].chromosome, parents[p].chromosome) << "children are new";
      }
      release_Population(next, c.popSize);
    }
  }
  release_Population(parents, 8);
}

TEST_F(SearchTest, BreedingDrawsPairsRemovesMatedMembersAndFinishesWithTheBests) {
  // k = 1 over g = 8 entries, one entry per parent, so a child shows which parent gave its
  // genes. Draws per pairing: member of A, member of B (u * (unmated - 1) each), then the 0.7
  // draw; a crossover draws the two tag rules and the cut (32767: no swap, 0: all swapped).
  use(std::vector<Vertex>(8, Vertex{0, 0}));
  auto parent = [&](int entry, int8_t tag0, int8_t tag1) {
    std::vector<int8_t> genes(8, 0);
    genes[static_cast<size_t>(entry)] = 1;
    return make(genes, tag0, tag1);
  };
  const Chromosome a1 = parent(0, 1, 0), a2 = parent(1, 0, 1), a3 = parent(2, 1, 0);
  const Chromosome b1 = parent(3, 0, 0), b2 = parent(4, 0, 0), b3 = parent(5, 0, 0);
  const Chromosome bestA = parent(6, 0, 1), bestB = parent(7, 0, 0);
  struct Child {
    int tag0, tag1, entry;
  };
  struct Case {
    const char* name;
    std::vector<Chromosome> poolA, poolB;
    int popSize;
    std::vector<int> draws;
    std::vector<Child> children;
    int unmatedA, unmatedB;
  } cases[] = {
      {"pool B runs out: bestB mates with pool A, the extra child is dropped",
       {a1, a2, a3},
       {b1, b2},
       5,
       {32767, 0, 22937,             // a3 and b1, but u >= 0.7: no pairing
        0, 24000, 22936,             // a1 and b1 (u * 1 = 0.73), u < 0.7: paired
        32767, 0, 32767,             //   tags (1, 0) and (0, 0), no swap
        32767, 5000, 0,              // pool A is a3 a2 now: a2, and b2
        0, 32767, 32767,             //   tags (0, 1) and (0, 0), no swap
        20000,                       // a3, the last of pool A, with bestB
        0, 0, 0},                    //   tags (1, 0), all swapped; the second child goes
       {{1, 0, 0}, {0, 0, 3}, {0, 1, 1}, {0, 0, 4}, {1, 0, 2}},
       0,
       0},
      {"pool A runs out: bestA mates with pool B, no 0.7 draw",
       {a1},
       {b1, b2, b3},
       4,
       {0, 0, 0,                     // a1 and b1, paired
        32767, 32767, 0,             //   tags (1, 0) and (1, 0), all swapped
        32767,                       // pool B is b3 b2 now: b2, with bestA
        0, 32767, 32767},            //   tags (0, 1) and (0, 0), no swap
       {{1, 0, 3}, {1, 0, 0}, {0, 1, 6}, {0, 0, 4}},
       0,
       1},
      {"both pools run out: the bests fill the rest",
       {a1},
       {b1},
       4,
       {0, 0, 0, 32767, 32767, 32767,  // a1 and b1, paired, no swap
        32767, 0, 32767},              // bestA with bestB: tags (0, 0) and (0, 1), no swap
       {{1, 0, 0}, {1, 0, 3}, {0, 0, 6}, {0, 1, 7}},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatingPool poolA, poolB;
    poolA.members = c.poolA;
    poolA.count = static_cast<int>(c.poolA.size());
    poolB.members = c.poolB;
    poolB.count = static_cast<int>(c.poolB.size());
    script.assign(c.draws.begin(), c.draws.end());
    drawsTaken = 0;
    setRandomSource_Search(run_, scriptedDraw);
    Individual* next = breed_Population(run_, &poolA, &poolB, 1, bestA, bestB, c.popSize);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(drawsTaken, static_cast<int>(c.draws.size()));
    EXPECT_EQ(poolA.unmated, c.unmatedA);
    EXPECT_EQ(poolB.unmated, c.unmatedB);
    for (int i = 0; i < c.popSize; ++i) {
      const Child& child = c.children[static_cast<size_t>(i)];
      std::vector<int8_t> expected(10, 0);
      expected[0] = static_cast<int8_t>(child.tag0);
      expected[1] = static_cast<int8_t>(child.tag1);
      expected[static_cast<size_t>(2 + child.entry)] = 1;
      EXPECT_EQ(std::vector<int8_t>(next[i].chromosome, next[i].chromosome + 10), expected) << "child " << i;
    }
    release_Population(next, c.popSize);
  }
}

TEST_F(SearchTest, BreedingWithoutTheBestItNeedsIsRefused) {
  use(std::vector<Vertex>(4, Vertex{0, 0}));
  Chromosome a = make({1, 1, 0, 0}, 1, 0), b = make({0, 0, 1, 1});
  struct Case {
    const char* name;
    bool poolAHasMember, poolBHasMember;
    Chromosome bestA, bestB;
  } cases[] = {
      {"pool A empty, no bestA", false, true, nullptr, b},
      {"pool B empty, no bestB", true, false, a, nullptr},
      {"both empty, one best missing", false, false, a, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatingPool poolA, poolB;
    if (c.poolAHasMember) poolA.members = {a};
    if (c.poolBHasMember) poolB.members = {b};
    poolA.count = static_cast<int>(poolA.members.size());
    poolB.count = static_cast<int>(poolB.members.size());
    testing::internal::CaptureStderr();
    EXPECT_EQ(breed_Population(run_, &poolA, &poolB, 2, c.bestA, c.bestB, 4), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("breed_Population"), std::string::npos);
  }
}

TEST_F(SearchTest, WinnerIsBestAOnlyWhenStrictlyBetter) {
  int8_t tagsA[2] = {1, 0}, tagsB[2] = {0, 0};
  Segment side{};
  const Individual unset{nullptr, nullptr, 1e10f, 0.0f};
  struct Case {
    const char* name;
    Individual a, b;
    int expected;  // 0 bestA, 1 bestB, -1 none
  } cases[] = {
      {"A lower", {tagsA, &side, 1.0f, 0.0f}, {tagsB, &side, 2.0f, 0.0f}, 0},
      {"equal errors go to B", {tagsA, &side, 2.0f, 0.0f}, {tagsB, &side, 2.0f, 0.0f}, 1},
      {"B lower", {tagsA, &side, 3.0f, 0.0f}, {tagsB, &side, 2.0f, 0.0f}, 1},
      {"B never set", {tagsA, &side, 2e10f, 0.0f}, unset, 0},
      {"A never set", unset, {tagsB, &side, 2e10f, 0.0f}, 1},
      {"neither set", unset, unset, -1},
  };
  for (const Case& c : cases) {
    const Individual* winner = better_Best(&c.a, &c.b);
    EXPECT_EQ(winner, c.expected == 0 ? &c.a : c.expected == 1 ? &c.b : nullptr) << c.name;
  }
}

// The search's standard output and result.
struct SearchOutcome {
  std::string output;
  std::vector<Segment> segments;
};

class SearchRunTest : public SearchTest {
 protected:
  SearchOutcome run(int k, int popSize, int generations, int measure, unsigned int seed = 11u) {
    seedRandom_Search(run_, seed);
    testing::internal::CaptureStdout();
    Segment* segments = search_Polygon(run_, vertices_.data(), k, popSize, generations, measure);
    SearchOutcome result{testing::internal::GetCapturedStdout(), {}};
    if (segments != nullptr) result.segments.assign(segments, segments + k);
    return result;
  }
};

TEST_F(SearchRunTest, PrintsOneLinePerGenerationThenTheISEOfTheWinner) {
  use(blob(14.0));
  for (int generations : {0, 1, 4}) {
    for (int measure : {0, 1}) {
      SCOPED_TRACE(testing::Message() << generations << " generations, measure " << measure);
      const int k = 6;
      const SearchOutcome result = run(k, 12, generations, measure);
      ASSERT_EQ(result.segments.size(), static_cast<size_t>(k));
      // The ISE is the winner's total error: its side errors added in order.
      float total = 0.0f;
      for (const Segment& side : result.segments) total += side.error;
      std::string expected;
      char line[64];
      for (int generation = 1; generation <= generations; ++generation) {
        std::snprintf(line, sizeof line, "generacion: %d\n", generation);
        expected += line;
      }
      std::snprintf(line, sizeof line, "\nISE: %f\n", total);
      expected += line;
      EXPECT_EQ(result.output, expected);
    }
  }
}

TEST_F(SearchRunTest, ResultIsAClosedPolygonOnTheContour) {
  use(blob(14.0));
  for (int measure : {0, 1}) {
    const int k = 7;
    const SearchOutcome result = run(k, 20, 15, measure);
    ASSERT_EQ(result.segments.size(), static_cast<size_t>(k));
    for (int s = 0; s < k; ++s) {
      const Segment& side = result.segments[static_cast<size_t>(s)];
      const Segment& next = result.segments[static_cast<size_t>((s + 1) % k)];
      EXPECT_EQ(side.end_row, next.start_row);
      EXPECT_EQ(side.end_col, next.start_col);
      bool onContour = false;
      for (const Vertex& vertex : vertices_) onContour |= vertex.row == side.start_row && vertex.col == side.start_col;
      EXPECT_TRUE(onContour) << "side " << s;
      EXPECT_TRUE(std::isfinite(side.error));
      EXPECT_GE(side.error, 0.0f);
    }
  }
}

TEST_F(SearchRunTest, OneSeedRepeatsTheRunAndTheCacheChangesNoBit) {
  // Two runs with one seed agree, and so do runs with and without the cache, for every number of
  // vertices: one (the side round the whole contour), two (a direct side and the closing side
  // between the same two entries), three and eight. Each side of the result is also the fit of
  // its two entries, so a cache that served a side for the wrong pair or direction would show.
  const std::vector<Vertex> seven{{0, 0}, {0, 6}, {3, 9}, {7, 8}, {9, 3}, {6, -1}, {2, -2}};
  for (const std::vector<Vertex>& contour : {seven, blob(16.0)}) {
    use(contour);
    for (int k : {1, 2, 3, 8}) {
      if (k > g()) continue;
      for (int measure : {0, 1}) {
        SCOPED_TRACE(testing::Message() << g() << " entries, k " << k << ", measure " << measure);
        run_.cacheEnabled = true;
        const SearchOutcome cached = run(k, 24, 30, measure, 5u);
        const std::vector<int> entries = lastEntries_Search(run_);
        const SearchOutcome again = run(k, 24, 30, measure, 5u);
        run_.cacheEnabled = false;
        const SearchOutcome uncached = run(k, 24, 30, measure, 5u);
        run_.cacheEnabled = true;
        ASSERT_EQ(cached.segments.size(), static_cast<size_t>(k));
        ASSERT_EQ(uncached.segments.size(), static_cast<size_t>(k));
        EXPECT_EQ(cached.output, again.output);
        EXPECT_EQ(cached.output, uncached.output);
        EXPECT_EQ(std::memcmp(cached.segments.data(), uncached.segments.data(), k * sizeof(Segment)), 0);
        ASSERT_EQ(entries.size(), static_cast<size_t>(k));
        for (int s = 0; s < k; ++s) {
          const Segment fit = fit_Side(vertices_.data(), vertex_count, entries[static_cast<size_t>(s)],
                                       entries[static_cast<size_t>((s + 1) % k)], measure);
          EXPECT_EQ(std::memcmp(&cached.segments[static_cast<size_t>(s)], &fit, sizeof(Segment)), 0) << "side " << s;
        }
      }
    }
  }
}

TEST_F(SearchRunTest, EveryNumberOfThreadsGivesTheSameRun) {
  // The evaluation on 1, 2 and 7 threads, the pool used for every population however small, with
  // the cache and without: the same lines and the same winner, bit for bit.
  use(blob(16.0));
  run_.parallelWork = 0;
  for (int measure : {0, 1}) {
    for (bool cached : {true, false}) {
      SCOPED_TRACE(testing::Message() << "measure " << measure << (cached ? ", cached" : ", uncached"));
      run_.cacheEnabled = cached;
      SearchOutcome first;
      for (int threads : {1, 2, 7}) {
        run_.threads = threads;
        const SearchOutcome result = run(9, 30, 25, measure, 4u);
        ASSERT_EQ(result.segments.size(), 9u) << threads << " threads";
        if (threads == 1) {
          first = result;
          continue;
        }
        EXPECT_EQ(result.output, first.output) << threads << " threads";
        EXPECT_EQ(std::memcmp(result.segments.data(), first.segments.data(), 9 * sizeof(Segment)), 0)
            << threads << " threads";
      }
    }
  }
}

TEST_F(SearchTest, CacheServesEveryPairInBothDirectionsAndOnlyItsOwnList) {
  // Every choice of two entries of seven, evaluated twice through an open cache (the second
  // time every side comes from it): each side is the fit of its own start and end.
  std::vector<Vertex> contour{{0, 0}, {0, 6}, {3, 9}, {7, 8}, {9, 3}, {6, -1}, {2, -2}};
  use(contour);
  std::vector<Individual> population;
  for (int a = 0; a < 7; ++a)
    for (int b = a + 1; b < 7; ++b) {
      std::vector<int8_t> genes(7, 0);
      genes[static_cast<size_t>(a)] = genes[static_cast<size_t>(b)] = 1;
      population.push_back({make(genes, 1, 0), nullptr, 0.0f, -1.0f});
    }
  const int size = static_cast<int>(population.size());
  auto expectFits = [&](const char* when) {
    for (const Individual& individual : population) {
      std::vector<int> chosen;
      for (int e = 0; e < 7; ++e)
        if (individual.chromosome[2 + e] == 1) chosen.push_back(e);
      for (int s = 0; s < 2; ++s) {
        const Segment fit = fit_Side(vertices_.data(), 7, chosen[static_cast<size_t>(s)], chosen[static_cast<size_t>(1 - s)], 0);
        EXPECT_EQ(std::memcmp(&individual.segments[s], &fit, sizeof(Segment)), 0)
            << when << ": " << chosen[0] << " and " << chosen[1] << ", side " << s;
      }
    }
  };
  Individual bestA{nullptr, nullptr, 1e10f, 0.0f}, bestB{nullptr, nullptr, 1e10f, 0.0f};
  openSideCache_Search(run_, vertices_.data(), 7, 0);
  for (const char* when : {"first evaluation", "from the cache"}) {
    ASSERT_EQ(evaluate_LeastSquares(run_, population.data(), vertices_.data(), 2, &bestA, &bestB, size), 1);
    expectFits(when);
  }
  // The same array with other entries is another list: its sides are fitted afresh.
  for (Vertex& v : vertices_) v = {v.col, v.row + 3};
  ASSERT_EQ(evaluate_LeastSquares(run_, population.data(), vertices_.data(), 2, &bestA, &bestB, size), 1);
  expectFits("entries changed in place");
  closeSideCache_Search(run_);
  for (Individual& individual : population) std::free(individual.segments);
  release_Best(&bestA);
  release_Best(&bestB);
}

TEST_F(SearchRunTest, DegeneratePolygonsStillGiveAResult) {
  struct Case {
    const char* name;
    std::vector<Vertex> contour;
    int k;
  } cases[] = {
      {"one vertex", blob(10.0), 1},
      {"one contour entry", {{4, 4}}, 1},
      // Every chromosome chooses every vertex: all errors equal, every fitness 0.
      {"k equal to the vertex count", {{0, 0}, {0, 9}, {9, 9}, {9, 0}}, 4},
  };
  for (const Case& c : cases) {
    use(c.contour);
    for (int measure : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.name << ", measure " << measure);
      const SearchOutcome result = run(c.k, 6, 5, measure);
      ASSERT_EQ(result.segments.size(), static_cast<size_t>(c.k));
      for (const Segment& side : result.segments) EXPECT_TRUE(std::isfinite(side.error));
      EXPECT_NE(result.output.find("generacion: 5\n\nISE: "), std::string::npos);
    }
  }
  // The square's only polygon has its sides on the contour.
  use({{0, 0}, {0, 9}, {9, 9}, {9, 0}});
  EXPECT_NE(run(4, 6, 5, 1).output.find("\nISE: 0.000000\n"), std::string::npos);
}

TEST_F(SearchRunTest, ArgumentsTheSearchCannotUseAreRefusedWithAMessage) {
  use(blob(10.0));
  struct Case {
    const char* name;
    int k, popSize, generations, measure;
    const char* says;
  } cases[] = {
      {"no vertex", 0, 10, 5, 0, "number of vertices"},
      {"more vertices than the contour has", g() + 1, 10, 5, 0, "number of vertices"},
      {"population of one", 3, 1, 5, 0, "population"},
      {"negative generations", 3, 10, -1, 0, "generations"},
      {"unknown measure", 3, 10, 5, 2, "measure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(search_Polygon(run_, vertices_.data(), c.k, c.popSize, c.generations, c.measure), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("search_Polygon"), std::string::npos);
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
  vertex_count = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(search_Polygon(run_, vertices_.data(), 1, 10, 5, 0), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no contour vertices"), std::string::npos);
}

}  // namespace
