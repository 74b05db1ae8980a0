// The processor feature word of the kernel library and its detection.
//
// CpuFeatures layout: bits 0-3 the processor family, bits 4-7 a vendor code, bits
// 16-25 one bit per instruction-set feature. The kernel installers read only
// CPUF_MMX, CPUF_SSE, CPUF_CMOV, CPUF_MMXEXT and CPUF_AVX2.
//
// Seams for tests and runs: the CPUID instruction goes through a replaceable
// function (fake leaf tables), the trial SSE instruction likewise, and the word the
// start-up uses can be forced, by SetForcedCpuFeatures (tests) or by the
// environment variable QLIB_CPU_FEATURES (a number, decimal or 0x-hex) for a whole
// run. A forced word replaces detection entirely.
#pragma once
#include <cstdint>

constexpr uint32_t CPUF_FAMILY_MASK = 0x0000000F;
constexpr uint32_t CPUF_VENDOR_MASK = 0x000000F0;
constexpr uint32_t CPUF_FPU = 0x00010000;
constexpr uint32_t CPUF_MMX = 0x00020000;
constexpr uint32_t CPUF_3DNOW = 0x00040000;
constexpr uint32_t CPUF_SSE = 0x00080000;
constexpr uint32_t CPUF_CMOV = 0x00100000;
constexpr uint32_t CPUF_3DNOWEXT = 0x00200000;
constexpr uint32_t CPUF_MMXEXT = 0x00400000;
constexpr uint32_t CPUF_SSE2 = 0x00800000;
constexpr uint32_t CPUF_TSC = 0x01000000;
// 256-bit integer vectors, with the operating system saving their registers.
constexpr uint32_t CPUF_AVX2 = 0x02000000;

constexpr uint32_t CPUV_INTEL = 0x10;
constexpr uint32_t CPUV_AMD = 0x20;
constexpr uint32_t CPUV_CENTAUR = 0x30;
constexpr uint32_t CPUV_CYRIX = 0x40;
constexpr uint32_t CPUV_NEXGEN = 0x50;
constexpr uint32_t CPUV_RISE = 0x60;
constexpr uint32_t CPUV_UMC = 0x70;
constexpr uint32_t CPUV_TRANSMETA = 0x80;

// The word the start-up uses when identification raised an exception.
constexpr uint32_t kCpuFeaturesFallback = CPUF_FPU | CPUF_MMX;

// Identity record filled by DetectCpuFeatures. `features` is the detector's own
// copy of the word (DetectedCpuFeatures), which ProbeSseSupport may amend.
struct CpuInfo {
    uint32_t features;
    uint32_t signature;  // leaf 1 EAX
    uint32_t miscInfo;   // leaf 1 EBX
    char vendor[16];     // leaf 0 EBX, EDX, ECX, then zeros
    char brand[52];      // leaves 0x80000002-4, then zeros
};

struct CpuidLeaf {
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
};

// Executes CPUID for one leaf (sub-leaf 0). A replacement may throw to stand for a
// processor exception during identification.
using CpuidFunction = CpuidLeaf (*)(uint32_t leaf);
// Executes one SSE instruction; returns false when it faulted.
using SseTrialFunction = bool (*)();

// Install a replacement (nullptr restores the processor's own); returns the old one.
CpuidFunction SetCpuidFunction(CpuidFunction fn);
SseTrialFunction SetSseTrialFunction(SseTrialFunction fn);

// Identifies the processor through the CPUID function, fills the CpuInfo record
// (zeroed first) and returns the word.
uint32_t DetectCpuFeatures();
// The detector's record; CpuInfo().features is DetectedCpuFeatures.
CpuInfo& GetCpuInfo();

// Runs DetectCpuFeatures (its exceptions pass through), then tries one SSE
// instruction when the word has CPUF_SSE; a fault clears CPUF_SSE, CPUF_SSE2 and
// CPUF_AVX2 in the detector's copy only. Returns what DetectCpuFeatures returned.
uint32_t ProbeSseSupport();

// The word the start-up takes: the forced word when there is one (test hook first,
// then QLIB_CPU_FEATURES), else ProbeSseSupport's amended copy, or
// kCpuFeaturesFallback when identification threw.
uint32_t DetermineStartupCpuFeatures();

void SetForcedCpuFeatures(uint32_t word);
void ClearForcedCpuFeatures();

// The kernel library's copy of the word, fixed by the start-up (0 before it).
uint32_t GetCpuFeatures();
void SetCpuFeaturesForStartup(uint32_t word);  // kernel start-up only

// The time-stamp counter when the kernel library's word has CPUF_TSC, else 0.
uint64_t ReadCpuTimestamp();
