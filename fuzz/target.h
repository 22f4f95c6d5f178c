// The fuzz targets of kavo: one small function per entry point of the engine and the module.
//
// A target takes the input bytes, drives one entry point with them and answers whether kavo took
// them or gave its documented failure answer. It aborts, with a message, when a promise of the
// entry point does not hold (a converted picture that does not re-validate, bytes that do not
// come back the same, a handle left behind), so that the fuzzer reports it like a crash.
//
// The same targets are built two ways: as libFuzzer programs (fuzz_<name>, clang, -DKAVO_FUZZ=ON)
// and into one replay driver for any build (kavo_fuzz_replay TARGET FILE...), which the
// hostile-input tier and the reproduction of a finding use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi.h"

namespace kavo::fuzz {

enum class Verdict { Accepted, Refused };
using TargetFn = Verdict (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;
    TargetFn run;
};

struct TargetRegistration {
    TargetRegistration(const char* name, TargetFn run);
};

int TargetCount();
const Target& TargetAt(int i);
const Target* FindTarget(const char* name);

[[noreturn]] void Fail(const char* condition, const char* what, const char* file, int line);

// Checks that `emf` is an EMF that SetEnhMetaFileBits takes, and with `everyRecordSound` that
// none of its records is one to skip (what a recorder writes); otherwise prints the reader's
// first fault or damaged record (offset, record, reason) and fails.
void CheckEmfValid(const std::vector<std::uint8_t>& emf, bool everyRecordSound, const char* what,
                   const char* file, int line);
// The same for a WMF and SetMetaFileBitsEx.
void CheckWmfValid(const std::vector<std::uint8_t>& wmf, const char* what, const char* file,
                   int line);

// Choices a target makes besides the bytes it passes on (a map mode, a rectangle, ...). They come
// from a hash of the whole input rather than from bytes cut off it, so that a seed stays a
// well-formed metafile and every mutation of it still varies the choices.
class Choices {
  public:
    Choices(const std::uint8_t* data, std::size_t size);
    std::uint32_t Next();
    // A value in [lo, hi].
    std::int32_t Range(std::int32_t lo, std::int32_t hi);
    // One of `values`.
    template <class T, std::size_t N>
    T Pick(const T (&values)[N]) {
        return values[Next() % N];
    }

  private:
    std::uint64_t state_;
};

// Counts the engine's live handles of every kind; the targets check that a run leaves none behind.
struct HandleCounts {
    std::size_t emf = 0, wmf = 0, dc = 0;
    static HandleCounts Now();
    bool operator==(const HandleCounts&) const = default;
};

// A picture's bytes from the engine (count first, then bytes), or empty when either step fails.
inline std::vector<std::uint8_t> EnhBits(HENHMETAFILE h) {
    UINT n = GetEnhMetaFileBits(h, 0, nullptr);
    std::vector<std::uint8_t> bytes(n);
    if (n == 0 || GetEnhMetaFileBits(h, n, bytes.data()) != n) bytes.clear();
    return bytes;
}
inline std::vector<std::uint8_t> MetaBits(HMETAFILE h) {
    UINT n = GetMetaFileBitsEx(h, 0, nullptr);
    std::vector<std::uint8_t> bytes(n);
    if (n == 0 || GetMetaFileBitsEx(h, n, bytes.data()) != n) bytes.clear();
    return bytes;
}

}  // namespace kavo::fuzz

#define KAVO_FUZZ_CHECK(cond, what) \
    ((cond) ? (void)0 : ::kavo::fuzz::Fail(#cond, what, __FILE__, __LINE__))

#define KAVO_FUZZ_CHECK_EMF(bytes, what) \
    ::kavo::fuzz::CheckEmfValid(bytes, false, what, __FILE__, __LINE__)
#define KAVO_FUZZ_CHECK_RECORDING(bytes, what) \
    ::kavo::fuzz::CheckEmfValid(bytes, true, what, __FILE__, __LINE__)
#define KAVO_FUZZ_CHECK_WMF(bytes, what) \
    ::kavo::fuzz::CheckWmfValid(bytes, what, __FILE__, __LINE__)

// Defines a target: KAVO_FUZZ_TARGET(emf_bits) { ... return Verdict::Accepted; }
#define KAVO_FUZZ_TARGET(name)                                                                    \
    static ::kavo::fuzz::Verdict KavoFuzz_##name(const std::uint8_t* data, std::size_t size);     \
    static const ::kavo::fuzz::TargetRegistration kavo_fuzz_registration_##name{#name,            \
                                                                                KavoFuzz_##name}; \
    static ::kavo::fuzz::Verdict KavoFuzz_##name(const std::uint8_t* data, std::size_t size)
