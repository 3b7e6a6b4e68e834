/*
 * Keeps a doubly linked list of untyped pointers with first and last ends and a size count. Adding
 * links a new node at either end. Removing relinks its neighbours and hands the element to the
 * list's destroy function before freeing the node. Freeing walks the whole chain the same way.
 */
#include "list.h"

#include <cstdlib>

namespace {

ListNode* list_node_new(void* data) {
    // calloc zeroes next and previous, so a new node is already closed off at both ends.
    auto* node = static_cast<ListNode*>(calloc(1, sizeof(ListNode)));
    if (node) node->data = data;
    return node;
}

}  // namespace

List* list_new(ListDestroy destroy) {
    auto* list = static_cast<List*>(calloc(1, sizeof(List)));
    if (list) list->destroy = destroy;
    return list;
}

void list_free(List* list) {
    if (!list) return;
    ListNode* node = list->first;
    while (node) {
        // Saved before free, since the node's links are gone afterwards.
        ListNode* next = node->next;
        if (list->destroy && node->data) list->destroy(node->data);
        free(node);
        node = next;
    }
    free(list);
}

void list_add(List* list, void* data) {
    ListNode* node = list_node_new(data);
    if (!node) return;
    if (list->last) {
        list->last->next = node;
        node->previous = list->last;
    } else {
        list->first = node;
    }
    list->last = node;
    list->size++;
}

void list_add_first(List* list, void* data) {
    ListNode* node = list_node_new(data);
    if (!node) return;
    if (list->first) {
        node->next = list->first;
        list->first->previous = node;
        list->first = node;
    } else {
        list->first = node;
        list->last = node;
    }
    list->size++;
}

void list_remove(List* list, ListNode* node) {
    ListNode* previous = node->previous;
    ListNode* next = node->next;
    if (previous) previous->next = next;
    if (next) next->previous = previous;
    // A lone node has neither neighbour, so first and last both become null and the list is empty
    // again.
    if (node == list->first) list->first = next;
    if (node == list->last) list->last = previous;
    if (list->destroy) {
        list->destroy(node->data);
        node->data = nullptr;
    }
    free(node);
    list->size--;
}

ListNode* list_find(List* list, void* data) {
    for (ListNode* node = list->first; node;) {
        ListNode* next = node->next;
        // Compares pointers only, never the contents they point to.
        if (node->data == data) return node;
        node = next;
    }
    return nullptr;
}
