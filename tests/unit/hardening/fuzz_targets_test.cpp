// Every fuzz target keeps its promises on the seeds the engine records, in every build the
// tests run in (the fuzz programs themselves only build with clang). A broken promise aborts.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/seeds.h"
#include "fuzz/target.h"

namespace {

using kavo::fuzz::Verdict;

TEST(FuzzTargets, KeepTheirPromisesOnTheSeeds) {
    const auto seeds = kavo::fuzz::MakeSeeds();
    for (const auto& seed : seeds) ASSERT_FALSE(seed.bytes.empty()) << seed.name;
    ASSERT_GT(kavo::fuzz::TargetCount(), 0);

    // The targets whose choices cannot make a sound file fail take every seed of their kind;
    // the others may refuse a seed under a choice (an invalid map mode, say). A plain WMF that
    // draws nothing has neither frame nor bounds, and loading refuses such a picture.
    const std::set<std::string> emfTakers = {"emf_bits", "emf_to_wmf", "play_emf"};
    const std::set<std::string> anyTakers = {"pipeline", "file_info"};
    for (int i = 0; i < kavo::fuzz::TargetCount(); ++i) {
        const auto& target = kavo::fuzz::TargetAt(i);
        for (const auto& seed : seeds) {
            const Verdict v = target.run(seed.bytes.data(), seed.bytes.size());
            const bool drawsNothing = seed.name == "empty-plain.wmf";
            const bool mustTake = (anyTakers.count(target.name) && !drawsNothing) ||
                                  (emfTakers.count(target.name) && seed.kind == "emf") ||
                                  (target.name == std::string("wmf_bits") && seed.kind == "wmf");
            if (mustTake) {
                EXPECT_EQ(v, Verdict::Accepted) << target.name << " on " << seed.name;
            }
        }
    }
}

// A target's choices come from a hash of the whole input: a change of any one byte, in a whole
// block of the hash or in the bytes after the last block, gives other choices.
TEST(FuzzTargets, ChoicesFollowEveryByteOfTheInput) {
    for (std::size_t size : {1u, 7u, 8u, 31u, 32u, 33u, 71u}) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37);
        const std::uint32_t first = kavo::fuzz::Choices(bytes.data(), size).Next();
        for (std::size_t i = 0; i < size; ++i) {
            for (std::uint8_t bit : {0x01, 0x80}) {
                bytes[i] ^= bit;
                EXPECT_NE(kavo::fuzz::Choices(bytes.data(), size).Next(), first)
                    << "size " << size << ", byte " << i << ", bit " << int(bit);
                bytes[i] ^= bit;
            }
        }
        // One more byte, even a zero, is another input.
        bytes.push_back(0);
        EXPECT_NE(kavo::fuzz::Choices(bytes.data(), size + 1).Next(), first) << size;
    }
}

}  // namespace
