// Feature-word detection from fake CPUID leaf tables, the SSE trial, the fallback
// word, forcing, and the start-up's installers under forced words.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "pixel/cpu_features.h"
#include "pixel/kernel_install.h"

namespace {

// Answers CPUID queries from a map. A leaf that was not filled in reads as four zero words, and
// throwOnLeaf1 imitates a processor fault at the signature query.
struct FakeCpu {
    std::map<uint32_t, CpuidLeaf> leaves;
    bool throwOnLeaf1 = false;
};
// The hook is a plain function that receives only the leaf number, so the table reaches it through
// this global. It does not own the object and must be set before FakeCpuid is called.
FakeCpu* g_fake = nullptr;

CpuidLeaf FakeCpuid(uint32_t leaf) {
    if (g_fake->throwOnLeaf1 && leaf == 1) throw std::runtime_error("processor exception");
    auto it = g_fake->leaves.find(leaf);
    return it == g_fake->leaves.end() ? CpuidLeaf{} : it->second;
}

// Copies four characters in memory order, the way a register holds vendor text, with no demand on
// the pointer's alignment.
uint32_t Word4(const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// Leaf 0 from a 12-character vendor string (EBX, EDX, ECX order).
CpuidLeaf VendorLeaf(const char* vendor, uint32_t maxLeaf = 1) {
    // The fields are in EAX, EBX, ECX, EDX order, so the last two text pieces swap places:
    // "GenuineIntel" is stored as "Genu", "ntel", "ineI".
    return CpuidLeaf{maxLeaf, Word4(vendor), Word4(vendor + 8), Word4(vendor + 4)};
}

constexpr uint32_t kEdxTsc = 1u << 4, kEdxCmov = 1u << 15, kEdxMmx = 1u << 23, kEdxSse = 1u << 25, kEdxSse2 = 1u << 26;
// These bits belong to EDX of leaf 0x80000001, whereas the line above describes leaf 1. The CMOV
// bit has the same position in both, so kEdxCmov is used for either.
constexpr uint32_t kExtMmxExt = 1u << 22, kExt3dNowExt = 1u << 30, kExt3dNow = 1u << 31;

// The extended leaves are filled in whatever maxExt says. A detector that reads past the reported
// maximum would therefore find data there and fail the tests that expect none.
FakeCpu MakeCpu(const char* vendor, uint32_t signature, uint32_t edx1, uint32_t maxExt, uint32_t extEdx) {
    FakeCpu cpu;
    cpu.leaves[0] = VendorLeaf(vendor);
    cpu.leaves[1] = CpuidLeaf{signature, 0x00010800u, 0, edx1};
    cpu.leaves[0x80000000] = CpuidLeaf{maxExt, 0, 0, 0};
    cpu.leaves[0x80000001] = CpuidLeaf{0, 0, 0, extEdx};
    // The text is 32 characters long and 16 spaces bring it to 48, exactly three leaves of 16
    // bytes.
    const std::string brand = std::string("Project Test Processor @ 1.00GHz").append(16, ' ');
    for (uint32_t i = 0; i < 3; ++i) {
        CpuidLeaf b;
        std::memcpy(&b, brand.data() + 16 * i, 16);
        cpu.leaves[0x80000002 + i] = b;
    }
    return cpu;
}

class CpuFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override { ClearForcedCpuFeatures(); }
    // The hooks and the forced word outlive a test, so they are reset here. The CPUID hook goes
    // first, since FakeCpuid would dereference the null g_fake.
    void TearDown() override {
        SetCpuidFunction(nullptr);
        SetSseTrialFunction(nullptr);
        ClearForcedCpuFeatures();
        g_fake = nullptr;
    }
    // Keeps the address of the caller's object, which has to stay alive for as long as detection
    // may run.
    uint32_t Detect(FakeCpu& cpu) {
        g_fake = &cpu;
        SetCpuidFunction(FakeCpuid);
        return DetectCpuFeatures();
    }
};

TEST_F(CpuFeaturesTest, MapsTheLeavesOfASseProcessor) {
    FakeCpu cpu =
        MakeCpu("GenuineIntel", 0x00000673u, kEdxTsc | kEdxCmov | kEdxMmx | kEdxSse | kEdxSse2, 0x80000004u, 0);
    const uint32_t w = Detect(cpu);
    // The family 6 comes from bits 8 to 11 of the signature 0x673. The extended feature bits are
    // zero here, so MMXEXT can only have come from SSE.
    EXPECT_EQ(w, CPUF_FPU | CPUV_INTEL | 6u | CPUF_MMX | CPUF_SSE | CPUF_MMXEXT | CPUF_SSE2 | CPUF_CMOV | CPUF_TSC);
    EXPECT_EQ(w & 0xFE00FF00u, 0u);
    const CpuInfo& info = GetCpuInfo();
    EXPECT_EQ(info.features, w);
    EXPECT_EQ(info.signature, 0x00000673u);
    EXPECT_EQ(info.miscInfo, 0x00010800u);
    EXPECT_STREQ(info.vendor, "GenuineIntel");
    EXPECT_EQ(std::string(info.brand, 48), std::string("Project Test Processor @ 1.00GHz").append(16, ' '));
    // The brand fills 48 characters without a terminator of its own; the zero bytes after it end
    // the string.
    for (int i = 48; i < 52; ++i) EXPECT_EQ(info.brand[i], 0);
}

TEST_F(CpuFeaturesTest, FamilyFourStopsTheProbe) {
    // Signature 0x480 is family 4. The feature bits and the brand leaves are present in the table,
    // yet neither may show up in the result.
    FakeCpu cpu = MakeCpu("AuthenticAMD", 0x00000480u, kEdxMmx | kEdxCmov | kEdxTsc, 0x80000004u, kExt3dNow);
    EXPECT_EQ(Detect(cpu), CPUF_FPU | CPUV_AMD | 4u);
    EXPECT_EQ(GetCpuInfo().brand[0], 0);
}

TEST_F(CpuFeaturesTest, VendorTableAndFamily) {
    // A code of 0 stands for an unknown vendor. "GenuineXXXXX" shares its first seven letters with
    // two known names and must still give 0, so the whole string counts.
    struct Case {
        const char* vendor;
        uint32_t code;
    } cases[] = {{"GenuineIntel", CPUV_INTEL},
                 {"AuthenticAMD", CPUV_AMD},
                 {"AMDisbetter!", 0},
                 {"CentaurHauls", CPUV_CENTAUR},
                 {"CyrixInstead", CPUV_CYRIX},
                 {"NexGenDriven", CPUV_NEXGEN},
                 {"RiseRiseRise", CPUV_RISE},
                 {"UMC UMC UMC ", CPUV_UMC},
                 {"GenuineTMx86", CPUV_TRANSMETA},
                 {"GenuineXXXXX", 0},
                 {"SomeVendorXY", 0}};
    for (const Case& c : cases) {
        // The signature has base family 15 and extended family 1. Adding them would give 16, which
        // the check below rules out.
        FakeCpu cpu = MakeCpu(c.vendor, 0x00100F00u, kEdxMmx, 0, 0);
        const uint32_t w = Detect(cpu);
        EXPECT_EQ(w & CPUF_VENDOR_MASK, c.code) << c.vendor;
        EXPECT_EQ(w & CPUF_FAMILY_MASK, 15u) << c.vendor;  // base family only
        EXPECT_EQ(w & ~(CPUF_VENDOR_MASK | CPUF_FAMILY_MASK), CPUF_FPU | CPUF_MMX) << c.vendor;
    }
}

TEST_F(CpuFeaturesTest, ExtendedLeafBits) {
    // SSE alone brings MMXEXT; CMOV from the extended leaf only; 3DNow! bits.
    FakeCpu sse = MakeCpu("GenuineIntel", 0x00000680u, kEdxMmx | kEdxSse, 0x80000001u, 0);
    EXPECT_EQ(Detect(sse) & (CPUF_SSE | CPUF_MMXEXT), CPUF_SSE | CPUF_MMXEXT);
    FakeCpu amd =
        MakeCpu("AuthenticAMD", 0x00000600u, kEdxMmx, 0x80000001u, kEdxCmov | kExtMmxExt | kExt3dNow | kExt3dNowExt);
    // Leaf 1 reports only MMX, so the other feature bits must come from the extended leaf.
    EXPECT_EQ(Detect(amd), CPUF_FPU | CPUV_AMD | 6u | CPUF_MMX | CPUF_CMOV | CPUF_MMXEXT | CPUF_3DNOW | CPUF_3DNOWEXT);
    // Without extended leaves: none of their bits, no brand.
    FakeCpu old = MakeCpu("AuthenticAMD", 0x00000500u, kEdxMmx, 0x80000000u, kExt3dNow | kEdxCmov);
    EXPECT_EQ(Detect(old), CPUF_FPU | CPUV_AMD | 5u | CPUF_MMX);
    EXPECT_EQ(GetCpuInfo().brand[0], 0);
}

// Stands in for a trial in which the SSE instruction faulted; false reports the failure.
bool FaultingSseTrial() { return false; }

TEST_F(CpuFeaturesTest, SseTrialFaultClearsOnlySseBits) {
    FakeCpu cpu = MakeCpu("GenuineIntel", 0x00000680u, kEdxMmx | kEdxSse | kEdxSse2 | kEdxCmov, 0x80000001u, 0);
    g_fake = &cpu;
    SetCpuidFunction(FakeCpuid);
    SetSseTrialFunction(FaultingSseTrial);
    // The return value and the stored word differ on purpose: the probe returns what detection
    // found and amends only the copy in GetCpuInfo.
    const uint32_t returned = ProbeSseSupport();
    EXPECT_TRUE(returned & CPUF_SSE);  // the detector's result is returned unchanged
    const uint32_t amended = GetCpuInfo().features;
    // The mask clears bits 19 and 23 and nothing else. MMXEXT stays set even though it was derived
    // from SSE.
    EXPECT_EQ(amended, returned & 0xFF77FFFFu);
    EXPECT_TRUE(amended & CPUF_MMXEXT);
    EXPECT_EQ(DetermineStartupCpuFeatures(), amended);
}

TEST_F(CpuFeaturesTest, FaultDuringIdentificationGivesFallbackWord) {
    FakeCpu cpu = MakeCpu("GenuineIntel", 0x00000680u, kEdxMmx | kEdxSse, 0x80000001u, 0);
    // The exception must be caught inside the start-up code, which then returns the fixed fallback
    // word and not a partly built one.
    cpu.throwOnLeaf1 = true;
    g_fake = &cpu;
    SetCpuidFunction(FakeCpuid);
    EXPECT_EQ(DetermineStartupCpuFeatures(), 0x30000u);
}

TEST_F(CpuFeaturesTest, ForcedWordAndEnvironment) {
    // A value from the environment is taken as it is, in hexadecimal or decimal, so no fake
    // processor is needed until the text below fails to parse.
    ASSERT_EQ(setenv("QLIB_CPU_FEATURES", "0x30000", 1), 0);
    EXPECT_EQ(DetermineStartupCpuFeatures(), 0x30000u);
    // Zero is a valid forced word, so being forced cannot be recognised by a non-zero value.
    SetForcedCpuFeatures(0);  // the test hook wins over the environment
    EXPECT_EQ(DetermineStartupCpuFeatures(), 0u);
    ClearForcedCpuFeatures();
    ASSERT_EQ(setenv("QLIB_CPU_FEATURES", "12", 1), 0);
    EXPECT_EQ(DetermineStartupCpuFeatures(), 12u);
    // Text that is not a number is ignored: the word comes from detection.
    ASSERT_EQ(setenv("QLIB_CPU_FEATURES", "mmx", 1), 0);
    FakeCpu cpu = MakeCpu("GenuineIntel", 0x00000600u, kEdxMmx, 0, 0);
    g_fake = &cpu;
    SetCpuidFunction(FakeCpuid);
    EXPECT_EQ(DetermineStartupCpuFeatures(), CPUF_FPU | CPUV_INTEL | 6u | CPUF_MMX);
    // The environment belongs to the whole process and TearDown does not touch it, so the variable
    // is removed here to keep it from reaching later tests.
    unsetenv("QLIB_CPU_FEATURES");
}

// The compositing, arithmetic and layer-mode entries only (up to the stretch rows).
bool SameBlendRows(const PixelKernelTable& a, const PixelKernelTable& b) {
    // Compares the raw bytes in front of StretchRowCopy, so the result depends on member order: a
    // blend entry placed after that member would go unnoticed.
    return std::memcmp(&a, &b, offsetof(PixelKernelTable, StretchRowCopy)) == 0;
}

TEST_F(CpuFeaturesTest, StartupUnderForcedWords) {
    // Runs the start-up first, so that the word saved next is the real one and can be checked
    // again at the end.
    InitPixelKernels();
    const uint32_t before = GetCpuFeatures();
    PixelKernelTable portable{};
    InstallPixelKernelsC(portable);
    for (uint32_t word :
         {0u, 0x30000u, 0x80000u, CPUF_FPU | CPUF_MMX | CPUF_MMXEXT | CPUF_SSE | CPUF_CMOV, 0x01FF00FFu}) {
        // Forcing a word changes nothing by itself; the restart makes the start-up read it and
        // rebuild the table.
        SetForcedCpuFeatures(word);
        RestartPixelKernels();
        EXPECT_EQ(GetCpuFeatures(), word);
        // Words with MMX replace blend rows (the simd tests check which); the others
        // leave them portable.
        const bool replaced = (word & CPUF_MMX) != 0;
        EXPECT_EQ(SameBlendRows(GetPixelKernelTable(), portable), !replaced) << std::hex << word;
        // Repeats the check on a local copy. The installer overlays the portable entries, so the
        // table has to be filled before the call.
        PixelKernelTable t = portable;
        InstallPixelKernelsAsm(t, word);
        EXPECT_EQ(SameBlendRows(t, portable), !replaced) << std::hex << word;
    }
    SetForcedCpuFeatures(0x30000);
    RestartPixelKernels();
    // The timestamp reader follows the feature word, not the real processor: it returns 0 until
    // the TSC bit is set and the kernels are restarted.
    EXPECT_EQ(ReadCpuTimestamp(), 0u);  // no TSC bit
    SetForcedCpuFeatures(CPUF_TSC);
    RestartPixelKernels();
    EXPECT_NE(ReadCpuTimestamp(), 0u);
    // A later InitPixelKernels does not run the start-up again.
    SetForcedCpuFeatures(0x30000);
    InitPixelKernels();
    EXPECT_EQ(GetCpuFeatures(), CPUF_TSC);

    // The kernel table is shared by the process, so the real start-up state is put back, and the
    // saved word confirms it.
    ClearForcedCpuFeatures();
    RestartPixelKernels();
    EXPECT_EQ(GetCpuFeatures(), before);
}

TEST_F(CpuFeaturesTest, PortableInstallersFillTheBlendFamilies) {
    PixelKernelTable t{};
    InstallPixelKernelsC(t);
    // Entries from BlendRowCopyKeepAlpha up to the last layer-mode row.
    const auto* first = reinterpret_cast<const void* const*>(&t.BlendRowCopyKeepAlpha);
    const auto* end = reinterpret_cast<const void* const*>(&t.StretchRowCopy);
    // Treats the table as an array of pointers and counts the slots between two members, 116 in
    // total. Adding or removing a blend entry means updating this sum.
    EXPECT_EQ(end - first, 24 + 28 + 64);
    for (const auto* p = first; p != end; ++p) EXPECT_NE(*p, nullptr) << (p - first);
}

TEST_F(CpuFeaturesTest, PortableInstallersFillEverySlot) {
    PixelKernelTable t{};
    InstallPixelKernelsC(t);
    const auto* slots = reinterpret_cast<const void* const*>(&t);
    // Covers the slots behind the blend families too. The table starts zeroed, so an entry that no
    // portable installer sets shows up as null with its index.
    for (size_t i = 0; i < kPixelKernelSlotCount; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
}

}  // namespace
