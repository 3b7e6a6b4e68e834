// The doubly linked list behind every collection of the game.
//
// Walking a list: save each node's next before visiting it, so the visit may
// remove the current node (and only that node).
#pragma once

#include "structs.h"

// A new empty list, or null when memory runs out. With destroy set, the list
// calls it on every element it gives up (list_remove, list_free).
List* list_new(ListDestroy destroy);

// Frees the nodes and the list, handing each non-null element to destroy.
// A null list does nothing.
void list_free(List* list);

// Append or prepend an element; when no node can be allocated the element is
// dropped silently and the list is unchanged.
void list_add(List* list, void* data);
void list_add_first(List* list, void* data);

// Unlinks and frees a node of this list, handing its element (even a null
// one) to destroy.
void list_remove(List* list, ListNode* node);

// The first node, from the front, that holds this very pointer; null if none.
ListNode* list_find(List* list, void* data);
