#include "boundary/pointer_list.h"

#include <vector>

#include "gtest/gtest.h"

namespace {

// An element that counts its deletions, to show which elements a list drops.
struct Tracked {
    explicit Tracked(std::vector<int>* deleted, int id) : deleted(deleted), id(id) {}
    ~Tracked() { deleted->push_back(id); }
    std::vector<int>* deleted;
    int id;
};

using List = PointerList<Tracked>;

// A list as the host sets it up: count elements in a block of exactly capacity slots.
void Fill(List& list, std::uint32_t capacity, std::uint32_t count, std::vector<int>* deleted) {
    list.data = static_cast<Tracked**>(std::realloc(list.data, capacity * sizeof(Tracked*)));
    list.capacity = capacity;
    for (std::uint32_t i = 0; i < count; ++i) list.data[i] = new Tracked(deleted, int(i));
    list.count = count;
}

// Where a field lies from the start of the object, as the host reads it.
template <class F>
std::size_t At(const List& list, const F& field) {
    return reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&list);
}

TEST(PointerList, LayoutIsTheBaseHeadThenOwnershipThenTheSlots) {
    const List list;
    const std::size_t p = sizeof(void*);  // the vtable pointer comes first
    EXPECT_EQ(At(list, list.count), p);
    EXPECT_EQ(At(list, list.capacity), p + 4);
    EXPECT_EQ(At(list, list.initialCapacity), p + 8);
    EXPECT_EQ(At(list, list.growBy), p + 12);
    EXPECT_EQ(At(list, list.ownsElements), p + 16);
    EXPECT_EQ(At(list, list.data), p + 16 + p);  // native pointer slots, naturally aligned
    EXPECT_EQ(sizeof(*list.data), p);
}

TEST(PointerList, FullListGrowsByGrowBy) {
    std::vector<int> deleted;
    List list(0, 32);
    Fill(list, 4, 4, &deleted);
    auto* extra = new Tracked(&deleted, 4);
    EXPECT_TRUE(list.append(extra));
    EXPECT_EQ(list.capacity, 36u);
    EXPECT_EQ(list.count, 5u);
    EXPECT_EQ(list.at(4), extra);
    EXPECT_EQ(list.at(0)->id, 0);
    EXPECT_TRUE(deleted.empty());
}

TEST(PointerList, FreeSlotTakesThePointerInPlace) {
    std::vector<int> deleted;
    List list(0, 8);
    Fill(list, 4, 1, &deleted);
    Tracked** block = list.data;
    EXPECT_TRUE(list.append(nullptr));  // null is stored as given
    EXPECT_EQ(list.data, block);
    EXPECT_EQ(list.capacity, 4u);
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.at(1), nullptr);
}

TEST(PointerList, EmptyListGetsItsFirstBlock) {
    std::vector<int> deleted;  // outlives the list, whose destructor reports to it
    List list(0, 3);
    auto* a = new Tracked(&deleted, 0);
    EXPECT_TRUE(list.append(a));
    EXPECT_EQ(list.capacity, 3u);
    EXPECT_EQ(list.count, 1u);
}

TEST(PointerList, AtPastTheEndThrowsIndexAndCount) {
    List empty;
    try {
        empty.at(0);
        FAIL() << "no exception";
    } catch (const gen::genlib_out_of_range& e) {
        EXPECT_EQ(e.index, 0u);
        EXPECT_EQ(e.count, 0u);
    }
    std::vector<int> deleted;
    List two;
    Fill(two, 2, 2, &deleted);
    try {
        two.at(5);
        FAIL() << "no exception";
    } catch (const gen::genlib_error&) {  // callers may catch the common base
    }
}

// A list that cannot grow refuses the pointer and stays exactly as it was: growBy 0 would store
// past the block, and a sum that wraps 32 bits would cut the list down and delete the host's
// elements.
TEST(PointerList, AppendThatCannotGrowIsRefused) {
    struct Case {
        const char* name;
        std::uint32_t growBy;
    };
    for (const Case& c : {Case{"growBy 0", 0}, Case{"wrapping growBy", 0xFFFFFFFE}}) {
        SCOPED_TRACE(c.name);
        std::vector<int> deleted;
        List list(0, c.growBy);
        Fill(list, 3, 3, &deleted);
        Tracked** block = list.data;
        Tracked extra(&deleted, 99);
        EXPECT_FALSE(list.append(&extra));
        EXPECT_EQ(list.count, 3u);
        EXPECT_EQ(list.capacity, 3u);
        EXPECT_EQ(list.data, block);
        EXPECT_TRUE(deleted.empty());
        deleted.clear();
        list.truncate(0);
        EXPECT_EQ(deleted, (std::vector<int>{0, 1, 2}));
        deleted.clear();
    }
}

TEST(PointerList, TruncateDeletesOnlyOwnedDroppedElements) {
    std::vector<int> deleted;
    {
        List owning;
        Fill(owning, 4, 4, &deleted);
        delete owning.data[2];
        owning.data[2] = nullptr;  // a null slot is skipped
        deleted.clear();
        owning.truncate(1);
        EXPECT_EQ(owning.count, 1u);
        EXPECT_EQ(deleted, (std::vector<int>{1, 3}));
    }
    EXPECT_EQ(deleted, (std::vector<int>{1, 3, 0}));  // the list's destructor drops the rest

    deleted.clear();
    std::vector<Tracked*> kept;
    {
        List borrowing(0, 4, false);
        Fill(borrowing, 2, 2, &deleted);
        kept.assign(borrowing.data, borrowing.data + 2);
    }
    EXPECT_TRUE(deleted.empty());
    for (Tracked* t : kept) delete t;
}

}  // namespace
