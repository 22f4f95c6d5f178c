/*
 * Pins how the growable array and string size their blocks, count their elements and behave when
 * memory is refused. The tests read and write count, capacity and data directly, so the
 * bookkeeping is checked along with the results. Refusals come from a global countdown, armed just
 * before the call under test and disarmed by the fixture after each test.
 */
#include <cstring>

#include "foundation/allocation.h"
#include "foundation/array.h"
#include "foundation/string.h"
#include "gtest/gtest.h"

namespace {

// Disarms the allocation seam whatever the test did.
class Foundation : public ::testing::Test {
  protected:
    void TearDown() override { gen::fail_allocation_after(-1); }
};

using Bytes = gen::array<unsigned char>;
using String = gen::basic_string<char>;

TEST_F(Foundation, NewArrayOwnsSixtyFourBytesAndNothingElse) {
    Bytes a;
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.capacity, 64u);
    EXPECT_EQ(a.initialCapacity, 64u);
    EXPECT_EQ(a.growBy, 32u);
    ASSERT_NE(a.data, nullptr);
    a.data[63] = 0xAB;  // the whole block is there (the sanitizer build checks it)
}

TEST_F(Foundation, ReserveNeverShrinksAndCutsTheCountDown) {
    Bytes a;
    a.count = 20;
    unsigned char* block = a.data;
    a.reserve(10);
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.capacity, 64u);
    EXPECT_EQ(a.count, 10u);

    for (unsigned i = 0; i < 10; ++i) a.data[i] = static_cast<unsigned char>(i + 1);
    // 200 is past one growth step (64 + 32 = 96), and the capacity becomes exactly what was asked
    // for.
    a.reserve(200);
    EXPECT_EQ(a.capacity, 200u);
    EXPECT_EQ(a.count, 10u);
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(a.data[i], i + 1) << i;
}

TEST_F(Foundation, FailedReserveThrowsAndKeepsTheArray) {
    Bytes a;
    a.count = 3;
    std::memcpy(a.data, "abc", 3);
    unsigned char* block = a.data;
    gen::fail_allocation_after(0);
    // 65 is the smallest request that the 64-byte block cannot meet, so it has to allocate.
    EXPECT_THROW(a.reserve(65), gen::genlib_out_of_memory);
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.capacity, 64u);
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(std::memcmp(a.data, "abc", 3), 0);
}

TEST_F(Foundation, ConstructorThrowsWhenItsBlockIsRefused) {
    gen::fail_allocation_after(0);
    EXPECT_THROW(Bytes{}, gen::genlib_out_of_memory);
    gen::fail_allocation_after(0);
    EXPECT_THROW(String{"x"}, gen::genlib_out_of_memory);
    // The seam fails exactly one allocation: the next one succeeds again.
    EXPECT_NO_THROW(Bytes{});
}

TEST_F(Foundation, SeamCountsTheAllocationsBeforeTheFailingOne) {
    gen::fail_allocation_after(2);
    void* a = gen::allocate(8);
    void* b = gen::allocate(8);
    void* c = gen::allocate(8);
    void* d = gen::allocate(8);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    gen::deallocate(a);
    gen::deallocate(b);
    gen::deallocate(d);
}

// Zero means a match, as with memcmp.
int CompareByte(const unsigned char* element, std::uint32_t key) {
    return *element != key;
}
int Never(const unsigned char*, std::uint32_t) {
    ADD_FAILURE() << "comparison called on an empty array";
    return 1;
}

TEST_F(Foundation, FindReturnsTheFirstMatchOrMinusOne) {
    Bytes a;
    // With a count of 0 the comparison must not run, though the block has 64 readable bytes.
    EXPECT_EQ(a.find(0, Never), -1);
    std::memcpy(a.data, "\x05\x07\x07", 3);
    a.count = 3;
    EXPECT_EQ(a.find(7, CompareByte), 1);
    EXPECT_EQ(a.find(5, CompareByte), 0);
    EXPECT_EQ(a.find(9, CompareByte), -1);
    a.data[3] = 9;  // past the count: not an element
    EXPECT_EQ(a.find(9, CompareByte), -1);
}

TEST_F(Foundation, StringCountsItsNulAndGrowsToTheExactSize) {
    String s;
    EXPECT_EQ(s.count, 0u);
    // A new string is terminated but its count is 0; the NUL is counted once text is assigned.
    EXPECT_EQ(s.data[0], '\0');

    s.assign("saving...");
    EXPECT_EQ(s.capacity, 64u);
    // Nine characters and the NUL.
    EXPECT_EQ(s.count, 10u);
    EXPECT_STREQ(s.c_str(), "saving...");

    const std::string hundred(100, 'x');
    s.assign(hundred.c_str());
    EXPECT_EQ(s.capacity, 101u);
    EXPECT_EQ(s.count, 101u);
    EXPECT_EQ(s.c_str(), hundred);

    s.assign("");
    EXPECT_EQ(s.count, 1u);
    EXPECT_STREQ(s.c_str(), "");

    s.assign("abcdef", 3);
    EXPECT_EQ(s.count, 4u);
    EXPECT_STREQ(s.c_str(), "abc");
}

TEST_F(Foundation, AssignNullKeepsTheCountAndEmptiesTheText) {
    String s("abc");
    // Unlike assign(""), which sets the count to 1, null leaves it at 4, so the count no longer
    // matches the text.
    s.assign(nullptr);
    EXPECT_EQ(s.count, 4u);
    EXPECT_EQ(s.data[0], '\0');
}

TEST_F(Foundation, AssignEmptyAfterReleaseGetsAOneByteBlock) {
    String s("abc");
    // release() passes ownership to the caller, who frees the block with gen::deallocate.
    gen::deallocate(s.release());
    s.assign("");
    EXPECT_EQ(s.capacity, 1u);
    EXPECT_EQ(s.count, 1u);
    EXPECT_STREQ(s.c_str(), "");
}

TEST_F(Foundation, AssignFromItsOwnTextSurvivesTheGrowth) {
    String s(std::string(60, 'a').c_str());
    // 70 characters and the NUL need 71 bytes, so the block grows here; the memset then stops
    // short of the NUL at index 70.
    s.resize(70);
    std::memset(s.data, 'b', 70);
    // The source is bytes 10 to 69 and the target 0 to 60. A NUL written at index 60 before the
    // copy would land in the source and cut the text.
    s.assign(s.data + 10, 60);  // overlapping, inside the block
    EXPECT_EQ(s.c_str(), std::string(60, 'b'));
}

TEST_F(Foundation, FailedAssignLeavesTheStringAsItWas) {
    String s("short");
    gen::fail_allocation_after(0);
    EXPECT_THROW(s.assign(std::string(100, 'y').c_str()), gen::genlib_out_of_memory);
    EXPECT_STREQ(s.c_str(), "short");
    EXPECT_EQ(s.capacity, 64u);
}

TEST_F(Foundation, ResizeSetsTheLengthAndKeepsTheText) {
    String s("hello");
    s.resize(0);
    EXPECT_EQ(s.count, 1u);
    EXPECT_STREQ(s.c_str(), "");

    s.assign("hello");
    // The argument is a text length, so the count is 80 + 1. What lies between the old text and
    // the final NUL is not pinned.
    s.resize(80);
    EXPECT_EQ(s.capacity, 81u);
    EXPECT_EQ(s.count, 81u);
    EXPECT_EQ(std::memcmp(s.data, "hello", 5), 0);
    EXPECT_EQ(s.data[80], '\0');
}

TEST_F(Foundation, ReleaseHandsTheBlockOverAndLeavesNothing) {
    char* text = nullptr;
    {
        String s("Windows Metafile");
        text = s.release();
        EXPECT_EQ(s.data, nullptr);
        EXPECT_EQ(s.count, 0u);
        EXPECT_EQ(s.capacity, 0u);
        // c_str() must give an empty text even when there is no block.
        EXPECT_STREQ(s.c_str(), "");
    }  // destroying the emptied string frees nothing (the sanitizer build sees a double free)
    EXPECT_STREQ(text, "Windows Metafile");
    gen::deallocate(text);
}

}  // namespace
