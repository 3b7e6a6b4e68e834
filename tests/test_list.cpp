/*
 * Tests the doubly linked List and its nodes' previous and next links, walked both ways, along
 * with size. Each list may get a destroy callback at list_new; here it records its argument in
 * destroyed, which SetUp clears before every test. The tests cover adding at either end and
 * removing first, last, middle and only nodes. They also check that list_find returns the first
 * match, which elements list_free and list_remove pass to the callback, and that removing nodes
 * during a walk works.
 */
#include "list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The callback's arguments, in the order the list called it.
std::vector<void*> destroyed;
void record_destroy(void* data) { destroyed.push_back(data); }

// Used only as three distinct addresses to store.
int a, b, c;

std::vector<void*> contents(const List* list) {
    std::vector<void*> result;
    for (ListNode* node = list->first; node; node = node->next) result.push_back(node->data);
    return result;
}

// Walks backwards too, so broken previous links show.
std::vector<void*> contents_backwards(const List* list) {
    std::vector<void*> result;
    // Inserting at the front rebuilds front to back order, so it compares against the same
    // expected vector as contents.
    for (ListNode* node = list->last; node; node = node->previous) result.insert(result.begin(), node->data);
    return result;
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override { destroyed.clear(); }
};

TEST_F(ListTest, EitherAddOnAnEmptyListMakesTheOnlyNode) {
    for (auto add : {list_add, list_add_first}) {
        // A null callback means no element is ever destroyed.
        List* list = list_new(nullptr);
        add(list, &a);
        EXPECT_EQ(list->size, 1u);
        ASSERT_NE(list->first, nullptr);
        EXPECT_EQ(list->first, list->last);
        EXPECT_EQ(list->first->previous, nullptr);
        EXPECT_EQ(list->first->next, nullptr);
        list_free(list);
    }
}

TEST_F(ListTest, AddsKeepOrderBothWays) {
    List* list = list_new(nullptr);
    list_add(list, &b);
    list_add(list, &c);
    list_add_first(list, &a);
    std::vector<void*> expected{&a, &b, &c};
    EXPECT_EQ(contents(list), expected);
    EXPECT_EQ(contents_backwards(list), expected);
    EXPECT_EQ(list->size, 3u);
    list_free(list);
}

TEST_F(ListTest, RemovingFirstLastAndOnlyNodes) {
    List* list = list_new(nullptr);
    list_add(list, &a);
    list_add(list, &b);
    list_add(list, &c);
    list_remove(list, list->first);
    EXPECT_EQ(contents_backwards(list), (std::vector<void*>{&b, &c}));
    EXPECT_EQ(list->first->previous, nullptr);
    list_remove(list, list->last);
    EXPECT_EQ(contents(list), (std::vector<void*>{&b}));
    EXPECT_EQ(list->last->next, nullptr);
    list_remove(list, list->first);
    EXPECT_EQ(list->first, nullptr);
    EXPECT_EQ(list->last, nullptr);
    EXPECT_EQ(list->size, 0u);
    list_free(list);
    // With no callback, removals and the free destroy nothing.
    EXPECT_TRUE(destroyed.empty());
}

TEST_F(ListTest, RemovingAMiddleNodeRelinksItsNeighbours) {
    List* list = list_new(nullptr);
    list_add(list, &a);
    list_add(list, &b);
    list_add(list, &c);
    list_remove(list, list->first->next);
    EXPECT_EQ(contents(list), (std::vector<void*>{&a, &c}));
    EXPECT_EQ(contents_backwards(list), (std::vector<void*>{&a, &c}));
    list_free(list);
}

TEST_F(ListTest, FreeDestroysNonNullElementsFrontToBack) {
    List* list = list_new(record_destroy);
    list_add(list, &a);
    // list_free passes only the non-null elements, giving a and b in order.
    list_add(list, nullptr);
    list_add(list, &b);
    list_free(list);
    EXPECT_EQ(destroyed, (std::vector<void*>{&a, &b}));
}

TEST_F(ListTest, RemoveDestroysEvenANullElement) {
    List* list = list_new(record_destroy);
    list_add(list, nullptr);
    list_add(list, &a);
    list_remove(list, list->first);
    list_remove(list, list->first);
    // Unlike list_free, list_remove hands a null element to the callback too.
    EXPECT_EQ(destroyed, (std::vector<void*>{nullptr, &a}));
    list_free(list);
}

// Passes as long as freeing a null list returns without crashing.
TEST_F(ListTest, FreeOfNullDoesNothing) { list_free(nullptr); }

TEST_F(ListTest, FindReturnsTheNodeNearestTheFront) {
    List* list = list_new(nullptr);
    EXPECT_EQ(list_find(list, &a), nullptr);
    list_add(list, &b);
    list_add(list, &a);
    list_add(list, &a);
    ListNode* found = list_find(list, &a);
    ASSERT_NE(found, nullptr);
    // With b, a, a stored, the first a is the second node.
    EXPECT_EQ(found, list->first->next);
    EXPECT_EQ(list_find(list, &c), nullptr);
    list_free(list);
}

TEST_F(ListTest, RemovingTheVisitedNodeDuringAWalk) {
    List* list = list_new(record_destroy);
    list_add(list, &a);
    list_add(list, &b);
    list_add(list, &c);
    std::vector<void*> visited;
    for (ListNode* node = list->first; node;) {
        // Next is read before the removal so the walk never follows a removed node.
        ListNode* next = node->next;
        visited.push_back(node->data);
        if (node->data != &c) list_remove(list, node);
        node = next;
    }
    EXPECT_EQ(visited, (std::vector<void*>{&a, &b, &c}));
    EXPECT_EQ(contents(list), (std::vector<void*>{&c}));
    // c was kept, so only a and b reached the callback.
    EXPECT_EQ(destroyed, (std::vector<void*>{&a, &b}));
    list_free(list);
}

}  // namespace
