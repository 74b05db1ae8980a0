/*
 * Finds out what the processor offers and packs it into one word, with the family in the low four
 * bits and vendor and feature flags above. DetermineStartupCpuFeatures chooses the word but does
 * not store it; the caller has to pass it to SetCpuFeaturesForStartup before GetCpuFeatures and
 * ReadCpuTimestamp can see it. Detection also fills the shared CpuInfo record. The CPUID and SSE
 * probes are called through replaceable pointers, and none of this state is locked.
 */
#include "pixel/cpu_features.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define QLIB_HAVE_X86 1
#endif

namespace {

CpuidLeaf HardwareCpuid(uint32_t leaf) {
    // Off x86 the leaf stays zero, so the feature tests on it fail.
    CpuidLeaf r{};
#if QLIB_HAVE_X86
    __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
#endif
    return r;
}

bool HardwareSseTrial() {
#if QLIB_HAVE_X86
    // Clearing an XMM register by XOR with itself; x86-64 systems always save the
    // SSE state, so this cannot fault here.
    __asm__ volatile("xorps %%xmm0, %%xmm0" ::: "xmm0");
    return true;
#else
    return false;
#endif
}

CpuidFunction g_cpuid = HardwareCpuid;
SseTrialFunction g_sseTrial = HardwareSseTrial;
CpuInfo g_cpuInfo{};
uint32_t g_cpuFeatures = 0;
// A separate flag is needed because 0 is itself a valid word to force.
bool g_forced = false;
uint32_t g_forcedWord = 0;

struct VendorRow {
    uint32_t tail;  // last four characters of the vendor string, little-endian
    uint32_t code;
};
constexpr VendorRow kVendors[] = {
    {0x6C65746E, CPUV_INTEL},      // "ntel"
    {0x444D4163, CPUV_AMD},        // "cAMD"
    {0x52455454, CPUV_AMD},        // "TTER"
    {0x736C7561, CPUV_CENTAUR},    // "auls"
    {0x64616574, CPUV_CYRIX},      // "tead"
    {0x6E657669, CPUV_NEXGEN},     // "iven"
    {0x65736952, CPUV_RISE},       // "Rise"
    {0x20434D55, CPUV_UMC},        // "UMC "
    {0x3638784D, CPUV_TRANSMETA},  // "Mx86"
};

// Whether the operating system saves the XMM and YMM registers (XCR0 bits 1, 2).
bool OsSavesYmm() {
#if QLIB_HAVE_X86
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    (void)hi;
    return (lo & 6u) == 6u;
#else
    return false;
#endif
}

// Accepts a whole number of at most 32 bits and leaves out untouched on failure. Base 0 lets the
// prefix decide: 0x10 is 16, 010 is 8. Trailing characters, even a space, reject the text.
bool ParseWord(const char* text, uint32_t* out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0' || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

CpuidFunction SetCpuidFunction(CpuidFunction fn) {
    CpuidFunction old = g_cpuid;
    // Null puts the hardware version back. The old pointer is returned so that a caller can
    // restore it later.
    g_cpuid = fn ? fn : HardwareCpuid;
    return old;
}

SseTrialFunction SetSseTrialFunction(SseTrialFunction fn) {
    SseTrialFunction old = g_sseTrial;
    g_sseTrial = fn ? fn : HardwareSseTrial;
    return old;
}

CpuInfo& GetCpuInfo() { return g_cpuInfo; }

// The floating-point unit and the CPUID instruction are always present on the
// processors this build runs on, so their presence tests are not carried.
uint32_t DetectCpuFeatures() {
    std::memset(&g_cpuInfo, 0, sizeof g_cpuInfo);
    uint32_t w = CPUF_FPU;

    const CpuidLeaf l0 = g_cpuid(0);
    // CPUID delivers the vendor text in the order EBX, EDX, ECX, so its last four characters, the
    // ones the vendor table compares, are in ECX.
    std::memcpy(g_cpuInfo.vendor + 0, &l0.ebx, 4);
    std::memcpy(g_cpuInfo.vendor + 4, &l0.edx, 4);
    std::memcpy(g_cpuInfo.vendor + 8, &l0.ecx, 4);
    for (const VendorRow& row : kVendors) {
        if (l0.ecx == row.tail) {
            w |= row.code;
            break;
        }
    }

    const CpuidLeaf l1 = g_cpuid(1);
    g_cpuInfo.signature = l1.eax;
    g_cpuInfo.miscInfo = l1.ebx;
    // Only the base family field is used: signature 0x306A9 gives 6, while newer processors that
    // use the extended family field all give 15.
    const uint32_t family = (l1.eax >> 8) & 0xF;
    // Family 4 stops here: no feature bits are read and the brand text stays zeroed.
    if (family == 4) {
        w |= 4;
        g_cpuInfo.features = w;
        return w;
    }
    w |= family;

    // Leaf 0x80000000 reports the highest extended leaf, which has to be checked before a higher
    // one is asked for.
    if (g_cpuid(0x80000000).eax >= 0x80000001u) {
        const uint32_t edx = g_cpuid(0x80000001).edx;
        if (edx & (1u << 31)) w |= CPUF_3DNOW;
        if (edx & (1u << 15)) w |= CPUF_CMOV;
        if (edx & (1u << 30)) w |= CPUF_3DNOWEXT;
        if (edx & (1u << 22)) w |= CPUF_MMXEXT;
    }

    const uint32_t edx1 = g_cpuid(1).edx;
    if (edx1 & (1u << 23)) w |= CPUF_MMX;
    if (edx1 & (1u << 15)) w |= CPUF_CMOV;
    if (edx1 & (1u << 25)) w |= CPUF_SSE | CPUF_MMXEXT;
    if (edx1 & (1u << 26)) w |= CPUF_SSE2;
    if (edx1 & (1u << 4)) w |= CPUF_TSC;
    // AVX2: leaf 7 EBX bit 5, usable when leaf 1 reports AVX and OSXSAVE (ECX bits
    // 28, 27) and the operating system saves the YMM registers.
    constexpr uint32_t kAvxOsxsave = (1u << 27) | (1u << 28);
    // The order of these tests matters: xgetbv faults unless OSXSAVE is set, so OsSavesYmm may run
    // only after the leaf 1 check.
    if (l0.eax >= 7 && (l1.ecx & kAvxOsxsave) == kAvxOsxsave && OsSavesYmm() && (g_cpuid(7).ebx & (1u << 5)))
        w |= CPUF_AVX2;

    if (g_cpuid(0x80000000).eax >= 0x80000004u) {
        for (uint32_t i = 0; i < 3; ++i) {
            const CpuidLeaf b = g_cpuid(0x80000002 + i);
            std::memcpy(g_cpuInfo.brand + 16 * i + 0, &b.eax, 4);
            std::memcpy(g_cpuInfo.brand + 16 * i + 4, &b.ebx, 4);
            std::memcpy(g_cpuInfo.brand + 16 * i + 8, &b.ecx, 4);
            std::memcpy(g_cpuInfo.brand + 16 * i + 12, &b.edx, 4);
        }
    }

    g_cpuInfo.features = w;
    return w;
}

// Runs the trial only if SSE was reported, and a failed trial also removes SSE2 and AVX2. The
// returned word is the one from before that removal; the corrected one is in g_cpuInfo.features,
// which is why the startup function reads it there.
uint32_t ProbeSseSupport() {
    const uint32_t word = DetectCpuFeatures();
    if ((g_cpuInfo.features & CPUF_SSE) && !g_sseTrial()) {
        g_cpuInfo.features &= ~(CPUF_SSE | CPUF_SSE2 | CPUF_AVX2);
    }
    return word;
}

// A forced word wins over the environment variable, and both skip detection, so the CpuInfo record
// is not filled in those cases. Text that does not parse is ignored and the processor is probed.
uint32_t DetermineStartupCpuFeatures() {
    if (g_forced) return g_forcedWord;
    uint32_t envWord = 0;
    if (ParseWord(std::getenv("QLIB_CPU_FEATURES"), &envWord)) return envWord;
    try {
        ProbeSseSupport();
        return g_cpuInfo.features;
    } catch (...) {
        return kCpuFeaturesFallback;
    }
}

void SetForcedCpuFeatures(uint32_t word) {
    g_forced = true;
    g_forcedWord = word;
}

void ClearForcedCpuFeatures() {
    g_forced = false;
    g_forcedWord = 0;
}

uint32_t GetCpuFeatures() { return g_cpuFeatures; }
void SetCpuFeaturesForStartup(uint32_t word) { g_cpuFeatures = word; }

uint64_t ReadCpuTimestamp() {
#if QLIB_HAVE_X86
    // The test uses the stored startup word, so the result is 0 until a word with the TSC flag has
    // been set.
    if (g_cpuFeatures & CPUF_TSC) return __rdtsc();
#endif
    return 0;
}
