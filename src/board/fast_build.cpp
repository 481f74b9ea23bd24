// Which build of the fast filter runs: the one for processors with LZCNT where the processor has it and
// the library was built with it, else the baseline. The choice is made once, on first use.
#include <array>

#include "fast.hpp"

#if defined(VONDREL_FAST_WITH_LZCNT)
#include <cpuid.h>
#endif

namespace vondrel::fast {
namespace {

#if defined(VONDREL_FAST_WITH_LZCNT)
// LZCNT is bit 5 of ECX in the extended leaf 0x80000001 (AMD calls it ABM).
bool processor_has_lzcnt() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_LZCNT) != 0;
}
#endif

struct Runnable {
    std::array<const Filter*, 2> builds{};
    std::size_t count = 0;
};

Runnable find_runnable() {
    Runnable runnable;
    runnable.builds[runnable.count++] = &baseline::FILTER;
#if defined(VONDREL_FAST_WITH_LZCNT)
    if (processor_has_lzcnt()) runnable.builds[runnable.count++] = &with_lzcnt::FILTER;
#endif
    return runnable;
}

const Runnable& runnable() {
    static const Runnable found = find_runnable();
    return found;
}

}  // namespace

std::span<const Filter* const> runnable_filters() { return {runnable().builds.data(), runnable().count}; }

const Filter& filter() {
    const Runnable& found = runnable();
    return *found.builds[found.count - 1];
}

}  // namespace vondrel::fast
