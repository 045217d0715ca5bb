// Saving and attaching a workspace of 1, 5 and 10 MB of host memory in many blocks.
// The file lives in a temporary folder of the system's temporary directory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "pclib/host/far.h"
#include "pclib/host/host.h"
#include "platform/host/host.h"

namespace {

namespace fs = std::filesystem;

std::string temp_folder()
{
    static std::string path;
    if (path.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "pcbench-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path = tmpl;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(path, ec);
        });
    }
    return path;
}

// A fresh host memory of about `mb` megabytes in blocks of 64 bytes to 8 KB, every
// fourth block released again so the image holds free blocks too. The blocks come from
// the host's allocator requests, as a program would ask for them.
void fill(int mb)
{
    host::reset();
    host::configure(host::Config{});  // no workspace: a transient host memory
    uint64_t target = uint64_t(mb) << 20;
    uint64_t used = 0;
    uint32_t seed = 12345;
    int k = 0;
    while (used < target) {
        seed = seed * 1103515245u + 12345u;
        int16_t bytes = int16_t(64 + (seed >> 8) % 8129);
        uint32_t b = host_alloc(bytes);
        void* p = far_resolve(b, uint32_t(bytes));
        if (!p)
            std::abort();
        std::memset(p, int(k & 0xFF), size_t(bytes));
        used += uint64_t(bytes);
        if (++k % 4 == 0)
            host_release(b);
    }
}

void save_and_attach(benchmark::State& state, bool do_save, bool do_attach)
{
    int mb = int(state.range(0));
    fill(mb);
    std::string path = temp_folder() + "/bench.pcw";
    std::string error;
    if (!host::save(path, &error) || !host::attach(path, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (do_save && !host::save(path, &error))
            state.SkipWithError(error.c_str());
        if (do_attach && !host::attach(path, &error))
            state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
    state.counters["blocks_MB"] = mb;
    host::reset();
}

void BM_SaveAndAttach(benchmark::State& state) { save_and_attach(state, true, true); }
void BM_Save(benchmark::State& state) { save_and_attach(state, true, false); }
void BM_Attach(benchmark::State& state) { save_and_attach(state, false, true); }

BENCHMARK(BM_SaveAndAttach)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Attach)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
