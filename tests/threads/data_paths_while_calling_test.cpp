// A host sets its data folders while other threads read the data folder and
// the medium-name catalogues (which new data folders empty): every reader
// keeps a folder text that stays what it was, and every catalogue is whole.
// Run it under ThreadSanitizer to see races.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "korvella/library.h"
#include "support/temp_folder.h"

namespace {

using korvella::test::TempFolder;

using Catalogue = void (*)(char***, int*);
using CatalogueRelease = void (*)(char***, int*);

std::vector<std::string> catalogue(Catalogue get, CatalogueRelease release) {
  char** names = nullptr;
  int count = 0;
  get(&names, &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(names[i] ? names[i] : "(null)");
  release(&names, &count);
  return out;
}

TEST(DataPathsWhileCalling, ReadersKeepWholeTextsAndCatalogues) {
  // Two folders whose texts have one length, so a released text's memory is
  // the first to be taken again by the other.
  TempFolder first, second;
  const std::string texts[2] = {first.path().string(), second.path().string()};
  ASSERT_EQ(texts[0].size(), texts[1].size());
  const char* lists[2][1] = {{texts[0].c_str()}, {texts[1].c_str()}};

  struct Kind {
    Catalogue get;
    CatalogueRelease release;
  };
  const Kind kinds[] = {{Korvella_getAllGasNames, Korvella_getAllGasNames_freeMemory},
                        {Korvella_getAllLiquidNames, Korvella_getAllLiquidNames_freeMemory},
                        {Korvella_getAllCondensingGasNames, Korvella_getAllCondensingGasNames_freeMemory},
                        {Korvella_getAllVLEFluidNames, Korvella_getAllVLEFluidNames_freeMemory}};
  // No catalogue depends on the data folder while both folders are empty.
  Korvella_setDataPaths(lists[0], 1);
  std::vector<std::vector<std::string>> expected;
  for (const Kind& k : kinds) {
    expected.push_back(catalogue(k.get, k.release));
    ASSERT_FALSE(expected.back().empty());
  }

  std::atomic<bool> stop{false};
  std::atomic<int> changedTexts{0}, foreignTexts{0}, brokenCatalogues{0}, reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const char* path = nullptr;
        if (Korvella_getDataPath(&path) != 0) continue;
        const std::string seen(path);
        if (seen != texts[0] && seen != texts[1]) ++foreignTexts;
        for (int spin = 0; spin < 200; ++spin) std::this_thread::yield();
        if (seen != path) ++changedTexts;
        ++reads;
      }
    });
  }
  for (size_t k = 0; k < std::size(kinds); ++k) {
    readers.emplace_back([&, k] {
      while (!stop.load())
        if (catalogue(kinds[k].get, kinds[k].release) != expected[k]) ++brokenCatalogues;
    });
  }
  // A host may fill the Helmholtz fluid list itself, which new data paths
  // empty as well.
  readers.emplace_back([&] {
    while (!stop.load()) InitializeHelmholtzFluidNames();
  });
  for (int i = 0; i < 4000 || reads.load() < 1000; ++i) Korvella_setDataPaths(lists[i % 2], 1);
  stop = true;
  for (std::thread& t : readers) t.join();

  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(foreignTexts.load(), 0);
  EXPECT_EQ(changedTexts.load(), 0);
  EXPECT_EQ(brokenCatalogues.load(), 0);
  Korvella_freeAllMemory();
  Korvella_setDataPaths(nullptr, -1);
}

}  // namespace
