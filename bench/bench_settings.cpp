// How long the settings take to load from a large user.reg: a store of many
// keys, and one key of many values. Loading reads the store once per setting,
// so its parse must stay linear in the size of the store.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/RegistryStore.h"
#include "settings/settings.h"

namespace {

const char* const kRecoveryKey = "[Software\\Vandorel\\File Salvix Pro\\Recovery]\n";

// `count` keys of one value each, after the program's own key.
std::string ManyKeys(std::int64_t count) {
  std::string text = std::string(kRecoveryKey) + "\"RecoveryRetryCount\"=dword:00000003\n";
  for (std::int64_t i = 0; i < count; ++i) {
    text += "\n[Software\\Other\\Key" + std::to_string(i) + "]\n\"Value\"=\"" + std::to_string(i) + "\"\n";
  }
  return text;
}

// The program's own key with `count` values in it.
std::string ManyValues(std::int64_t count) {
  std::string text = kRecoveryKey;
  for (std::int64_t i = 0; i < count; ++i) text += "\"Value" + std::to_string(i) + "\"=dword:00000001\n";
  return text + "\"RecoveryRetryCount\"=dword:00000003\n";
}

void Parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    const platform::RegistryStore store = platform::RegistryStore::Parse(text);
    benchmark::DoNotOptimize(store.Damaged());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ParseManyKeys(benchmark::State& state) { Parse(state, ManyKeys(state.range(0))); }
BENCHMARK(BM_ParseManyKeys)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ParseManyValues(benchmark::State& state) { Parse(state, ManyValues(state.range(0))); }
BENCHMARK(BM_ParseManyValues)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// LoadSettings as the programs call it at start, from a store in a scratch
// configuration folder.
void LoadFrom(benchmark::State& state, const std::string& text) {
  char folder[] = "/tmp/salvix-bench-settings-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::filesystem::path config = std::filesystem::path(folder) / "Vandorel" / "File Salvix Pro";
  std::filesystem::create_directories(config);
  std::ofstream(config / "user.reg") << text;
  ::setenv("XDG_CONFIG_HOME", folder, 1);
  for (auto _ : state) LoadSettings();
  if (RecoveryRetryCount != 3) state.SkipWithError("the store's value was not read");
  std::filesystem::remove_all(folder);
}

void BM_LoadSettingsManyKeys(benchmark::State& state) { LoadFrom(state, ManyKeys(state.range(0))); }
BENCHMARK(BM_LoadSettingsManyKeys)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_LoadSettingsManyValues(benchmark::State& state) { LoadFrom(state, ManyValues(state.range(0))); }
BENCHMARK(BM_LoadSettingsManyValues)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
